// The room after a crash: the guest server starts again where it served
// before the host is asked to resume, so the phones come back and show where
// the show stood while the question is open; Yes gives back the evening's
// switches and the TV window, No leaves the server running with an idle
// show. And the PHONES frame says where the server really is and remembers
// the host's network by its interface's name.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include <unistd.h>

#include "app/folders.h"
#include "guest/guest_window.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "phones/room_memory.h"
#include "show/show_fixture.h"
#include "show/show_journal.h"
#include "support/child_role.h"

namespace trivora::testing {
namespace {

constexpr int kWait = 20000;
constexpr char kRole[] = "phone_room_evening";
const QString kPack = QStringLiteral("Room Night.csv");
constexpr int kPrinted = 6;
const QStringList kClaimed{QStringLiteral("2"), QStringLiteral("5")};  // one printed card per phone

// ---- the child: an evening with every switch of the room on ----

int run_room_evening() {
  if (init_folders(qEnvironmentVariable("TRIVORA_CRASH_RESOURCES"))) return 6;
  QMainWindow window;
  const std::unique_ptr<TrivoraApp> show = child_show(window, kPack);
  TrivoraApp& app = *show;
  app.phone_cards->set_tokens_are_devices_for_testing(true);  // two phones on 127.0.0.1
  app.next_question();
  app.set_game_state(STATE_CLUE1);
  if (app.start_phone_server(QHostAddress::LocalHost, 0).isEmpty()) return 7;
  app.toggle_join_on_tv();
  app.phone_cards->set_per_phone_cap(3);
  app.phone_cards->set_total_cap(50);
  app.phone_cards->set_offer_digital(true);
  app.open_tv();
  qobject_cast<GuestWindow*>(app.second_window.data())->toggle_full_screen();
  const QByteArray started =
      "port " + QByteArray::number(app.phone_room->serving_port()) + " code " + app.phone_room->code() + '\n';
  if (::write(STDOUT_FILENO, started.constData(), size_t(started.size())) != started.size()) return 4;
  // Once both phones' claims wait, joining is locked and the parent told.
  QTimer waiting;
  QObject::connect(&waiting, &QTimer::timeout, [&] {
    if (app.phone_cards->claims().size() < kClaimed.size()) return;
    waiting.stop();
    app.phone_room->set_locked(true);
    app.phone_cards->set_pause_on_claim(true);
    QTimer::singleShot(0, [] {
      if (::write(STDOUT_FILENO, "ready\n", 6) != 6) std::_Exit(4);
    });
  });
  waiting.start(10);
  QTimer::singleShot(30000, [] { std::_Exit(3); });  // a parent that never kills
  return QCoreApplication::exec();
}

const bool registered = register_child_role(kRole, &run_room_evening);

// ---- the parent's phones: the page's socket, reopened by hand ----

// A phone of the room at `port` with `code`: it says hello each time its
// socket opens, as the page does.
std::unique_ptr<PhoneClient> room_phone(quint16 port, const QByteArray& code, const QString& token) {
  auto phone = std::make_unique<PhoneClient>(port, code, token);
  PhoneClient* self = phone.get();
  phone->on_open = [self] { self->send({{"t", "hi"}}); };
  return phone;
}

// What a phone's page shows of the show: its pack, question and phase.
QString seen(const QJsonObject& show) {
  return show.value("pack").toString() + QLatin1Char('|') + show.value("state").toString() + QLatin1Char('|') +
         QString::number(show.value("number").toInt()) + QLatin1Char('|') + show.value("question").toString();
}

class PhoneResumeTest : public ShowTest {
 protected:
  void TearDown() override {
    phones.clear();
    if (harness && app().phone_room) app().stop_phone_server();
    set_phone_interfaces_for_testing({});
    ShowTest::TearDown();
  }

  void save_room_night() {
    app().library.insert(kPack, numbered_pack(30));
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(numbered_pack(30), kPrinted));
    app().save_cards();
  }

