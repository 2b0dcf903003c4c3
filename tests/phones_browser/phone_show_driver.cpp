// A whole application in a fresh HOME whose show is stepped from standard
// input, for the browser test of the phone page. It starts the guest server
// on 127.0.0.1 (a free port), prints "Phones join at <url>", then obeys one
// command per line and answers each with "ok" (or "ok <json>" where a
// command gives something back, or "error <why>"):
//
//   load <file>        LOAD PACK with that file; the play order becomes the
//                      pack's own order
//   print <n>          PRINT BINGO CARDS, n cards; answers the pack's cards
//                      as JSON {"1": [25 squares], ...}
//   cards              answers the pack's cards as print does, digital cards
//                      included
//   digital on|off     the DIGITAL CARDS switch: phones may ask for a card
//   claims             answers the BINGO claims waiting for the host, oldest
//                      first, as JSON [{"card": "7", "digital": true}, ...]
//   claim-verify       the key V: the oldest claim is checked in the
//                      verification center; answers {"card": "7", "wins":
//                      true, "verdict": "BINGO! SINGLE BINGO"}
//   next               TRIGGER NEXT ZORP
//   clue1 | clue2 | reveal | gap
//                      the phase buttons (gap: the pause before the next
//                      question)
//   break              INTERMISSION
//   mode <pattern>     a pattern button (SINGLE BINGO, ...)
//   verify <card>      BINGO / PAUSE, the card number typed, VERIFY CARD
//   resume             RESUME SHOW
//   stop-server | start-server
//                      the guest server off, and on again on the same port
//   new-code           a new join code: every phone and screen is sent away
//   quit               ends the program (so does the end of the input)
//
// The production clock runs as in the program, with auto-advance off: the
// countdowns run down and rest at zero, and the show moves only by these
// commands.
#include <QApplication>
#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

#include "base/verify.h"
#include "cards/verification_window.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"
#include "show/show_texts.h"
#include "support/app_fixture.h"

