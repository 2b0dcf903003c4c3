// Cards on the phones through the real server on loopback: digital cards
// saved before a phone sees them and given back to its token, printed cards
// followed by number, claims in the console, and everything a phone may
// send wrong answered on the phone with the show and the files untouched.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>

#include "app/folders.h"
#include "cards/print_run.h"
#include "guest/guest_show.h"
#include "packs/ascii_json.h"
#include "packs/safe_file.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"
#include "text/text_rules.h"
#include "ui/orvane_button.h"

namespace trivora::testing {
namespace {

const QString kPack = QStringLiteral("Pub Night.csv");
const QString kOther = QStringLiteral("Other Night.csv");

QString token(int n) { return QStringLiteral("phone-token-%1-abcdefgh").arg(n, 4, 10, QLatin1Char('0')); }

class PhoneCardsTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    app().library.insert(kOther, numbered_pack(30));
    app().card_database.insert(kOther, numbered_cards(numbered_pack(30), 2));
    arm(kPack, numbered_pack(30));
    // Three printed cards, as a print run records them.
    app().card_database.insert(kPack, numbered_cards(numbered_pack(30), 3));
    app().save_cards();
    app().phone_room->limits.per_address = 100;
    // A room of phones on one address; OneDeviceGainsNothingFromNewTokens
    // tells devices apart by address.
    desk().set_tokens_are_devices_for_testing(true);
    ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  }
  void TearDown() override {
    phones.clear();
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  PhoneCards& desk() { return *app().phone_cards; }
  // Phone n, made and joined on first use.
  PhoneClient& phone(int n) {
    std::unique_ptr<PhoneClient>& slot = phones[n];
    if (!slot) {
      slot = std::make_unique<PhoneClient>(*app().phone_room, token(n));
      EXPECT_TRUE(slot->open()) << "phone " << n;
    }
    return *slot;
  }
  // Asks for a digital card and gives its number once it arrived.
  QString digital_card(int n) {
    PhoneClient& p = phone(n);
    EXPECT_EQ(p.note_after([&] { p.ask(); }).left(5), "Card ");
    EXPECT_TRUE(p.cards_until([](const QJsonObject& f) { return !f.value("cards").toArray().isEmpty(); }));
    return p.last_cards().value("cards").toArray().first().toObject().value("card").toString();
  }
  // What must not change when a phone is refused.
  QStringList state() {
    return {app().game_state,
            QString::number(app().current_q_index),
            QString::number(app().played_answers.size()),
            app().verification_cid,
            QString::number(desk().claims().size()),
            QString::fromUtf8(read_file(CARDS_FILE)),
            QString::fromUtf8(read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE)))};
  }
  std::map<int, std::unique_ptr<PhoneClient>> phones;
};

TEST_F(PhoneCardsTest, ADigitalCardIsSavedBeforeThePhoneSeesItAndStaysWithItsToken) {
  desk().set_offer_digital(true);
  PhoneClient& guest = phone(1);
  ASSERT_TRUE(guest.cards_until([](const QJsonObject& f) { return f.value("offer").toBool(); }));
  const QString card = digital_card(1);
  // Numbered on from the printed cards, and drawn from the pack's answers.
  EXPECT_EQ(card, "4");
  const QStringList squares = app().card_database.value(kPack).value(card);
  ASSERT_EQ(squares.size(), 25);
  const QJsonObject shown = guest.last_cards().value("cards").toArray().first().toObject();
  EXPECT_EQ(shown.value("kind").toString(), "digital");
  EXPECT_EQ(shown.value("squares").toArray().first().toString(), squares.first().toUpper());
  EXPECT_FALSE(guest.last_cards().value("offer").toBool()) << "one card a phone by default";

  // On disk before the phone saw it: the registry, and the owner by key only.
  EXPECT_EQ(cards_from_json(read_file(CARDS_FILE))->value(kPack).value(card), squares);
  const QByteArray bindings = read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE));
  EXPECT_EQ(bindings_from_json(bindings), QList<CardBinding>({{guest_key(token(1).toLatin1()), kPack, card}}));
  EXPECT_FALSE(bindings.contains(token(1).toLatin1())) << "the token itself is never stored";

  // A reload, and a restart of the server: the same card comes back.
  guest.close();
  app().stop_phone_server();
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  PhoneClient again(*app().phone_room, token(1));
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(again.cards_until([](const QJsonObject& f) { return !f.value("cards").toArray().isEmpty(); }));
  EXPECT_EQ(again.card_numbers(), QStringList({card}));
  EXPECT_EQ(again.note_after([&] { again.ask(); }), "A phone may hold 1 digital card");

  // A wider cap lets it ask again; the next number follows on.
  desk().set_per_phone_cap(2);
  EXPECT_EQ(again.note_after([&] { again.ask(); }), "Card 5 is yours");
  ASSERT_TRUE(again.cards_until([](const QJsonObject& f) { return f.value("cards").toArray().size() == 2; }));
  EXPECT_EQ(again.card_numbers(), QStringList({"4", "5"}));
}

