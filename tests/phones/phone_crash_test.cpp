// Kill -9 while phones are being given digital cards and are claiming
// BINGO. The program runs in a child process (this test program in a child
// role) with its guest server on loopback; real phones in the test connect
// in a stream, each asking for a card and claiming it once it shows. After
// each kill a fresh program starts in the same home: the files parse, every
// card a phone was shown is in the registry with its squares and bound to
// that phone, the resumed show lists every claim a phone was told was sent,
// and each phone that comes back with its token gets its own cards. Each
// round is a table of named steps run in order, so a failure names its step.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"
#include "support/child_role.h"
#include "text/text_rules.h"

namespace trivora::testing {
namespace {

constexpr int kWait = 20000;
constexpr char kRole[] = "phone_card_desk";
const QString kPack = QStringLiteral("Card Night.csv");
constexpr int kPrinted = 6;
// Phones come one every few milliseconds, this many at most in a round:
// the kill falls while cards are still being asked for.
constexpr int kPhoneEveryMs = 3;
constexpr int kPhonesAtMost = 150;

Pack card_night() { return numbered_pack(30); }

PhoneServerLimits roomy_limits() {
  PhoneServerLimits limits;
  limits.per_address = 400;
  return limits;
}

// ---- the child: the host's program, phones allowed to ask, the show on ----

int run_card_desk() {
  if (init_folders(qEnvironmentVariable("TRIVORA_CRASH_RESOURCES"))) return 6;
  QMainWindow window;
  const std::unique_ptr<TrivoraApp> show = child_show(window, kPack);
  TrivoraApp& app = *show;
  app.next_question();
  app.phone_cards->set_offer_digital(true);
  app.phone_cards->set_tokens_are_devices_for_testing(true);  // a stream of phones on 127.0.0.1
  app.phone_room->limits = roomy_limits();
  if (app.start_phone_server(QHostAddress::LocalHost, 0).isEmpty()) return 7;

  // The show moves on while the cards are given out: its journal is
  // written beside the registry and the bindings.
  QTimer show_steps;
  int step = 0;
  QObject::connect(&show_steps, &QTimer::timeout, [&] {
    static const QString phases[] = {STATE_CLUE1, STATE_CLUE2, STATE_REVEAL, STATE_BETWEEN};
    if (step++ % 5 == 4)
      app.next_question();
    else
      app.set_game_state(phases[(step - 1) % 5]);
  });
  show_steps.start(25);

  const QByteArray ready =
      "port " + QByteArray::number(QUrl(app.phone_room->join_url()).port()) + " code " + app.phone_room->code() + '\n';
  // Unbuffered: the parent reads it while the child runs.
  if (::write(STDOUT_FILENO, ready.constData(), size_t(ready.size())) != ready.size()) return 4;
  // A parent that never kills (it failed or died) must not leave the child behind.
  QTimer::singleShot(30000, [] { std::_Exit(3); });
  return QCoreApplication::exec();
}

const bool registered = register_child_role(kRole, &run_card_desk);

// ---- the parent's phones ----

QJsonObject frame_of(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// A phone that, when eager, asks for a digital card as soon as it is in
// and claims BINGO on it as soon as it shows; otherwise it only looks.
struct Phone {
  Phone(quint16 port, const QByteArray& code, const QString& token, bool eager) : socket(port, code, token) {
    socket.on_open = [this, eager] {
      socket.send({{"t", "hi"}});
      if (eager) socket.ask();
    };
    socket.on_text = [this, eager](const QString& text) {
      const QJsonObject frame = frame_of(text);
      if (frame.value("t") != "cards") return;
      for (const QJsonValue value : frame.value("cards").toArray()) {
        const QJsonObject card = value.toObject();
        const QString number = card.value("card").toString();
        if (shown.count(number)) continue;
        shown[number] = card.value("squares").toVariant().toStringList();
        if (eager) socket.claim(number);
      }
    };
  }
  // The cards the desk told this phone it will check.
  QStringList claimed() const {
    QStringList cards;
    const QString sent = QStringLiteral("Claim sent: the host will check card ");
    for (const QJsonObject& note : socket.frames(QStringLiteral("note"))) {
      const QString text = note.value("text").toString();
      if (text.startsWith(sent)) cards << text.mid(sent.size());
    }
    return cards;
  }
  PhoneClient socket;
  std::map<QString, QStringList> shown;  // card -> squares, as the phone showed them
};

class PhoneCrashTest;
// One named step of a round.
struct Step {
  const char* name;
  std::function<void(PhoneCrashTest&)> run;
};

class PhoneCrashTest : public ShowTest {
 protected:
  void TearDown() override {
    phones.clear();
    child.reset();  // a child still running is killed
    ShowTest::TearDown();
  }

  // One round: a child killed while it gives out cards, and what a fresh
  // program makes of the files it left.
  static std::vector<Step> round_steps() {
    return {
        {"a fresh home with the pack and its printed cards", [](PhoneCrashTest& t) { t.fresh_home(); }},
        {"the child starts its server", [](PhoneCrashTest& t) { t.start_child(); }},
        {"phones stream in and the child is killed with cards out", [](PhoneCrashTest& t) { t.kill_with_cards_out(); }},
        {"every card a phone was shown is kept with its squares and bound to that phone",
         [](PhoneCrashTest& t) { t.check_shown_cards(); }},
        {"the resumed show lists every claim a phone was told was sent",
         [](PhoneCrashTest& t) { t.check_told_claims(); }},
        {"each phone that comes back with its token gets its own cards and claims",
         [](PhoneCrashTest& t) { t.check_phones_come_back(); }},
    };
  }

  // ---- the steps ----

  // A home with the pack and its printed cards, as a print run leaves it.
  void fresh_home() {
    phones.clear();
    child.reset();
    harness.reset();
    harness = std::make_unique<AppHarness>();
    app().library.insert(kPack, card_night());
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(card_night(), kPrinted));
    app().save_cards();
  }

  // Starts the child in this test's home and reads where phones join.
  void start_child() {
    child = std::make_unique<QProcess>();
    QProcessEnvironment environment = child_role_environment(kRole);
    environment.insert(QStringLiteral("HOME"), harness->home.path());
    environment.insert(QStringLiteral("TRIVORA_CRASH_RESOURCES"), harness->resource_dir);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child->waitForStarted(kWait));
    QElapsedTimer waited;
    waited.start();
    while (!child->canReadLine() && waited.elapsed() < kWait && child->state() == QProcess::Running)
      child->waitForReadyRead(100);
    const QList<QByteArray> words = child->readLine().trimmed().split(' ');
    ASSERT_TRUE(words.size() == 4 && words.at(0) == "port")
        << "the child did not start its server: " << child->readAllStandardError().toStdString();
    port = quint16(words.at(1).toUInt());
    code = words.at(3);
  }

