// Claims from phones as the host meets them on the console: the claims line
// beside the clock, PAUSE ON CLAIM under auto-run, a card claimed again after
// it won, two phones claiming one card at once, a claim while a dialog is
// open, and NEW CODE asking first. Real phones on 127.0.0.1, real keys and
// clicks.

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "cards/verification_window.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"
#include "text/text_rules.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"

namespace trivora::testing {
namespace {

const QString kPack = QStringLiteral("Pub Night.csv");
// Clock steps of 100 ms enough for auto-run to play two whole questions at
// the default pace of 40 s with its gap.
constexpr int kTwoQuestions = 2 * 10 * 60;

QString token(int n) { return QStringLiteral("claims-token-%1-abcdefgh").arg(n, 4, 10, QLatin1Char('0')); }

class PhoneClaimsConsoleTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    arm(kPack, numbered_pack(30));
    app().card_database.insert(kPack, numbered_cards(numbered_pack(30), 3));
    app().save_cards();
    app().phone_room->limits.per_address = 100;
    app().phone_cards->set_tokens_are_devices_for_testing(true);
    ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
    harness->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window.get()));
  }
  void TearDown() override {
    phones.clear();
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  // Phone n, made and joined on first use.
  PhoneClient& phone(int n) {
    std::unique_ptr<PhoneClient>& slot = phones[n];
    if (!slot) {
      slot = std::make_unique<PhoneClient>(*app().phone_room, token(n));
      EXPECT_TRUE(slot->open()) << "phone " << n;
    }
    return *slot;
  }
  OrvaneButton* button(const QString& caption) {
    for (QLabel* label : harness->window->findChildren<QLabel*>())
      if (auto* b = dynamic_cast<OrvaneButton*>(label); b && b->text() == caption) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
  }
  QLabel* claims_line() { return harness->window->findChild<QLabel*>("claims_line"); }
  void press(Qt::Key key) {
    harness->window->activateWindow();
    app().focus_main_window();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness->window.get(), key);
  }
  // Questions taken so far.
  qsizetype taken() { return app().questions.size() - app().play_queue.size(); }
  // Where the show stands: what a played-on show changes.
  QString show_point() {
    return QStringLiteral("%1 %2 %3").arg(taken()).arg(app().game_state).arg(app().current_countdown);
  }
  std::map<int, std::unique_ptr<PhoneClient>> phones;
};

// Auto-run plays on by itself; with PAUSE ON CLAIM a claim stops it where it
// stands until the host checks the claim, without it the show goes on.
TEST_F(PhoneClaimsConsoleTest, AClaimUnderAutoRunPausesTheShowOnlyWithPauseOnClaim) {
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "PAUSE ON CLAIM on" : "PAUSE ON CLAIM off");
    app().phone_cards->close_claims();
    app().auto_advance.set(true);
    app().auto_run_active.set(true);
    ASSERT_EQ(app().phone_cards->pause_on_claim(), false);
    if (pause) {
      QTest::mouseClick(button("PAUSE ON CLAIM: OFF"), Qt::LeftButton);
      ASSERT_TRUE(app().phone_cards->pause_on_claim());
      ASSERT_NE(button("PAUSE ON CLAIM: ON"), nullptr);
    }
    press(Qt::Key_Space);
    const qsizetype question = taken();
    ASSERT_GE(app().current_q_index, 0);
    steps(3);
    ASSERT_FALSE(app().is_paused);

    PhoneClient& p = phone(pause ? 1 : 2);
    EXPECT_EQ(p.note_after([&] { p.claim("2"); }), "Claim sent: the host will check card 2");
    EXPECT_EQ(app().is_paused, pause);
    const QString stood = show_point();
    // Long enough for auto-run to play two more questions.
    steps(kTwoQuestions);
    if (pause) {
      EXPECT_EQ(show_point(), stood) << "nothing plays on past the claim";
      // V checks the claim; RESUME SHOW lets the show run on.
      press(Qt::Key_V);
      ASSERT_TRUE(app().bingo_menu_window);
      app().resume_game();
      steps(kTwoQuestions);
      EXPECT_GT(taken(), question);
      QTest::mouseClick(button("PAUSE ON CLAIM: ON"), Qt::LeftButton);
    } else {
      EXPECT_GT(taken(), question) << "auto-run plays on";
    }
    EXPECT_FALSE(app().phone_cards->pause_on_claim());
  }
}