// The phones count down to the next question in the gap; after the pack's
// last one they say that none is coming (the gap's clock runs out anyway).
TEST_F(PhoneCardsTest, TheGapAfterThePacksLastQuestionSaysNoneIsComing) {
  PhoneClient& guest = phone(1);
  // The newest show frame once it is of the gap after question `number`.
  const auto gap_after = [&](int number) {
    app().set_game_state(STATE_BETWEEN);
    const auto in_gap = [&] {
      const QList<QJsonObject> shows = guest.frames("show");
      return shows.size() >= 2 && shows.last().value("state").toString() == STATE_BETWEEN &&
             shows.at(shows.size() - 2).value("number").toInt() == number;
    };
    EXPECT_TRUE(QTest::qWaitFor(in_gap, kPhoneWait));
    return guest.frames("show").last();
  };
  app().next_question();
  EXPECT_FALSE(gap_after(1).contains("last"));
  while (!app().play_queue.isEmpty()) app().next_question();
  EXPECT_EQ(gap_after(int(app().history_list.size())).value("last"), QJsonValue(true));
}

// Every phone hears the answers called so far when the list changes, and a
// phone that joins later hears the whole list at once; a skipped reveal and
// the question still playing are never in it.
TEST_F(PhoneCardsTest, ThePhonesHearTheAnswersCalledAndALatePhoneGetsThemAll) {
  PhoneClient& early = phone(1);
  const auto newest_list = [](PhoneClient& p) {
    const QList<QJsonObject> frames = p.frames("answers");
    return frames.isEmpty() ? QStringList{"none yet"} : frames.last().value("list").toVariant().toStringList();
  };
  app().next_question();
  const QString first = normalised_answer(current().a);
  app().set_game_state(STATE_REVEAL);
  EXPECT_TRUE(QTest::qWaitFor([&] { return newest_list(early) == QStringList{first}; }, kPhoneWait));
  app().next_question();  // its reveal is skipped
  app().set_game_state(STATE_BETWEEN);
  app().next_question();
  const QString third = normalised_answer(current().a);
  app().set_game_state(STATE_REVEAL);
  app().next_question();  // still playing
  PhoneClient& late = phone(2);
  const QStringList called{third, first};
  EXPECT_TRUE(QTest::qWaitFor([&] { return newest_list(late) == called; }, kPhoneWait))
      << newest_list(late).join(", ").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return newest_list(early) == called; }, kPhoneWait));
}

TEST_F(PhoneCardsTest, PrintedCardsAreFollowedByNumberAndMarkedOnlyAfterTheReveal) {
  PhoneClient& guest = phone(1);
  EXPECT_EQ(guest.note_after([&] { guest.follow({"2", "07", "99"}); }), "No card 99 in this pack");
  ASSERT_TRUE(guest.cards_until([](const QJsonObject& f) { return f.value("cards").toArray().size() == 1; }));
  EXPECT_EQ(guest.card_numbers(), QStringList({"2"}));
  EXPECT_EQ(guest.last_cards().value("cards").toArray().first().toObject().value("kind").toString(), "printed");
  // The page drops what was refused, as it was sent; a follow without any
  // refusal says none.
  EXPECT_EQ(guest.last_cards().value("refused").toVariant().toStringList(), QStringList({"07", "99"}));
  guest.follow({"2"});
  ASSERT_TRUE(guest.cards_until([](const QJsonObject& f) { return !f.contains("refused"); }));
  EXPECT_EQ(guest.card_numbers(), QStringList({"2"}));

  const QStringList squares = app().card_database.value(kPack).value("2");
  const auto marks = [&] {
    QList<bool> hits;
    for (const QJsonValue v : guest.last_cards().value("cards").toArray().first().toObject().value("hits").toArray())
      hits.append(v.toInt() == 1);
    return hits;
  };
  // Play until a question whose answer is on card 2.
  for (int i = 0; i < 30; ++i) {
    app().next_question();
    if (squares.contains(current().a)) break;
  }
  ASSERT_TRUE(squares.contains(current().a));
  const qsizetype square = squares.indexOf(current().a);
  const qsizetype frames_at_question = guest.frames("cards").size();
  app().set_game_state(STATE_CLUE1);
  app().set_game_state(STATE_CLUE2);
  // The check counts it already; the phone does not show it before the TV.
  EXPECT_TRUE(judge_card(squares, hit_context(app()), app().current_game_mode.get()).hits.at(square));
  EXPECT_FALSE(marks().at(square));
  app().set_game_state(STATE_REVEAL);
  ASSERT_TRUE(guest.cards_until([&](const QJsonObject&) { return guest.frames("cards").size() > frames_at_question; }));
  EXPECT_EQ(marks(), judge_card(squares, hit_context(app()), app().current_game_mode.get()).hits);

  // Another pack armed: its card 2 is another card, and is not shown.
  ASSERT_TRUE(app().card_database.value(kOther).contains("2"));
  select(kOther);
  EXPECT_TRUE(guest.cards_until([](const QJsonObject& f) { return f.value("cards").toArray().isEmpty(); }));
}