  // Runs the child's evening with two phones in, each with a claim
  // waiting, and kills it. Gives what each phone showed last.
  QStringList evening_killed() {
    QProcess child;
    QProcessEnvironment environment = child_role_environment(kRole);
    environment.insert(QStringLiteral("HOME"), harness->home.path());
    environment.insert(QStringLiteral("TRIVORA_CRASH_RESOURCES"), harness->resource_dir);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted(kWait)) {
      ADD_FAILURE() << "the child did not start";
      return {};
    }
    // The event loop runs while the child is waited for: the phones' sockets
    // send and read meanwhile.
    const auto line = [&child] {
      if (!QTest::qWaitFor([&] { return child.canReadLine() || child.state() != QProcess::Running; }, kWait))
        return QByteArray();
      return child.readLine().trimmed();
    };
    const QList<QByteArray> words = line().split(' ');
    if (words.size() != 4 || words.at(0) != "port") {
      ADD_FAILURE() << "the child did not start its server (" << child.exitCode()
                    << "): " << child.readAllStandardError().toStdString();
      return {};
    }
    port = quint16(words.at(1).toUInt());
    code = words.at(3);
    for (qsizetype i = 0; i < kClaimed.size(); ++i) {
      phones.push_back(room_phone(port, code, QStringLiteral("room-phone-%1-token").arg(i)));
      phones.back()->start_open();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (!phone->connected()) return false;
          return true;
        },
        kWait));
    for (size_t i = 0; i < phones.size(); ++i) phones[i]->send({{"t", "bingo"}, {"card", kClaimed.at(qsizetype(i))}});
    EXPECT_EQ(line(), "ready");
    QStringList shown;
    for (const auto& phone : phones) shown << seen(phone->last("show"));
    child.kill();  // SIGKILL
    EXPECT_TRUE(child.waitForFinished(kWait));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended by itself";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (!phone->down()) return false;
          return true;
        },
        kWait));
    return shown;
  }

  std::vector<std::unique_ptr<PhoneClient>> phones;
  quint16 port = 0;
  QByteArray code;
};

