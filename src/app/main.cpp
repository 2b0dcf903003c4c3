#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "app/folders.h"
#include "app/memory_policy.h"
#include "app/platform.h"
#include "app/trivora_app.h"
#include "phones/phone_room.h"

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
  QString option_error;
  const std::optional<trivora::PhonesOption> phones =
      trivora::phones_option(QCoreApplication::arguments(), option_error);
  if (!option_error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(option_error));
  // Once the console is on screen, so any question is asked over it.
  QTimer::singleShot(0, &window, [&app, phones] {
    app.after_console_shown();
    if (!phones) return;
    // A server the resumed show started already may serve where the option
    // says: its phones stay connected.
    const trivora::PhoneRoom* room = app.phone_room.get();
    const bool serving_there = room && room->running() && room->serving_port() == phones->port &&
                               (phones->address.isNull() || room->serving_address() == phones->address);
    const QString url = serving_there ? room->join_url() : app.start_phone_server(phones->address, phones->port);
    if (!url.isEmpty()) {
      std::printf("Phones join at %s\n", qPrintable(url));
      std::fflush(stdout);
    }
  });
  const int status = QApplication::exec();
  // Only a clean exit ends the journal: after a crash it is what remains.
  app.end_show_journal();
  return status;
}
