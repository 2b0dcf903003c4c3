#include "app/platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <stdexcept>

#include "base/logging.h"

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

bool open_with_opener(const QString& opener, const QString& path, int wait_ms) {
  if (opener.isEmpty()) return false;
  // Lives until the opener ends: one that still runs when the wait is over
  // is showing the file and must not be stopped.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start(opener, {path});
  if (!process->waitForStarted(wait_ms)) {
    qCWarning(log_app) << "The file opener" << opener << "did not start:" << process->errorString();
    process->deleteLater();
    return false;
  }
  if (!process->waitForFinished(wait_ms)) return true;
  const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  if (!ok) qCWarning(log_app) << "The file opener" << opener << "failed with exit code" << process->exitCode();
  return ok;
}

bool platform_open_file(const QString& path) {
#if defined(Q_OS_WIN)
  std::string error;
  if (!win::open_with_default_app(path.toStdWString(), &error)) throw std::runtime_error(error);
  return true;
#else
  // A viewer needs a desktop to show on.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
#if defined(Q_OS_MACOS)
  return open_with_opener(QStringLiteral("/usr/bin/open"), path, OPENER_WAIT_MS);
#else
  // The desktop's opener, given the path as one argument, never a command
  // line built from it. Its exit status tells whether a viewer took the
  // file, which handing it over without waiting would never say.
  return open_with_opener(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), path, OPENER_WAIT_MS);
#endif
#endif
}

}  // namespace trivora