// The line beside the clock: calm with nothing waiting, yellow with the count
// and the oldest card while claims wait.
TEST_F(PhoneClaimsConsoleTest, TheClaimsLineCountsTheWaitingClaimsInYellow) {
  QLabel* line = claims_line();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text(), "CLAIMS: NONE WAITING");
  EXPECT_NE(line->palette().color(QPalette::Window), QColor(ORVANE_YELLOW));
  app().next_question();
  PhoneClient& first = phone(1);
  PhoneClient& second = phone(2);
  EXPECT_EQ(first.note_after([&] { first.claim("3"); }).left(10), "Claim sent");
  EXPECT_EQ(line->text(), QString::fromUtf8("CLAIMS: 1 WAITING (V)  \u00b7  oldest: card 3"));
  EXPECT_EQ(second.note_after([&] { second.claim("1"); }).left(10), "Claim sent");
  EXPECT_EQ(line->text(), QString::fromUtf8("CLAIMS: 2 WAITING (V)  \u00b7  oldest: card 3"));
  EXPECT_EQ(line->palette().color(QPalette::Window), QColor(ORVANE_YELLOW));
  EXPECT_EQ(text_colour(line), QColor(ORVANE_NAVY));
  // In view with the clock: at the top of the console's right column.
  EXPECT_TRUE(line->isVisible());
  EXPECT_LT(line->mapTo(harness->window.get(), QPoint(0, line->height())).y(),
            app().display_box->mapTo(harness->window.get(), QPoint(0, 0)).y());

  press(Qt::Key_V);
  app().resume_game();
  EXPECT_EQ(line->text(), QString::fromUtf8("CLAIMS: 1 WAITING (V)  \u00b7  oldest: card 1"));
  app().phone_cards->dismiss_claim(0);
  EXPECT_EQ(line->text(), "CLAIMS: NONE WAITING");
  EXPECT_NE(line->palette().color(QPalette::Window), QColor(ORVANE_YELLOW));
}

