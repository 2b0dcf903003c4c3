// The host console at the default window size, and one manual window with
// its manual page and its Keys page.
#include <QApplication>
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
const Register manual_shot("manual", render_manual);

}  // namespace
}  // namespace trivora::snapshots
