// Kill -9 while phones are being given digital cards and are claiming
// BINGO. The program runs in a child process (this test program in a child
// role) with its guest server on loopback; real phones in the test connect
// in a stream, each asking for a card and claiming it once it shows. After
// each kill a fresh program starts in the same home: the files parse, every
// card a phone was shown is in the registry with its squares and bound to
// that phone, the resumed show lists every claim a phone was told was sent,
// and each phone that comes back with its token gets its own cards.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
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
  Phone(const QString& origin, QString token_text, bool eager) : socket(origin), token(std::move(token_text)) {
    QObject::connect(&socket, &QWebSocket::connected, [this, eager] {
      send({{"t", "hi"}});
      if (eager) send({{"t", "ask"}});
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this, eager](const QString& text) {
      const QJsonObject frame = frame_of(text);
      if (frame.value("t") == "note") notes << frame.value("text").toString();
      if (frame.value("t") != "cards") return;
      last_cards = frame;
      for (const QJsonValue value : frame.value("cards").toArray()) {
        const QJsonObject card = value.toObject();
        const QString number = card.value("card").toString();
        if (shown.count(number)) continue;
        shown[number] = card.value("squares").toVariant().toStringList();
        if (eager) send({{"t", "bingo"}, {"card", number}});
      }
    });
  }
  void send(const QJsonObject& message) {
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  }
  // The cards the desk told this phone it will check.
  QStringList claimed() const {
    QStringList cards;
    const QString sent = QStringLiteral("Claim sent: the host will check card ");
    for (const QString& note : notes)
      if (note.startsWith(sent)) cards << note.mid(sent.size());
    return cards;
  }
  QWebSocket socket;
  QString token;
  std::map<QString, QStringList> shown;  // card -> squares, as the phone showed them
  QStringList notes;
  QJsonObject last_cards;
};

class PhoneCrashTest : public ShowTest {
 protected:
  // A home with the pack and its printed cards, as a print run leaves it.
  void save_card_night() {
    app().library.insert(kPack, card_night());
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(card_night(), kPrinted));
    app().save_cards();
  }

  // Starts the child in this test's home; gives the address phones join on.
  QString start_child(QProcess& child) {
    QProcessEnvironment environment = child_role_environment(kRole);
    environment.insert(QStringLiteral("HOME"), harness->home.path());
    environment.insert(QStringLiteral("TRIVORA_CRASH_RESOURCES"), harness->resource_dir);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted(kWait)) return {};
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine() && waited.elapsed() < kWait && child.state() == QProcess::Running)
      child.waitForReadyRead(100);
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    if (words.size() != 4 || words.at(0) != "port") {
      ADD_FAILURE() << "the child did not start its server: " << child.readAllStandardError().toStdString();
      return {};
    }
    return QStringLiteral("127.0.0.1:%1/ws/%2").arg(QString::fromLatin1(words.at(1)), QString::fromLatin1(words.at(3)));
  }

  std::vector<std::unique_ptr<Phone>> phones;
};

TEST_F(PhoneCrashTest, EveryCardAPhoneWasShownAndEveryClaimItWasToldOfOutlivesAKill) {
  std::mt19937 random(20261215);
  int cards_shown = 0;
  int claims_told = 0;
  for (int round = 0; round < 6; ++round) {
    const int run_ms = std::uniform_int_distribution<int>(30, 450)(random);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", killed " << run_ms << " ms after the first card");
    phones.clear();
    harness.reset();
    harness = std::make_unique<AppHarness>();
    save_card_night();

    QProcess child;
    const QString address = start_child(child);
    ASSERT_FALSE(address.isEmpty());
    const QString origin = QStringLiteral("http://") + address.section(QLatin1Char('/'), 0, 0);

    // New phones keep coming until the kill. The kill's moment counts from
    // the first card a phone is shown, so that every round kills a program
    // that has cards out however fast this build runs.
    QElapsedTimer running;
    running.start();
    QElapsedTimer since_first_card;
    const bool killed_with_cards_out = QTest::qWaitFor(
        [&] {
          while (phones.size() < size_t(kPhonesAtMost) && qint64(phones.size()) * kPhoneEveryMs <= running.elapsed()) {
            const QString token = QStringLiteral("crash-%1-phone-%2-token").arg(round).arg(phones.size());
            phones.push_back(std::make_unique<Phone>(origin, token, true));
            phones.back()->socket.open(QUrl(QStringLiteral("ws://") + address + QStringLiteral("?g=") + token));
          }
          if (!since_first_card.isValid())
            for (const auto& phone : phones)
              if (!phone->shown.empty()) since_first_card.start();
          return since_first_card.isValid() && since_first_card.elapsed() >= run_ms;
        },
        kWait);
    child.kill();  // SIGKILL
    EXPECT_TRUE(killed_with_cards_out) << "no phone was shown a card";
    ASSERT_TRUE(child.waitForFinished(kWait));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended by itself";
    // Whatever the child sent before it died is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (phone->socket.state() != QAbstractSocket::UnconnectedState) return false;
          return true;
        },
        kWait));

    harness->relaunch();
    const auto registry = cards_from_json(read_file(CARDS_FILE));
    ASSERT_TRUE(registry) << "the registry file does not parse";
    const auto bindings = bindings_from_json(read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE)));
    std::map<QString, QByteArray> holder;  // card -> guest key, as the bindings file says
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
        EXPECT_EQ(holder[card], guest_key(phone->token.toLatin1())) << "card " << card.toStdString();
      }
    }
    // A card drawn but not yet bound at the kill stays in the registry,
    // shown to nobody, like a spare printed card; no binding names a card
    // the registry lost.
    for (const auto& [card, key] : holder) EXPECT_TRUE(registry->value(kPack).contains(card)) << card.toStdString();

    // The host answers the resume question with yes: the claims wait again.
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

    // The server starts again: each phone that comes back with its token
    // gets its own cards, and its claims still waiting.
    app().phone_room->limits = roomy_limits();
    const QString url = app().start_phone_server(QHostAddress::LocalHost, 0);
    ASSERT_FALSE(url.isEmpty());
    const QString again =
        QStringLiteral("127.0.0.1:%1/ws/%2").arg(QUrl(url).port()).arg(QString::fromLatin1(app().phone_room->code()));
    std::vector<std::unique_ptr<Phone>> back;
    for (const auto& phone : phones) {
      if (phone->shown.empty()) continue;
      back.push_back(std::make_unique<Phone>(QStringLiteral("http://") + again.section(QLatin1Char('/'), 0, 0),
                                             phone->token, false));
      back.back()->socket.open(QUrl(QStringLiteral("ws://") + again + QStringLiteral("?g=") + phone->token));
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
      EXPECT_EQ(returned.shown, phone->shown) << phone->token.toStdString();
      QStringList waiting;
      for (const CardClaim& claim : app().phone_cards->claims())
        if (claim.guest == guest_key(phone->token.toLatin1())) waiting << claim.card;
      EXPECT_EQ(returned.last_cards.value("claims").toVariant().toStringList(), waiting);
    }
    back.clear();
    app().stop_phone_server();
  }
  EXPECT_GT(cards_shown, 0) << "no phone was shown a card before a kill";
  EXPECT_GT(claims_told, 0) << "no claim was sent before a kill";
}

}  // namespace
}  // namespace trivora::testing