namespace trivora {
namespace {

using Command = std::function<QString(const QString& argument)>;

QString compact(const QJsonDocument& document) { return QString::fromUtf8(document.toJson(QJsonDocument::Compact)); }

QString cards_json(const TrivoraApp& app) {
  QJsonObject cards;
  const PackCards pack_cards = app.card_database.value(app.current_quiz_name);
  for (const auto& number : pack_cards.keys())
    cards.insert(number, QJsonArray::fromStringList(pack_cards.value(number)));
  return compact(QJsonDocument(cards));
}

QString claims_json(const TrivoraApp& app) {
  QJsonArray claims;
  for (const CardClaim& claim : app.phone_cards->claims())
    claims.append(QJsonObject{{QStringLiteral("card"), claim.card},
                              {QStringLiteral("digital"), claim.digital},
                              {QStringLiteral("name"), app.phone_cards->name_of(claim.guest)}});
  return compact(QJsonDocument(claims));
}

// The host presses V on the console; the verification center that opens
// tells which card it checked and what it found.
QString verify_claim(testing::AppHarness& harness) {
  TrivoraApp& app = *harness.app;
  app.focus_main_window();
  QWidget* keyboard = QApplication::focusWidget();
  QTest::keyClick(keyboard ? keyboard : harness.window.get(), Qt::Key_V);
  const auto* center = dynamic_cast<VerificationWindow*>(app.bingo_menu_window.data());
  if (!center) return QStringLiteral("!V opened no verification center");
  const QString verdict = center->verdict()->text();
  return compact(QJsonDocument(QJsonObject{{QStringLiteral("card"), center->entry()->text()},
                                           {QStringLiteral("wins"), verdict.startsWith(QLatin1String("BINGO!"))},
                                           {QStringLiteral("verdict"), verdict}}));
}

// The commands, each answering what follows "ok" (empty for a plain "ok").
std::map<QString, Command> show_commands(testing::AppHarness& harness, quint16& port) {
  TrivoraApp& app = *harness.app;
  auto phase = [&app](const QString& state) {
    return [&app, state](const QString&) {
      app.set_game_state(state);
      return QString();
    };
  };
  return {
      {"load",
       [&harness, &app](const QString& file) {
         harness.dialogs->file_answers.emplace_back(file);
         app.load_game_file();
         app.play_queue.clear();
         for (qsizetype i = 0; i < app.questions.size(); ++i) app.play_queue.append(int(i));
         return QString();
       }},
      {"print",
       [&harness, &app](const QString& count) {
         harness.dialogs->integer_answers.emplace_back(count.toInt());
         app.generate_cards();
         return cards_json(app);
       }},
      {"cards", [&app](const QString&) { return cards_json(app); }},
      {"digital",
       [&app](const QString& on) {
         app.phone_cards->set_offer_digital(on == QLatin1String("on"));
         return QString();
       }},
      {"claims", [&app](const QString&) { return claims_json(app); }},
      {"claim-verify", [&harness](const QString&) { return verify_claim(harness); }},
      {"next",
       [&app](const QString&) {
         app.next_question();
         return QString();
       }},
      {"clue1", phase(STATE_CLUE1)},
      {"clue2", phase(STATE_CLUE2)},
      {"reveal", phase(STATE_REVEAL)},
      {"gap", phase(STATE_BETWEEN)},
      {"break",
       [&app](const QString&) {
         app.trigger_break();
         return QString();
       }},
      {"mode",
       [&app](const QString& mode) {
         app.set_mode(mode);
         return QString();
       }},
      {"verify",
       [&app](const QString& card) {
         if (!app.bingo_menu_window) app.open_bingo_menu();
         app.ent_verify_menu->setText(card);
         app.verify_in_menu();
         return QString();
       }},
      {"resume",
       [&app](const QString&) {
         app.resume_game();
         return QString();
       }},
      {"stop-server",
       [&app](const QString&) {
         app.stop_phone_server();
         return QString();
       }},
      {"new-code",
       [&app](const QString&) {
         app.phone_room->new_code();
         return QString();
       }},
      {"start-server",
       [&app, &port](const QString&) {
         const QString url = app.start_phone_server(QHostAddress(QHostAddress::LocalHost), port);
         return url.isEmpty() ? QStringLiteral("!could not start") : QString();
       }},
  };
}

void answer(const QString& line) {
  std::fputs((line + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace
}  // namespace trivora

int main(int argc, char** argv) {
  using namespace trivora;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  set_verify_fatal(true);
  QApplication application(argc, argv);

  auto harness = std::make_unique<trivora::testing::AppHarness>();
  harness->window->show();
  harness->app->auto_advance.set(false);
  harness->app->timer_heartbeat();  // the harness stopped the clock; it re-arms itself from here
  const QString join = harness->app->start_phone_server(QHostAddress(QHostAddress::LocalHost), 0);
  if (join.isEmpty()) {
    std::fputs("the guest server did not start\n", stderr);
    return 1;
  }
  quint16 port = quint16(QUrl(join).port());
  answer(QStringLiteral("Phones join at ") + join);

  const std::map<QString, Command> commands = show_commands(*harness, port);
  // One command a line; false once the driver is to end.
  const auto run_line = [&](const QString& line) {
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    if (name == QLatin1String("quit")) {
      answer(QStringLiteral("ok"));
      // Ends the loop itself: quit() would ask the windows to close, and
      // the console asks the host first while a show is on.
      QCoreApplication::exit(0);
      return false;
    }
    const auto command = commands.find(name);
    if (command == commands.end()) {
      answer(QStringLiteral("error unknown command ") + name);
      return true;
    }
    const QString result = command->second(argument);
    if (result.startsWith(QLatin1Char('!')))
      answer(QStringLiteral("error ") + result.mid(1));
    else
      answer(result.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok ") + result);
    return true;
  };
#ifdef Q_OS_WIN
  // Windows cannot watch a pipe from the event loop: a thread reads the
  // lines and hands each to the GUI thread. It blocks in its read until the
  // process ends.
  std::thread([&application, run_line] {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
      const QString line = QString::fromUtf8(buffer).trimmed();
      QMetaObject::invokeMethod(
          &application, [run_line, line] { run_line(line); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }).detach();
#else
  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      input.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    pending.append(buffer, got);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      if (!run_line(line)) {
        input.setEnabled(false);
        return;
      }
    }
  });
#endif
  const int status = QApplication::exec();
  harness->app->stop_phone_server();
  harness.reset();
  return status;
}
