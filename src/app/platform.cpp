#include "app/platform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "app/platform_win.h"
#endif

namespace trivora {

void platform_set_dpi_awareness() {
#ifdef Q_OS_WIN
  win::set_dpi_awareness_system();  // failure is harmless: the window is just scaled
#endif
}

void platform_set_app_id() {
#ifdef Q_OS_WIN
  win::set_app_user_model_id(APP_USER_MODEL_ID.toStdWString());
#endif
}

void platform_set_window_icon(QWidget* window, const QString& ico_path) {
#ifdef Q_OS_WIN
  if (window && QFileInfo::exists(ico_path)) window->setWindowIcon(QIcon(ico_path));
#else
  Q_UNUSED(window);
  Q_UNUSED(ico_path);
#endif
}

bool platform_open_file(const QString& path) {
#if defined(Q_OS_WIN)
  std::string error;
  if (!win::open_with_default_app(path.toStdWString(), &error)) throw std::runtime_error(error);
  return true;
#elif defined(Q_OS_MACOS)
  // Waits for "open" to finish; its exit status is not looked at.
  QProcess::execute(QStringLiteral("open"), {path});
  return true;
#elif defined(Q_OS_LINUX)
  // A file URL handed to the desktop, never a command line built from the
  // path.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#else
  Q_UNUSED(path);
  return true;
#endif
}

}  // namespace trivora
