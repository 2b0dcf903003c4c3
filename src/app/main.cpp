#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "app/folders.h"
#include "app/memory_policy.h"
#include "app/platform.h"
#include "app/trivora_app.h"

int main(int argc, char** argv) {
  trivora::keep_freed_memory_for_reuse();
  trivora::platform_set_dpi_awareness();
  QApplication application(argc, argv);
  if (const auto failure = trivora::init_folders()) {
    QMessageBox::critical(nullptr, QStringLiteral("Error"), *failure);
    return 1;
  }
  QMainWindow window;
  trivora::TrivoraApp app(&window);
  window.show();
  // Once the console is on screen, so any question is asked over it.
  QTimer::singleShot(0, &window, [&app] { app.after_console_shown(); });
  const int status = QApplication::exec();
  // Only a clean exit ends the journal: after a crash it is what remains.
  app.end_show_journal();
  return status;
}
