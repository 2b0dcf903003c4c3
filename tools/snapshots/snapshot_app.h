#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "app/folders.h"
#include "app/trivora_app.h"

namespace trivora::snapshots {

// A whole application in a throw-away HOME, with the shipped assets, on a
// 1920x1080 main window.
class SnapshotApp {
 public:
  SnapshotApp() : old_home_(qgetenv("HOME")) {
    qputenv("HOME", home_.path().toLocal8Bit());
    init_folders();
    AppServices services;
    services.dialogs = std::make_unique<SilentHostDialogs>();
    services.open_file = [](const QString&) { return true; };  // never a viewer on the desk
    app = std::make_unique<TrivoraApp>(&window, std::move(services));
    window.resize(1824, 918);
  }
  ~SnapshotApp() {
    app.reset();
    qputenv("HOME", old_home_);
  }

  QString home() const { return home_.path(); }

  QMainWindow window;
  std::unique_ptr<TrivoraApp> app;

 private:
  QTemporaryDir home_;
  QByteArray old_home_;
};

// Grabs a widget (shown offscreen first) into out_dir/name.
inline bool save_grab(QWidget* widget, const QString& out_dir, const QString& name) {
  if (!widget) return false;
  widget->show();
  QCoreApplication::processEvents();
  return widget->grab().save(out_dir + "/" + name);
}

}  // namespace trivora::snapshots