TEST_F(PhoneResumeTest, AfterAKillThePhonesComeBackBeforeTheQuestionAndTheAnswerDecidesTheRest) {
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "Yes" : "No");
    phones.clear();
    harness.reset();
    harness = std::make_unique<AppHarness>();
    save_room_night();
    const QStringList before = evening_killed();
    ASSERT_EQ(before.size(), kClaimed.size());
    EXPECT_TRUE(before.first().startsWith(kPack + "|CLUE1|1|")) << before.first().toStdString();

    harness->relaunch();
    // While the host thinks, every phone reopens its socket, as the page
    // does, and shows the show where it stood.
    bool running_while_asked = false;
    QStringList while_asked;
    dialogs().while_asking = [&] {
      running_while_asked = app().phone_room && app().phone_room->running();
      if (!running_while_asked) return;
      for (const auto& phone : phones) {
        phone->forget_messages();
        phone->start_open();
      }
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            for (const auto& phone : phones)
              if (phone->last("show").isEmpty() || phone->last("cards").isEmpty()) return false;
            return true;
          },
          kWait));
      for (const auto& phone : phones) while_asked << seen(phone->last("show"));
    };
    dialogs().yes_no_answers.push_back(resume);
    app().after_console_shown();

    ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
    EXPECT_EQ(dialogs().of_kind("yes_no").first().text,
              "Resume the interrupted show? Pack: Room Night.csv, question 1 of 30 and 2 waiting claims.");
    ASSERT_TRUE(running_while_asked) << "the server was off while the question was open";
    EXPECT_EQ(while_asked, before);
    ASSERT_TRUE(app().phone_room->running());
    EXPECT_EQ(app().phone_room->serving_port(), port);
    EXPECT_EQ(app().phone_room->code(), code);

    auto* tv = qobject_cast<GuestWindow*>(app().second_window.data());
    if (resume) {
      EXPECT_TRUE(app().tv_shows_join);
      EXPECT_TRUE(app().phone_cards->offer_digital());
      EXPECT_EQ(app().phone_cards->per_phone_cap(), 3);
      EXPECT_EQ(app().phone_cards->total_cap(), 50);
      EXPECT_TRUE(app().phone_room->locked());
      EXPECT_TRUE(app().phone_cards->pause_on_claim());
      ASSERT_TRUE(tv);
      EXPECT_TRUE(tv->isVisible());
      EXPECT_TRUE(tv->isFullScreen());
      EXPECT_EQ(tv->screen(), QGuiApplication::primaryScreen());
      // Each phone hears the offer and its claim waiting.
      for (size_t i = 0; i < phones.size(); ++i) {
        PhoneClient& phone = *phones[i];
        EXPECT_TRUE(QTest::qWaitFor([&] { return phone.last("cards").value("offer").toBool(); }, kWait));
        EXPECT_EQ(phone.last("cards").value("claims").toVariant().toStringList(),
                  QStringList{kClaimed.at(qsizetype(i))});
        EXPECT_EQ(seen(phone.last("show")), before.at(qsizetype(i)));
      }
    } else {
      EXPECT_FALSE(app().tv_shows_join);
      EXPECT_FALSE(app().phone_cards->offer_digital());
      EXPECT_FALSE(app().phone_room->locked());
      EXPECT_FALSE(app().phone_cards->pause_on_claim());
      EXPECT_FALSE(tv);
      for (const auto& phone : phones) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return phone->last("show").value("state") == STATE_IDLE; }, kWait));
        EXPECT_TRUE(phone->connected());
        EXPECT_FALSE(phone->last("cards").value("offer").toBool());
      }
      EXPECT_TRUE(app().phone_cards->claims().isEmpty());
    }
  }
}

// A show journaled by a program that kept nothing of the room resumes as it
// always did: the same question, no server, no TV window, the switches off.
TEST_F(PhoneResumeTest, AJournalWithoutTheRoomsFileResumesAsBefore) {
  arm("Quiet Night.csv", numbered_pack(12));
  app().save_library();
  app().next_question();
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  app().toggle_join_on_tv();
  harness->relaunch();
  QFile::remove(join_path(DATA_FOLDER, PHONE_EVENING_FILE));
  harness->relaunch();
  ASSERT_TRUE(QFileInfo::exists(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE)));
  dialogs().yes_no_answers.push_back(true);
  app().after_console_shown();
  ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
  EXPECT_EQ(dialogs().of_kind("yes_no").first().text,
            "Resume the interrupted show? Pack: Quiet Night.csv, question 1 of 12.");
  EXPECT_EQ(app().current_quiz_name, "Quiet Night.csv");
  EXPECT_EQ(app().history_list.size(), 1);
  EXPECT_FALSE(app().phone_room->running());
  EXPECT_FALSE(app().second_window);
  EXPECT_FALSE(app().tv_shows_join);
  EXPECT_FALSE(app().phone_cards->offer_digital());
}