// A card confirmed once and claimed again: the phone, the console's list,
// the claims line and the verification center all say when it won.
TEST_F(PhoneClaimsConsoleTest, ACardConfirmedInThisGameIsMarkedWhenClaimedAgain) {
  // Card 1's top row holds the answers of the first five questions played.
  const QString card = "1";
  QStringList played;
  for (int i = 0; i < 5; ++i) {
    app().next_question();
    app().set_game_state(STATE_REVEAL);
    played << current().a;
  }
  QStringList squares = played;
  for (const QuestionRecord& question : app().questions)
    if (!played.contains(question.a) && squares.size() < 25) squares << question.a;
  app().card_database[kPack].insert(card, squares);
  app().set_mode("SINGLE BINGO");
  PhoneClient& p = phone(1);
  PhoneClient& bystander = phone(2);
  ASSERT_TRUE(bystander.settled());
  // The guest gives a name, then another: the list shows the newest.
  p.send({{"t", "name"}, {"name", "  <i>Old</i>  name "}});
  p.send({{"t", "name"}, {"name", "Team \u202eQuizzy"}});
  ASSERT_TRUE(p.settled());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return app().phone_cards->name_of(guest_key(token(1).toLatin1())) == "Team Quizzy"; },
                      kPhoneWait));
  EXPECT_EQ(app().phone_cards->name_of(guest_key(token(1).toLatin1())), "Team Quizzy");
  EXPECT_EQ(p.note_after([&] { p.claim(card); }), "Claim sent: the host will check card 1");
  auto* list = harness->window->findChild<QListWidget*>("phone_claims");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 1);
  EXPECT_TRUE(list->item(0)->text().startsWith("Card 1  Team Quizzy  printed")) << list->item(0)->text().toStdString();
  press(Qt::Key_V);
  EXPECT_EQ(p.next("verdict", 0).value("text").toString(), "BINGO! Confirmed");
  // The whole room hears of the win, with its pattern; only the claimer of
  // the verdict.
  const QJsonObject cheer{{"t", "winner"}, {"card", card}, {"pattern", "SINGLE BINGO"}, {"name", "Team Quizzy"}};
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bystander.frames("winner").isEmpty(); }, kPhoneWait));
  EXPECT_EQ(bystander.frames("winner"), QList<QJsonObject>{cheer});
  EXPECT_TRUE(bystander.frames("verdict").isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !p.frames("winner").isEmpty(); }, kPhoneWait));
  const QDateTime won = app().phone_cards->confirmed_at(card);
  ASSERT_TRUE(won.isValid());
  const QString mark = "already confirmed at " + won.toLocalTime().toString("HH:mm");
  auto* center = dynamic_cast<VerificationWindow*>(app().bingo_menu_window.data());
  ASSERT_TRUE(center);
  EXPECT_FALSE(center->verdict()->text().contains("already")) << "the first win is no repeat";
  app().resume_game();

  // Another phone claims the same card later in the game.
  PhoneClient& again = phone(2);
  EXPECT_EQ(again.note_after([&] { again.claim(card); }), "Claim sent: card 1 was " + mark);
  ASSERT_TRUE(list->count() == 1);
  EXPECT_TRUE(list->item(0)->text().endsWith("COMPLETE NOW  " + mark)) << list->item(0)->text().toStdString();
  EXPECT_TRUE(claims_line()->text().endsWith(", " + mark)) << claims_line()->text().toStdString();
  press(Qt::Key_V);
  center = dynamic_cast<VerificationWindow*>(app().bingo_menu_window.data());
  ASSERT_TRUE(center);
  EXPECT_TRUE(center->verdict()->text().startsWith("BINGO!"));
  EXPECT_TRUE(center->verdict()->text().endsWith("\n" + mark)) << center->verdict()->text().toStdString();
  EXPECT_EQ(app().phone_cards->confirmed_at(card), won) << "the first win's time stays";
  app().resume_game();

  // A new game forgets the wins of the last.
  arm(kPack, numbered_pack(30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app().phone_cards->confirmed_at(card).isValid(); }));

  // A name lasts while its phone is here, or a claim of it waits.
  const QByteArray first = guest_key(token(1).toLatin1());
  const QByteArray third = guest_key(token(3).toLatin1());
  phone(3).send({{"t", "name"}, {"name", "Passing by"}});
  // The server answers the ping itself; the name reaches the desk on the
  // GUI thread's own turn.
  ASSERT_TRUE(phone(3).settled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app().phone_cards->name_of(third).isEmpty(); }, kPhoneWait));
  EXPECT_EQ(app().phone_cards->name_of(third), "Passing by");
  for (const int n : {1, 3}) phone(n).close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return app().phone_cards->name_of(third).isEmpty(); }, kPhoneWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app().phone_cards->name_of(first).isEmpty(); }, kPhoneWait));
}

// A crash after a win: the resumed game still knows the card won and when,
// and a claim a phone sent while the host was asked to resume is not lost;
// with No, that claim is closed and its phone told.
TEST_F(PhoneClaimsConsoleTest, AWinAndAClaimSentWhileAskedOutliveARestart) {
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "Yes" : "No");
    phones.clear();
    harness = std::make_unique<AppHarness>();
    arm(kPack, numbered_pack(30));
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(numbered_pack(30), 3));
    app().save_cards();
    app().phone_cards->set_tokens_are_devices_for_testing(true);
    ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
    app().next_question();
    // Card 2 wins under FULL HOUSE once every answer is played: the host
    // confirms it.
    for (const QString& square : app().card_database.value(kPack).value("2"))
      app().played_answers.insert(normalised_answer(square));
    EXPECT_EQ(phone(1).note_after([&] { phone(1).claim("2"); }), "Claim sent: the host will check card 2");
    app().verify_next_claim();
    const QDateTime won = app().phone_cards->confirmed_at("2");
    ASSERT_TRUE(won.isValid());
    app().resume_game();

    phones.clear();
    harness->relaunch();  // the journal stays, as after a crash
    QString told;
    harness->dialogs->while_asking = [&] {
      ASSERT_TRUE(app().phone_room && app().phone_room->running());
      told = phone(2).note_after([&] { phone(2).claim("3"); });
    };
    harness->dialogs->yes_no_answers.push_back(resume);
    app().after_console_shown();
    EXPECT_EQ(told, "Claim sent: the host will check card 3");
    if (resume) {
      EXPECT_EQ(app().phone_cards->confirmed_at("2"), won);
      ASSERT_EQ(app().phone_cards->claims().size(), 1);
      EXPECT_EQ(app().phone_cards->claims().first().card, "3");
    } else {
      // The desk hears the game ended from the show feed, after this turn.
      EXPECT_TRUE(QTest::qWaitFor([&] { return app().phone_cards->claims().isEmpty(); }));
      EXPECT_FALSE(app().phone_cards->confirmed_at("2").isValid());
      EXPECT_EQ(phone(2).next("note", 1).value("text").toString(),
                "Your claim for card 3 was closed: that game is over");
    }
  }
}