TEST_F(PhoneCardsTest, FollowingMoreCardsStepByStepKeepsEveryFrameWhole) {
  // Each step adds cards whose faces the desk has not worked out yet, while
  // it holds the views of the cards already followed.
  app().card_database[kPack] = numbered_cards(numbered_pack(30), 60);
  PhoneClient& guest = phone(1);
  QStringList expected;
  for (int first = 2; first <= 51; first += 7) {  // eight follows: within the budget
    expected = {"1"};
    for (int card = first; card < first + 7; ++card) expected << QString::number(card);
    guest.follow(expected);
    ASSERT_TRUE(guest.cards_until([&](const QJsonObject&) { return guest.card_numbers() == expected; }))
        << expected.join(',').toStdString();
    for (const QJsonValue card : guest.last_cards().value("cards").toArray()) {
      const QJsonObject shown = card.toObject();
      const QStringList squares = app().card_database.value(kPack).value(shown.value("card").toString());
      EXPECT_EQ(shown.value("squares").toArray().size(), 25);
      EXPECT_EQ(shown.value("squares").toArray().first().toString(), squares.first().toUpper());
    }
  }
  EXPECT_EQ(guest.broken_frames(), QStringList());
}

TEST_F(PhoneCardsTest, OneDeviceGainsNothingFromNewTokens) {
  desk().set_tokens_are_devices_for_testing(false);
  desk().set_offer_digital(true);
  qint64 now = 0;
  desk().set_clock_for_testing([&now] { return now; });
  desk().set_claim_limit_for_testing(3);
  // Three tokens from this address are one device: one digital card.
  const QString mine = digital_card(1);
  for (const int n : {2, 3}) {
    EXPECT_EQ(phone(n).note_after([&] { phone(n).ask(); }), "A phone may hold 1 digital card") << n;
    ASSERT_TRUE(phone(n).settled());
    EXPECT_FALSE(phone(n).last_cards().value("offer").toBool()) << n;
  }
  EXPECT_EQ(desk().digital_cards_of(kPack), 1);
  // Another device in the room still gets its own.
  PhoneClient other(*app().phone_room, token(50), QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(other.open());
  EXPECT_EQ(other.note_after([&] { other.ask(); }), "Card 5 is yours");

  // Claims: spaced per device, and a device with one waiting leaves the
  // last place in the queue to a device with none.
  app().next_question();
  EXPECT_EQ(phone(1).note_after([&] { phone(1).claim(mine); }),
            QStringLiteral("Claim sent: the host will check card %1").arg(mine));
  EXPECT_EQ(phone(2).note_after([&] { phone(2).claim("1"); }), "One claim every 10 seconds: wait a moment");
  now += CLAIM_SPACING_MS;
  EXPECT_EQ(phone(2).note_after([&] { phone(2).claim("1"); }), "Claim sent: the host will check card 1");
  now += CLAIM_SPACING_MS;
  EXPECT_EQ(phone(3).note_after([&] { phone(3).claim("2"); }), "The host has many claims waiting: try again soon");
  EXPECT_EQ(other.note_after([&] { other.claim("5"); }), "Claim sent: the host will check card 5");
  EXPECT_EQ(desk().claims().size(), 3);
}

TEST_F(PhoneCardsTest, NoPhoneSeesAnAnswerMarkedBeforeTheRoomSawItRevealed) {
  app().card_database[kPack] = numbered_cards(numbered_pack(30), 30);
  PhoneClient& guest = phone(1);
  // The card followed holds the next question's answer.
  const QString next_answer = app().questions.at(app().play_queue.first()).a;
  const auto card_with = [&](const QString& answer, const QString& besides = {}) {
    const PackCards cards = app().card_database.value(kPack);
    for (const QString& number : cards.keys())
      if (number != besides && cards.value(number).contains(answer)) return number;
    return QString();
  };
  const QString card = card_with(next_answer);
  ASSERT_FALSE(card.isEmpty());
  guest.follow({card});
  ASSERT_TRUE(guest.cards_until([&](const QJsonObject&) { return guest.card_numbers() == QStringList({card}); }));
  const qsizetype square = app().card_database.value(kPack).value(card).indexOf(next_answer);
  const auto followed_mark = [&] {
    guest.cards_until([](const QJsonObject&) { return true; });
    return guest.last_cards().value("cards").toArray().first().toObject().value("hits").toArray().at(square).toInt();
  };
  const auto checked_mark = [&] {
    // Whatever the show frame last said of the card being checked.
    const QJsonObject shown = guest.frames("show").last().value("card").toObject();
    return shown.value("hits").toArray().at(square).toBool();
  };
  // A mark that must come is waited for by name. The pong only backs the
  // marks that must not: on Windows the server's thread may answer a ping
  // before it sends the frame it was handed just before.
  const auto settle = [&] { ASSERT_TRUE(guest.settled()); };

  // The host checks that card during the question: the TV marks the answer,
  // the phones do not.
  app().next_question();
  app().set_game_state(STATE_CLUE1);
  app().open_bingo_menu();
  app().ent_verify_menu->setText(card);
  app().verify_in_menu();
  settle();
  EXPECT_TRUE(hit_squares(app().verification_items, guest_show(app()).hits).at(square)) << "the TV shows it";
  EXPECT_FALSE(checked_mark());
  EXPECT_EQ(followed_mark(), 0);
  app().resume_game();

  // Its reveal skipped (straight to the gap, then on): never marked on a
  // followed card; the TV's check of the card shows it, and so does the
  // phones' view of that check.
  app().set_game_state(STATE_BETWEEN);
  app().next_question();
  settle();
  EXPECT_EQ(followed_mark(), 0);
  app().open_bingo_menu();
  app().ent_verify_menu->setText(card);
  app().verify_in_menu();
  EXPECT_TRUE(QTest::qWaitFor(checked_mark, kPhoneWait));
  settle();
  EXPECT_EQ(followed_mark(), 0);
  app().resume_game();

  // A clue, the intermission, the next question: the same.
  const QString answer = current().a;
  const QString card2 = card_with(answer, card);
  ASSERT_FALSE(card2.isEmpty());
  guest.follow({card, card2});
  ASSERT_TRUE(guest.cards_until([&](const QJsonObject&) { return guest.card_numbers().size() == 2; }));
  const auto mark_on_card2 = [&] {
    const QJsonObject shown = guest.last_cards().value("cards").toArray().at(1).toObject();
    return shown.value("hits").toArray().at(app().card_database.value(kPack).value(card2).indexOf(answer)).toInt();
  };
  app().set_game_state(STATE_CLUE1);
  app().trigger_break();
  app().next_question();
  settle();
  EXPECT_EQ(mark_on_card2(), 0);
  // A revealed answer is marked from its reveal on.
  app().set_game_state(STATE_REVEAL);
  const QString revealed = current().a;
  EXPECT_TRUE(guest.cards_until([&](const QJsonObject& frame) {
    for (const QJsonValue shown : frame.value("cards").toArray()) {
      const QStringList squares = app().card_database.value(kPack).value(shown.toObject().value("card").toString());
      if (squares.contains(revealed) &&
          shown.toObject().value("hits").toArray().at(squares.indexOf(revealed)).toInt() != 1)
        return false;
    }
    return true;
  })) << "every followed card with "
      << revealed.toStdString() << " marks it";
}

TEST_F(PhoneCardsTest, WhatAPhoneMaySendWrongIsAnsweredAndChangesNothing) {
  desk().set_offer_digital(true);
  const QString held = digital_card(1);
  desk().set_total_cap(1);
  app().next_question();

  const struct {
    const char* what;
    std::function<void(PhoneClient&)> send;
    QString answer;
  } cases[] = {
      {"another phone's digital card", [&](PhoneClient& p) { p.claim(held); },
       QStringLiteral("Card %1 is another phone's card").arg(held)},
      {"following another phone's digital card", [&](PhoneClient& p) { p.follow({held}); },
       QStringLiteral("Card %1 is another phone's card").arg(held)},
      {"an unknown number", [](PhoneClient& p) { p.claim("77"); }, "No card 77 in this pack"},
      {"leading zeros", [](PhoneClient& p) { p.claim("0002"); }, "Type the number printed on your card, like 12"},
      {"a sign", [](PhoneClient& p) { p.claim("+2"); }, "Type the number printed on your card, like 12"},
      {"a space inside", [](PhoneClient& p) { p.claim("1 2"); }, "Type the number printed on your card, like 12"},
      {"forty digits", [](PhoneClient& p) { p.claim(QString(40, QLatin1Char('9'))); },
       "Type the number printed on your card, like 12"},
      {"past the total", [](PhoneClient& p) { p.ask(); }, "All digital cards are given out"},
  };
  // A phone each: the server's budget allows a phone a few messages at once.
  int n = 10;
  for (const auto& c : cases) {
    const QStringList before = state();
    PhoneClient& guest = phone(n++);
    EXPECT_EQ(guest.note_after([&] { c.send(guest); }), c.answer) << c.what;
    EXPECT_EQ(state(), before) << c.what;
  }
  // A card of another pack is no card of this one.
  app().card_database[kOther].insert("9", app().card_database.value(kOther).value("1"));
  EXPECT_EQ(phone(n).note_after([&] { phone(n).claim("9"); }), "No card 9 in this pack");

  // A claim while the host checks another card waits its turn: the center
  // keeps its card and the show its pause.
  app().open_bingo_menu();
  app().ent_verify_menu->setText("1");
  app().verify_in_menu();
  const QStringList checking = state();
  EXPECT_EQ(phone(n + 1).note_after([&] { phone(n + 1).claim("2"); }), "Claim sent: the host will check card 2");
  EXPECT_TRUE(app().is_paused);
  EXPECT_EQ(app().verification_cid, "1");
  EXPECT_EQ(desk().claims().size(), 1);
  EXPECT_EQ(state().mid(0, 4), checking.mid(0, 4));
  app().resume_game();

  // The host's switch off: no phone may ask, whatever the caps say.
  desk().set_offer_digital(false);
  desk().set_total_cap(1000);
  const QStringList before = state();
  EXPECT_EQ(phone(3).note_after([&] { phone(3).ask(); }), "Digital cards are not offered now");
  EXPECT_EQ(state(), before);
}

TEST_F(PhoneCardsTest, ClaimsAreSpacedAndABurstOrALoopChangesNothing) {
  desk().set_offer_digital(true);
  qint64 now = 0;
  desk().set_clock_for_testing([&now] { return now; });
  const QString mine = digital_card(1);
  PhoneClient& guest = phone(1);
  app().next_question();

  EXPECT_EQ(guest.note_after([&] { guest.claim(mine); }),
            QStringLiteral("Claim sent: the host will check card %1").arg(mine));
  ASSERT_TRUE(
      guest.cards_until([&](const QJsonObject& f) { return f.value("claims").toArray() == QJsonArray({mine}); }));
  const QStringList after_claim = state();
  // A burst within ten seconds: each answered, none taken.
  for (const QString& card : {QStringLiteral("2"), QStringLiteral("3")})
    EXPECT_EQ(guest.note_after([&] { guest.claim(card); }), "One claim every 10 seconds: wait a moment");
  EXPECT_EQ(guest.note_after([&] { guest.claim(mine); }),
            QStringLiteral("Card %1 is already waiting for the host").arg(mine));
  EXPECT_EQ(state(), after_claim);
  now += CLAIM_SPACING_MS;
  EXPECT_EQ(guest.note_after([&] { guest.claim("2"); }), "Claim sent: the host will check card 2");

  // Asking in a loop: one card, then the cap; a flood is cut off by the
  // server's budget, and no card is drawn for it.
  const QStringList before_loop = state();
  for (int i = 0; i < 40 && guest.connected(); ++i) guest.ask();
  EXPECT_TRUE(guest.dropped());
  EXPECT_EQ(state(), before_loop);
}

TEST_F(PhoneCardsTest, TheConsoleListsClaimsAndTheHostVerifiesOrDismissesThem) {
  desk().set_offer_digital(true);
  const QString digital = digital_card(1);
  PhoneClient& printed = phone(2);
  app().next_question();
  clear_audio();
  EXPECT_EQ(printed.note_after([&] { printed.claim("3"); }), "Claim sent: the host will check card 3");
  EXPECT_EQ(phone(1).note_after([&] { phone(1).claim(digital); }).left(10), "Claim sent");

  auto* list = app().root->findChild<QListWidget*>("phone_claims");
  auto* title = app().root->findChild<QLabel*>("claims_title");
  ASSERT_TRUE(list && title);
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(0)->text().startsWith("Card 3  printed: ask to see the card"))
      << list->item(0)->text().toStdString();
  EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("Card %1  digital").arg(digital)));
  EXPECT_TRUE(list->item(1)->text().endsWith("not complete"));
  EXPECT_EQ(title->text(), "CLAIMS: 2 WAITING (V)");
  EXPECT_TRUE(audio().events.filter("play:").isEmpty()) << "a claim brings no sound of its own";

  // V on the console: the oldest claim is verified as if typed.
  app().root->activateWindow();
  QTest::keyClick(app().root, Qt::Key_V);
  ASSERT_TRUE(app().bingo_menu_window);
  EXPECT_TRUE(app().is_paused);
  EXPECT_EQ(app().ent_verify_menu->text(), "3");
  EXPECT_EQ(app().verification_cid, "3");
  const QJsonObject verdict = printed.next("verdict", 0);
  EXPECT_EQ(verdict.value("text").toString(), "Not yet");
  EXPECT_EQ(verdict.value("card").toString(), "3");
  EXPECT_TRUE(phone(1).frames("verdict").isEmpty());
  // A NOT YET is the claimer's alone.
  for (PhoneClient* p : {&printed, &phone(1)}) {
    ASSERT_TRUE(p->settled());
    EXPECT_TRUE(p->frames("winner").isEmpty());
  }
  EXPECT_EQ(list->count(), 1);

  // DISMISS sets the other aside; its phone hears it, and the list is calm.
  app().resume_game();
  EXPECT_EQ(phone(1).note_after([&] { desk().dismiss_claim(0); }),
            QStringLiteral("The host set aside your claim for card %1").arg(digital));
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(title->text(), "CLAIMS");
  // V with nothing waiting does nothing.
  QTest::keyClick(app().root, Qt::Key_V);
  EXPECT_FALSE(app().bingo_menu_window);
}

