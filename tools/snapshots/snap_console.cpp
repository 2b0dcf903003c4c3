// The host console at the default window size, and one manual window with
// its manual page and its Keys page.
#include <QApplication>
#include <QHostAddress>
#include <QTabWidget>
#include <QWidget>

#include "snapshots/snapshot_app.h"
#include "snapshots/snapshot_registry.h"

namespace trivora::snapshots {
namespace {

bool render_console(const QString& out_dir) {
  SnapshotApp shot;
  return save_grab(&shot.window, out_dir, QStringLiteral("console.png"));
}

// The PHONES frame with the server on (on loopback, port chosen by the
// system), as the host sees it scrolled into view.
bool render_phones(const QString& out_dir) {
  SnapshotApp shot;
  shot.window.show();
  if (shot.app->start_phone_server(QHostAddress::LocalHost, 0).isEmpty()) return false;
  QCoreApplication::processEvents();
  auto* panel = shot.window.findChild<QWidget*>(QStringLiteral("phones_panel"));
  const bool saved = save_grab(panel, out_dir, QStringLiteral("console_phones.png"));
  shot.app->stop_phone_server();
  return saved;
}

bool render_manual(const QString& out_dir) {
  SnapshotApp shot;
  shot.app->show_manual();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowTitle() == QStringLiteral("Manual") && window->isVisible())
      return save_grab(window, out_dir, QStringLiteral("manual.png"));
  return false;
}

bool render_keys(const QString& out_dir) {
  SnapshotApp shot;
  shot.app->show_manual();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowTitle() != QStringLiteral("Manual") || !window->isVisible()) continue;
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("manual_pages"));
    if (!pages) return false;
    pages->setCurrentIndex(1);
    return save_grab(window, out_dir, QStringLiteral("manual_keys.png"));
  }
  return false;
}

const Register console_shot("console", render_console);
const Register keys_shot("keys", render_keys);
const Register phones_shot("phones", render_phones);
const Register manual_shot("manual", render_manual);

}  // namespace
}  // namespace trivora::snapshots