// Two phones claim one card in the same instant: one claim waits, the other
// phone is told, and the line counts one.
TEST_F(PhoneClaimsConsoleTest, TwoPhonesClaimingOneCardAtOnceMakeOneClaim) {
  app().next_question();
  PhoneClient& a = phone(1);
  PhoneClient& b = phone(2);
  const qsizetype a_notes = a.frames("note").size();
  const qsizetype b_notes = b.frames("note").size();
  a.claim("2");
  b.claim("2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.frames("note").size() > a_notes && b.frames("note").size() > b_notes; },
                              kPhoneWait));
  const QStringList notes = {a.frames("note").last().value("text").toString(),
                             b.frames("note").last().value("text").toString()};
  EXPECT_EQ(notes.filter("Claim sent").size(), 1) << notes.join(" | ").toStdString();
  EXPECT_EQ(notes.filter("Card 2 is already waiting for the host").size(), 1) << notes.join(" | ").toStdString();
  EXPECT_EQ(app().phone_cards->claims().size(), 1);
  EXPECT_TRUE(claims_line()->text().startsWith("CLAIMS: 1 WAITING (V)"));
}

// A claim that arrives while a modal dialog waits for the host: the dialog
// keeps the keyboard, the claim is listed and the show pauses, and the host
// meets it once the dialog is answered.
TEST_F(PhoneClaimsConsoleTest, AClaimWhileADialogIsOpenWaitsForTheHost) {
  app().phone_cards->set_pause_on_claim(true);
  app().next_question();
  PhoneClient& p = phone(1);
  QString note;
  bool dialog_open = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    dialog_open = box != nullptr;
    note = p.note_after([&] { p.claim("3"); });
    EXPECT_EQ(claims_line()->text(), QString::fromUtf8("CLAIMS: 1 WAITING (V)  \u00b7  oldest: card 3"));
    EXPECT_TRUE(app().is_paused);
    // V belongs to the dialog while it is open.
    if (box) QTest::keyClick(box, Qt::Key_V);
    EXPECT_FALSE(app().bingo_menu_window);
    if (box) box->done(QMessageBox::Ok);
  });
  QMessageBox::information(harness->window.get(), "A question", "Open while a phone claims");
  EXPECT_TRUE(dialog_open);
  EXPECT_EQ(note, "Claim sent: the host will check card 3");
  press(Qt::Key_V);
  ASSERT_TRUE(app().bingo_menu_window);
  EXPECT_EQ(app().verification_cid, "3");
}

// NEW CODE asks first: No keeps every phone, Yes sends them all to scan again.
TEST_F(PhoneClaimsConsoleTest, NewCodeAsksFirst) {
  PhoneClient& p = phone(1);
  const QByteArray code = app().phone_room->code();
  OrvaneButton* fresh = button("NEW CODE");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->normal_bg, button("LOCK JOINING")->normal_bg) << "it looks apart";

  dialogs().yes_no_answers = {false};
  QTest::mouseClick(fresh, Qt::LeftButton);
  const auto asked = dialogs().of_kind("yes_no");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].text, "Every phone and screen will have to scan again. Make a new code?");
  EXPECT_EQ(app().phone_room->code(), code);
  EXPECT_TRUE(p.settled());
  EXPECT_TRUE(p.connected());

  dialogs().yes_no_answers = {true};
  QTest::mouseClick(fresh, Qt::LeftButton);
  EXPECT_EQ(dialogs().of_kind("yes_no").size(), 2);
  EXPECT_NE(app().phone_room->code(), code);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !p.connected(); }, kPhoneWait));
}

}  // namespace
}  // namespace trivora::testing