// A full disk at either save: the phone is told, no card is given out, and
// the registry and the bindings stay as they were, in memory and on disk.
TEST_F(PhoneCardsTest, ACardThatCannotBeSavedIsNeverShown) {
  desk().set_offer_digital(true);
  for (const int pass_first : {0, 1}) {
    PhoneClient& guest = phone(pass_first + 1);
    const QStringList before = state();
    const PackCards cards = app().card_database.value(kPack);
    set_write_faults_for_testing({pass_first, 1, 10});
    EXPECT_EQ(guest.note_after([&] { guest.ask(); }), "The host's laptop could not save a card just now: ask the host")
        << "the save that fails: " << pass_first;
    set_write_faults_for_testing({});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(app().card_database.value(kPack), cards);
    EXPECT_TRUE(desk().bindings().isEmpty());
    EXPECT_TRUE(guest.card_numbers().isEmpty());
  }
  // The disk has room again: the next ask is served, numbered as if
  // nothing had failed.
  EXPECT_EQ(digital_card(3), "4");
}

TEST_F(PhoneCardsTest, MasterResetEndsTheBindingsWithTheCards) {
  desk().set_offer_digital(true);
  digital_card(1);
  dialogs().yes_no_answers.push_back(true);
  app().master_reset();
  // The desk hears of it from the show feed, once the reset's turn is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return desk().bindings().isEmpty(); }));
  EXPECT_EQ(bindings_from_json(read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE))), QList<CardBinding>());
  EXPECT_TRUE(desk().bindings().isEmpty());
  EXPECT_TRUE(phone(1).cards_until([](const QJsonObject& f) { return f.value("cards").toArray().isEmpty(); }));
}

}  // namespace
}  // namespace trivora::testing