// The network is remembered by its interface's name across a restart; when
// that interface is gone, the default one is chosen and the frame says so.
TEST_F(PhoneResumeTest, TheChosenNetworkIsRememberedByNameOrTheDefaultWithANote) {
  struct Case {
    const char* name;
    QList<PhoneInterface> after;  // the interfaces at the next start
    QString shown;                // the address item chosen then
    QString note;
  };
  const QList<PhoneInterface> before{{"eth0", QHostAddress("192.0.2.10")},
                                     {"wlan0", QHostAddress("192.0.2.20")},
                                     {"lo", QHostAddress::LocalHost}};
  const Case cases[] = {
      {"still there", before, QStringLiteral("wlan0 \u00b7 192.0.2.20"), QString()},
      {"new address",
       {{"eth0", QHostAddress("192.0.2.10")}, {"wlan0", QHostAddress("198.51.100.7")}},
       QStringLiteral("wlan0 \u00b7 198.51.100.7"),
       QString()},
      {"gone",
       {{"eth1", QHostAddress("192.0.2.11")}, {"lo", QHostAddress::LocalHost}},
       QStringLiteral("eth1 \u00b7 192.0.2.11"),
       QStringLiteral("wlan0, the network chosen last time, is not here now: the default network is chosen.")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    set_phone_interfaces_for_testing([before] { return before; });
    harness.reset();
    harness = std::make_unique<AppHarness>();
    auto* addresses = harness->window->findChild<QComboBox*>("phone_address");
    auto* port = harness->window->findChild<QLineEdit*>("phone_port");
    ASSERT_TRUE(addresses && port);
    ASSERT_EQ(addresses->count(), 3);
    EXPECT_EQ(addresses->itemText(0), QStringLiteral("eth0 \u00b7 192.0.2.10"));
    addresses->setCurrentIndex(1);
    port->setText("8123");

    const QList<PhoneInterface> after = test.after;
    set_phone_interfaces_for_testing([after] { return after; });
    harness->relaunch();
    // The addresses are examples for the frame's list only: nothing listens
    // on them or connects to them.
    EXPECT_FALSE(app().phone_room->running());
    addresses = harness->window->findChild<QComboBox*>("phone_address");
    port = harness->window->findChild<QLineEdit*>("phone_port");
    EXPECT_EQ(addresses->currentText(), test.shown);
    EXPECT_EQ(port->text(), "8123");
    EXPECT_EQ(app().phone_room->chosen_address, QHostAddress(addresses->currentData().toString()));
    auto* note = harness->window->findChild<QLabel*>("phone_address_note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), test.note);
  }
}

// However the server was started (here as --phones=127.0.0.1:PORT does),
// the frame shows the address and port that serve; its text is 10 pt or
// more; the file that names the network is its owner's alone.
TEST_F(PhoneResumeTest, TheFrameShowsWhereTheServerRuns) {
  auto* addresses = harness->window->findChild<QComboBox*>("phone_address");
  auto* port = harness->window->findChild<QLineEdit*>("phone_port");
  ASSERT_TRUE(addresses && port);
  addresses->setCurrentIndex(0);
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 free_port = probe.serverPort();
  probe.close();
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, free_port).isEmpty());
  EXPECT_EQ(addresses->currentData().toString(), "127.0.0.1");
  EXPECT_TRUE(addresses->currentText().endsWith(QStringLiteral(" \u00b7 127.0.0.1")))
      << addresses->currentText().toStdString();
  EXPECT_EQ(port->text(), QString::number(free_port));

  auto* frame = harness->window->findChild<QWidget*>("phones_panel");
  ASSERT_TRUE(frame);
  for (const QWidget* widget : frame->findChildren<QWidget*>())
    EXPECT_GE(widget->font().pointSizeF(), 10.0)
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();

  const QFile memory(join_path(DATA_FOLDER, PHONE_EVENING_FILE));
  ASSERT_TRUE(memory.exists());
#ifndef Q_OS_WIN
  // Windows has no mode bits: the profile's folders are already its user's.
  EXPECT_EQ(memory.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
}

// A phone that comes back to a restarted room hears the offer as it is now,
// even with no card and nothing on offer: its page drops a stale offer.
TEST_F(PhoneResumeTest, EveryPhoneThatJoinsHearsTheOfferAsItIs) {
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  PhoneClient phone(*app().phone_room, QStringLiteral("fresh-phone-token"));
  ASSERT_TRUE(phone.open());
  ASSERT_TRUE(phone.cards_until([](const QJsonObject& cards) { return !cards.value("offer").toBool(); }));
  EXPECT_TRUE(phone.last_cards().value("cards").toArray().isEmpty());
}

}  // namespace
}  // namespace trivora::testing