  // New phones keep coming until the kill. The kill's moment counts from
  // the first card a phone is shown, so that every round kills a program
  // that has cards out however fast this build runs.
  void kill_with_cards_out() {
    QElapsedTimer running;
    running.start();
    QElapsedTimer since_first_card;
    const bool killed_with_cards_out = QTest::qWaitFor(
        [&] {
          while (phones.size() < size_t(kPhonesAtMost) && qint64(phones.size()) * kPhoneEveryMs <= running.elapsed()) {
            const QString token = QStringLiteral("crash-%1-phone-%2-token").arg(round).arg(phones.size());
            phones.push_back(std::make_unique<Phone>(port, code, token, true));
            phones.back()->socket.start_open();
          }
          if (!since_first_card.isValid())
            for (const auto& phone : phones)
              if (!phone->shown.empty()) since_first_card.start();
          return since_first_card.isValid() && since_first_card.elapsed() >= run_ms;
        },
        kWait);
    child->kill();  // SIGKILL
    EXPECT_TRUE(killed_with_cards_out) << "no phone was shown a card";
    ASSERT_TRUE(child->waitForFinished(kWait));
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << "the child ended by itself";
    // Whatever the child sent before it died is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (!phone->socket.down()) return false;
          return true;
        },
        kWait));
  }

  // A fresh program in the same home: the files parse, and every card a
  // phone was shown is in the registry with its squares and bound to it.
  void check_shown_cards() {
    harness->relaunch();
    const auto registry = cards_from_json(read_file(CARDS_FILE));
    ASSERT_TRUE(registry) << "the registry file does not parse";
    const auto bindings = bindings_from_json(read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE)));
    holder.clear();
    if (bindings)
      for (const CardBinding& binding : *bindings)
        if (binding.pack == kPack) holder[binding.card] = binding.guest;
    for (const auto& phone : phones) {
      for (const auto& [card, squares] : phone->shown) {
        ++cards_shown;
        ASSERT_TRUE(registry->value(kPack).contains(card)) << "card " << card.toStdString() << " was lost";
        QStringList kept;
        for (const QString& square : overlay_squares(registry->value(kPack).value(card))) kept << upper_text(square);
        EXPECT_EQ(kept, squares) << "card " << card.toStdString();
        EXPECT_GT(card.toInt(), kPrinted);
        ASSERT_TRUE(bindings) << "the bindings file does not parse";
        EXPECT_EQ(holder[card], guest_key(phone->socket.token().toLatin1())) << "card " << card.toStdString();
      }
    }
    // A card drawn but not yet bound at the kill stays in the registry,
    // shown to nobody, like a spare printed card; no binding names a card
    // the registry lost.
    for (const auto& [card, key] : holder) EXPECT_TRUE(registry->value(kPack).contains(card)) << card.toStdString();
  }

  // The host answers the resume question with yes: the claims wait again.
  void check_told_claims() {
    dialogs().yes_no_answers.push_back(true);
    app().after_console_shown();
    ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
    EXPECT_TRUE(dialogs().of_kind("warning").isEmpty());
    QStringList listed;
    for (const CardClaim& claim : app().phone_cards->claims()) {
      listed << claim.card;
      EXPECT_TRUE(claim.digital);
      EXPECT_EQ(claim.guest, holder[claim.card]) << "claim for card " << claim.card.toStdString();
    }
    for (const auto& phone : phones)
      for (const QString& card : phone->claimed()) {
        ++claims_told;
        EXPECT_TRUE(listed.contains(card)) << "the claim for card " << card.toStdString() << " was lost";
      }
  }

  // The server starts again: each phone that comes back with its token
  // gets its own cards, and its claims still waiting.
  void check_phones_come_back() {
    app().phone_room->limits = roomy_limits();
    const QString url = app().start_phone_server(QHostAddress::LocalHost, 0);
    ASSERT_FALSE(url.isEmpty());
    const auto again = quint16(QUrl(url).port());
    std::vector<std::unique_ptr<Phone>> back;
    for (const auto& phone : phones) {
      if (phone->shown.empty()) continue;
      back.push_back(std::make_unique<Phone>(again, app().phone_room->code(), phone->socket.token(), false));
      back.back()->socket.start_open();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : back)
            if (phone->shown.empty()) return false;
          return true;
        },
        kWait));
    size_t at = 0;
    for (const auto& phone : phones) {
      if (phone->shown.empty()) continue;
      const Phone& returned = *back.at(at++);
      EXPECT_EQ(returned.shown, phone->shown) << phone->socket.token().toStdString();
      QStringList waiting;
      for (const CardClaim& claim : app().phone_cards->claims())
        if (claim.guest == guest_key(phone->socket.token().toLatin1())) waiting << claim.card;
      EXPECT_EQ(returned.socket.last_cards().value("claims").toVariant().toStringList(), waiting);
    }
    back.clear();
    app().stop_phone_server();
  }

  int round = 0;
  int run_ms = 0;  // from the first card shown to the kill
  std::unique_ptr<QProcess> child;
  quint16 port = 0;
  QByteArray code;
  std::vector<std::unique_ptr<Phone>> phones;
  std::map<QString, QByteArray> holder;  // card -> guest key, as the bindings file says
  int cards_shown = 0;
  int claims_told = 0;
};

TEST_F(PhoneCrashTest, EveryCardAPhoneWasShownAndEveryClaimItWasToldOfOutlivesAKill) {
  std::mt19937 random(20261215);
  for (round = 0; round < 6; ++round) {
    run_ms = std::uniform_int_distribution<int>(30, 450)(random);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", killed " << run_ms << " ms after the first card");
    for (const Step& step : round_steps()) {
      SCOPED_TRACE(step.name);
      step.run(*this);
      // A step that failed leaves the round where the next cannot be judged.
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(cards_shown, 0) << "no phone was shown a card before a kill";
  EXPECT_GT(claims_told, 0) << "no claim was sent before a kill";
}

}  // namespace
}  // namespace trivora::testing
