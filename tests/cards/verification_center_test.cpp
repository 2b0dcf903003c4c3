/*
 * Tests the verification center through the app fixture: SetUp stores cards 7 and 8 in the active
 * pack and cards 7 and 99 in another pack, and makes card 7's answers the quiz's questions. Most
 * tests open the center with open_bingo_menu, the B key or the console button, type a card number
 * and press VERIFY CARD. They then read the stored verification state, the squares the hit rule
 * marks, the warning boxes, the win cues from the fake audio and the verdict label. Others check
 * the layout, the keyboard order, what happens when the center is opened again, and that every way
 * out resumes the show. The dialog and audio recorders are shared across cases, so the loops clear
 * them before each case.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "guest/guest_scene.h"
#include "guest/guest_window.h"
#include "show/hit_context.h"
#include "show/hit_rule.h"
#include "show/show_texts.h"
#include "support/app_fixture.h"
#include "text/text_rules.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"

namespace trivora {
namespace {

using testing::AppTest;

// The active pack; it holds cards 7 and 8.
const QString kPack = QStringLiteral("Evening Quiz.xlsx");
// This pack also has a card 7, so the number 7 must resolve to the active pack's card.
const QString kOtherPack = QStringLiteral("Other.csv");

// Card 7 of the active pack, row by row.
const QStringList kCard7 = {"Paris",   "Jupiter", "Oxygen",   "Mozart", "Nile",     //
                            "Everest", "Tokyo",   "Einstein", "Copper", "Picasso",  //
                            "Mercury", "Cairo",   "Hamlet",   "Zeus",   "Amazon",   //
                            "Venus",   "Lima",    "Galileo",  "Iron",   "Sahara",   //
                            "Oslo",    "Dante",   "Neptune",  "Rome",   "Mars"};

// Card 8: card 7 with a second Paris and a second Nile written as a host
// might type them, to show that case and white space do not matter and that
// duplicate answers become hits together.
QStringList card8() {
  QStringList card = kCard7;
  // Square 6 (Tokyo) and square 18 (Iron) become a second Paris and a second Nile. With PARIS,
  // HAMLET, NILE and MARS played, squares 0, 4, 6, 12, 18 and 24 are hits, which completes the
  // diagonal.
  card[6] = QStringLiteral("  paris ");
  card[18] = QStringLiteral("nILE\t");
  return card;
}

QStringList other_pack_card() {
  QStringList card;
  // 25 answers that never appear in any played list, so this card can have no hits.
  for (int i = 0; i < 25; ++i) card << QStringLiteral("Other %1").arg(i);
  return card;
}

// Searches every descendant for an exact caption match; a null window gives nullptr.
OrvaneButton* button_in(QWidget* window, const QString& text) {
  if (!window) return nullptr;
  for (auto* button : window->findChildren<OrvaneButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Runs pending deleteLater deletions now, so center() and the QPointers see a closed window gone.
void flush_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class VerificationCenterTest : public AppTest {
 protected:
  // The questions follow card 7's order, so question index i is card 7's square i.
  void SetUp() override {
    AppTest::SetUp();
    PackCards active;
    active.insert(QStringLiteral("7"), kCard7);
    active.insert(QStringLiteral("8"), card8());
    PackCards other;
    other.insert(QStringLiteral("7"), other_pack_card());
    other.insert(QStringLiteral("99"), other_pack_card());
    app().card_database.insert(kPack, active);
    app().card_database.insert(kOtherPack, other);
    app().current_quiz_name = kPack;
    for (const auto& answer : kCard7) app().questions.append({answer + "?", answer, {}, {}});
  }

  QWidget* center() { return app().bingo_menu_window.data(); }

  // The ASSERT returns only from this helper; the test itself carries on after a missing button.
  void press(QWidget* window, const QString& text) {
    OrvaneButton* button = button_in(window, text);
    ASSERT_NE(button, nullptr) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Types a card number into the open center and presses VERIFY CARD.
  void verify(const QString& typed) {
    // Cleared first so the typed text replaces the earlier entry, which the ASSERT below then
    // checks exactly.
    ASSERT_NE(app().ent_verify_menu, nullptr);
    app().ent_verify_menu->clear();
    // Plain keys go through the keyboard; tabs, wide spaces and a
    // 10,000-character paste are put in the way a paste would.
    static const QRegularExpression typable(QStringLiteral("^[0-9A-Za-z +.]{0,20}$"));
    if (typable.match(typed).hasMatch())
      QTest::keyClicks(app().ent_verify_menu, typed);
    else
      app().ent_verify_menu->setText(typed);
    ASSERT_EQ(app().ent_verify_menu->text(), typed);
    press(center(), QStringLiteral("VERIFY CARD"));
  }

  // Counts win.wav plays since the audio events were last cleared.
  int win_cues() const { return static_cast<int>(harness->audio->plays().count(QStringLiteral("win.wav"))); }
  // Every warning must be the "ID Not Recognized" box; the count tells how many there were.
  int warnings() const {
    int found = 0;
    for (const auto& call : harness->dialogs->of_kind(QStringLiteral("warning"))) {
      EXPECT_EQ(call.title, QStringLiteral("Error"));
      EXPECT_EQ(call.text, QStringLiteral("ID Not Recognized"));
      ++found;
    }
    return found;
  }

  // Runs the hit rule on the card the overlay shows and returns the indexes it marks. hit_context
  // takes a non-const app, hence the const_cast.
  QList<int> hit_squares_now() const {
    const QList<bool> hits = hit_squares(app().verification_items, hit_context(const_cast<TrivoraApp&>(app())));
    QList<int> squares;
    for (int i = 0; i < hits.size(); ++i)
      if (hits[i]) squares << i;
    return squares;
  }
  // A const overload for the const helpers; the using declaration keeps the fixture's non-const
  // app() visible.
  const TrivoraApp& app() const { return *harness->app; }
  using AppTest::app;
};

// Both ends are included: range(0, 4) is 0, 1, 2, 3, 4.
QList<int> range(int from, int to) {
  QList<int> out;
  for (int i = from; i <= to; ++i) out << i;
  return out;
}

struct CheckCase {
  const char* name;
  QStringList played;
  // Left empty, it becomes -1 below, meaning no current question.
  std::optional<int> current;  // position in the pack (= square of card 7)
  QString mode;
  QString typed;
  QString active_pack;
  bool found;
  // Compared only when found is true.
  QStringList shown;  // the card on the overlay when found
  QList<int> hits;
  bool win;
};

TEST_F(VerificationCenterTest, ChecksCardsByTheHitRuleAndThePattern) {
  const QStringList row1 = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  // The first 24 answers upper-cased, which leaves out Mars, square 24.
  const QStringList all_but_mars = [] {
    QStringList played;
    for (int i = 0; i < 24; ++i) played << kCard7[i].toUpper();
    return played;
  }();
  const QString long_entry(10000, QLatin1Char('7'));
  const QList<CheckCase> cases = {
      {"one row, single",
       row1 + QStringList{"CAIRO"},
       {},
       MODE_SINGLE,
       "7",
       kPack,
       true,
       kCard7,
       range(0, 4) + QList<int>{11},
       true},
      {"one row, double",
       row1 + QStringList{"CAIRO"},
       {},
       MODE_DOUBLE,
       "7",
       kPack,
       true,
       kCard7,
       range(0, 4) + QList<int>{11},
       false},
      {"one row, blackout",
       row1 + QStringList{"CAIRO"},
       {},
       MODE_BLACKOUT,
       "7",
       kPack,
       true,
       kCard7,
       range(0, 4) + QList<int>{11},
       false},
      {"diagonal",
       {"PARIS", "TOKYO", "HAMLET", "IRON", "MARS"},
       {},
       MODE_SINGLE,
       "7",
       kPack,
       true,
       kCard7,
       {0, 6, 12, 18, 24},
       true},
      {"crossing lines, double",
       row1 + QStringList{"EVEREST", "MERCURY", "VENUS", "OSLO"},
       {},
       MODE_DOUBLE,
       "7",
       kPack,
       true,
       kCard7,
       {0, 1, 2, 3, 4, 5, 10, 15, 20},
       true},
      {"24 of 25, blackout", all_but_mars, {}, MODE_BLACKOUT, "7", kPack, true, kCard7, range(0, 23), false},
      {"24 of 25, double", all_but_mars, {}, MODE_DOUBLE, "7", kPack, true, kCard7, range(0, 23), true},
      {"all 25, blackout",
       all_but_mars + QStringList{"MARS"},
       {},
       MODE_BLACKOUT,
       "7",
       kPack,
       true,
       kCard7,
       range(0, 24),
       true},
      {"current answer completes the row", row1.mid(0, 4), 4, MODE_SINGLE, "7", kPack, true, kCard7, range(0, 4), true},
      {"case, blanks and duplicates",
       {"PARIS", "HAMLET", "NILE", "MARS"},
       {},
       MODE_SINGLE,
       "8",
       kPack,
       true,
       card8(),
       {0, 4, 6, 12, 18, 24},
       true},
      {"number trimmed", row1, {}, MODE_SINGLE, " \t7\u3000 ", kPack, true, kCard7, range(0, 4), true},
      {"number in both packs shows the active one", {}, {}, MODE_SINGLE, "7", kPack, true, kCard7, {}, false},
      {"after stop show: no hits, no cue", {}, {}, MODE_SINGLE, "7", kPack, true, kCard7, {}, false},
      {"leading zero", row1, {}, MODE_SINGLE, "07", kPack, false, {}, {}, false},
      {"sign", row1, {}, MODE_SINGLE, "+7", kPack, false, {}, {}, false},
      {"decimal", row1, {}, MODE_SINGLE, "7.0", kPack, false, {}, {}, false},
      {"empty", row1, {}, MODE_SINGLE, "", kPack, false, {}, {}, false},
      {"spaces only", row1, {}, MODE_SINGLE, "   ", kPack, false, {}, {}, false},
      {"letters", row1, {}, MODE_SINGLE, "seven", kPack, false, {}, {}, false},
      {"inner space", row1, {}, MODE_SINGLE, "7 8", kPack, false, {}, {}, false},
      {"10,000 characters", row1, {}, MODE_SINGLE, long_entry, kPack, false, {}, {}, false},
      {"other pack's number", row1, {}, MODE_SINGLE, "99", kPack, false, {}, {}, false},
      {"no pack armed", row1, {}, MODE_SINGLE, "7", QString(), false, {}, {}, false},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every field the center reads is set for each case, and the old overlay is cleared, so no
    // case sees the card from the one before.
    app().current_quiz_name = c.active_pack;
    app().played_answers = QSet<QString>(c.played.begin(), c.played.end());
    app().current_q_index = c.current.value_or(-1);
    app().current_game_mode.set(c.mode);
    app().verification_active = false;
    app().verification_items.clear();
    harness->audio->events.clear();
    harness->dialogs->calls.clear();

    // Each case opens the center again, which replaces the window from the previous case.
    app().open_bingo_menu();
    verify(c.typed);

    EXPECT_EQ(app().verification_active, c.found);
    // A miss gives exactly one warning, and a hit gives none.
    EXPECT_EQ(warnings(), c.found ? 0 : 1);
    if (c.found) {
      EXPECT_EQ(app().verification_cid, trim_text(c.typed));
      EXPECT_EQ(app().verification_items, c.shown);
      EXPECT_EQ(hit_squares_now(), c.hits);
    }
    EXPECT_EQ(win_cues(), c.win ? 1 : 0);
    // Whatever the outcome, the center stays open and the clock paused.
    EXPECT_NE(center(), nullptr);
    EXPECT_TRUE(app().is_paused);
  }
}

// Verifying the same winning card twice sounds the cue twice. A miss afterwards only warns and
// leaves card 7 on the overlay.
TEST_F(VerificationCenterTest, WinCueSoundsOnEveryVerifyAndAMissKeepsTheEarlierCard) {
  app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  app().open_bingo_menu();
  verify("7");
  verify("7");
  EXPECT_EQ(win_cues(), 2);

  verify("42");
  EXPECT_EQ(warnings(), 1);
  EXPECT_TRUE(app().verification_active);
  EXPECT_EQ(app().verification_cid, QStringLiteral("7"));
  EXPECT_EQ(app().verification_items, kCard7);
  EXPECT_EQ(win_cues(), 2);
}

TEST_F(VerificationCenterTest, MutedCuesStaySilentOnAWin) {
  app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  // Muting only silences the cue; the card is still verified.
  app().sounds_muted.set(true);
  app().open_bingo_menu();
  verify("7");
  EXPECT_TRUE(app().verification_active);
  EXPECT_EQ(win_cues(), 0);
}

// A registry entry of the wrong length can only come from a hand-edited
// file: the overlay still gets exactly 25 squares and the card never wins.
TEST_F(VerificationCenterTest, HandEditedCardOfTheWrongLengthNeverWinsNorBreaksTheOverlay) {
  // Card 5 has 5 answers, card 6 has 27 and card 9 has none. With every card 7 answer played in
  // single mode, any of them would win if its squares counted.
  PackCards cards = app().card_database.value(kPack);
  cards.insert(QStringLiteral("5"), kCard7.mid(0, 5));
  cards.insert(QStringLiteral("6"), kCard7 + QStringList{"Extra", "More"});
  cards.insert(QStringLiteral("9"), {});
  app().card_database.insert(kPack, cards);
  for (const auto& answer : kCard7) app().played_answers.insert(answer.toUpper());
  app().current_game_mode.set(MODE_SINGLE);
  app().open_bingo_menu();

  for (const char* id : {"5", "6", "9"}) {
    SCOPED_TRACE(id);
    verify(QString::fromLatin1(id));
    EXPECT_TRUE(app().verification_active);
    EXPECT_EQ(app().verification_items.size(), 25);
    EXPECT_EQ(win_cues(), 0);
  }
  // After the empty card 9, the overlay holds 25 empty squares.
  EXPECT_EQ(app().verification_items, QStringList(25, QString()));
  verify("6");
  // Card 6 keeps only its first 25 answers, which are card 7's.
  EXPECT_EQ(app().verification_items, kCard7);
}

TEST_F(VerificationCenterTest, TheWindowAsTheHostSeesIt) {
  app().root->show();
  app().open_bingo_menu();
  QWidget* window = center();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("VERIFICATION CENTER"));
  EXPECT_EQ(window->size(), QSize(600, 550));
  EXPECT_EQ(window->parentWidget(), app().root);
  EXPECT_TRUE(window->windowFlags() & Qt::Window);
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(ORVANE_NAVY));
  // The window's first pixels are painted navy, not just set in its palette.
  EXPECT_EQ(window->grab().toImage().pixelColor(5, 5), QColor(ORVANE_NAVY));

  auto* label = window->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("ENTER CARD ID"));
  EXPECT_EQ(app().ent_verify_menu->parentWidget(), window);
  EXPECT_TRUE(app().ent_verify_menu->text().isEmpty());
  EXPECT_EQ(app().ent_verify_menu->font().pointSize(), 42);
  EXPECT_EQ(app().ent_verify_menu->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(window->focusWidget(), app().ent_verify_menu.data());
  auto* group = window->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QStringLiteral("ADVANCE PATTERN"));

  struct Expected {
    const char* text;
    const char* bg;
    const char* fg;
    bool in_group;
  };
  const Expected buttons[] = {{"VERIFY CARD", ORVANE_YELLOW, "black", false},
                              {"SINGLE BINGO", ORVANE_CYAN, "black", true},
                              {"DOUBLE BINGO", ORVANE_CYAN, "black", true},
                              {"BLACKOUT", ORVANE_PINK, "black", true},
                              {"RESUME SHOW", "#475569", "white", false}};
  // The buttons must each start below the one before, beginning with the entry field.
  int previous_bottom = app().ent_verify_menu->geometry().bottom();
  for (const auto& expected : buttons) {
    SCOPED_TRACE(expected.text);
    OrvaneButton* button = button_in(window, QString::fromLatin1(expected.text));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->normal_bg, QString::fromLatin1(expected.bg));
    EXPECT_EQ(button->text_colour_name(), QString::fromLatin1(expected.fg));
    EXPECT_EQ(button->parentWidget() == group, expected.in_group);
    // One under the other, in order.
    const QRect in_window(button->mapTo(window, QPoint(0, 0)), button->size());
    EXPECT_GT(in_window.top(), previous_bottom);
    previous_bottom = in_window.bottom();
    // The buttons outside the group start 80 from the left and are 440 wide, leaving 80 on each
    // side of the 600-wide window.
    if (!expected.in_group) EXPECT_EQ(in_window.left(), 80);
    if (!expected.in_group) EXPECT_EQ(in_window.width(), 600 - 160);
  }
  // VERIFY CARD has twice the inner vertical spacing of the others.
  EXPECT_EQ(button_in(window, "VERIFY CARD")->height() - button_in(window, "RESUME SHOW")->height(), 20);
  EXPECT_EQ(group->geometry().left(), 50);
  EXPECT_EQ(group->geometry().width(), 500);
}

// Finds the label named "verdict"; a null window gives nullptr.
QLabel* verdict_in(QWidget* window) { return window ? window->findChild<QLabel*>(QStringLiteral("verdict")) : nullptr; }

// The whole check without the mouse, as a host on a keyboard or clicker does
// it: B, the card number, Enter, read the verdict, Escape.
TEST_F(VerificationCenterTest, BDigitsEnterAndEscapeCheckACardAndResumeTheShow) {
  const QStringList row1 = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  const QStringList row1_column1 = row1 + QStringList{"EVEREST", "MERCURY", "VENUS", "OSLO"};
  QStringList all;
  for (const auto& answer : kCard7) all << answer.toUpper();
  const struct {
    const char* name;
    QStringList played;
    QString mode;
    const char* typed;
    QString verdict;
    bool win;
  } cases[] = {
      {"single, a row", row1, MODE_SINGLE, "7", "BINGO! SINGLE BINGO\nCard 7: 1 line complete", true},
      {"single, four of a row", row1.mid(0, 4), MODE_SINGLE, "7", "NOT YET\nCard 7: 4 of 5 in its best line", false},
      {"double, crossing lines", row1_column1, MODE_DOUBLE, "7", "BINGO! DOUBLE BINGO\nCard 7: 2 lines complete", true},
      {"double, one row", row1, MODE_DOUBLE, "7", "NOT YET\nCard 7: 1 of 2 lines, next best line 1 of 5", false},
      {"blackout, every square", all, MODE_BLACKOUT, "7", "BINGO! BLACKOUT BINGO\nCard 7: all 25 squares", true},
      {"blackout, all but one", all.mid(0, 24), MODE_BLACKOUT, "7", "NOT YET\nCard 7: 24 of 25 squares", false},
      {"card 8, duplicates",
       {"PARIS", "HAMLET", "NILE", "MARS"},
       MODE_SINGLE,
       "8",
       "BINGO! SINGLE BINGO\nCard 8: 1 line complete",
       true},
  };
  // The console must be the active window so that B reaches its focus widget.
  app().root->show();
  app().root->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == app().root; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().played_answers = QSet<QString>(c.played.begin(), c.played.end());
    app().current_game_mode.set(c.mode);
    harness->audio->events.clear();

    // B on the console opens the center, which must take activation and put the keyboard in the
    // entry field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    ASSERT_NE(center(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == center(); }));
    ASSERT_EQ(QApplication::focusWidget(), app().ent_verify_menu.data());
    QLabel* verdict = verdict_in(center());
    ASSERT_NE(verdict, nullptr);
    EXPECT_TRUE(verdict->text().isEmpty());

    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(app().verification_active);
    EXPECT_EQ(app().verification_cid, QString::fromLatin1(c.typed));
    EXPECT_EQ(verdict->text(), c.verdict);
    EXPECT_EQ(verdict->palette().color(QPalette::WindowText), QColor(c.win ? "#22c55e" : ORVANE_RED));
    EXPECT_EQ(win_cues(), c.win ? 1 : 0);
    // The keypad's Enter verifies too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    // The second Enter verifies again, so a winning card cues a second time.
    EXPECT_EQ(win_cues(), c.win ? 2 : 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape closes the center; the flush lets the deleted window show as null.
    flush_deferred_deletes();
    EXPECT_EQ(center(), nullptr);
    EXPECT_FALSE(app().is_paused);
    EXPECT_FALSE(app().verification_active);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == app().root; }));
  }
}

// A muted host still reads the verdict, and a number not found leaves the
// verdict of the card the TV still shows.
TEST_F(VerificationCenterTest, TheVerdictIsShownWithTheCuesMutedAndStaysWithTheCardOnTheTv) {
  app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  app().sounds_muted.set(true);
  app().open_bingo_menu();
  verify("7");
  EXPECT_EQ(win_cues(), 0);
  QLabel* verdict = verdict_in(center());
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->text(), QStringLiteral("BINGO! SINGLE BINGO\nCard 7: 1 line complete"));
  verify("42");
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(app().verification_cid, QStringLiteral("7"));
  EXPECT_EQ(verdict->text(), QStringLiteral("BINGO! SINGLE BINGO\nCard 7: 1 line complete"));
}

// Tab goes from the card number through VERIFY CARD and the other buttons
// in reading order and round again; Space or Enter presses the button that
// holds the keyboard.
TEST_F(VerificationCenterTest, TabGoesThroughTheCenterInReadingOrder) {
  app().root->show();
  app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
  app().open_bingo_menu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == center(); }));
  // A 7 is typed first, so that pressing Space on VERIFY CARD verifies card 7, which wins with the
  // first row played.
  QTest::keyClicks(app().ent_verify_menu, QStringLiteral("7"));
  const QStringList order = {"VERIFY CARD", "SINGLE BINGO", "DOUBLE BINGO", "BLACKOUT", "RESUME SHOW"};
  for (const QString& caption : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button_in(center(), caption)) << caption.toStdString();
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), app().ent_verify_menu.data());
  // From the entry, five back-tabs pass RESUME SHOW, BLACKOUT, DOUBLE BINGO and SINGLE BINGO and
  // land on VERIFY CARD.
  for (int i = 0; i < order.size(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), button_in(center(), "VERIFY CARD"));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(app().verification_active);
  EXPECT_EQ(win_cues(), 1);
  EXPECT_NE(center(), nullptr);

  // Two tabs from VERIFY CARD pass SINGLE BINGO and land on DOUBLE BINGO.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), button_in(center(), "DOUBLE BINGO"));
  // Return on the focused pattern button chooses double, closes the center and resumes the show.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  flush_deferred_deletes();
  EXPECT_EQ(center(), nullptr);
  EXPECT_EQ(app().current_game_mode.get(), MODE_DOUBLE);
  EXPECT_FALSE(app().is_paused);
}

// Opening again deletes the old window and gives a new, empty entry field. The pause and the
// overlay stay, and only one field named ent_verify_menu is left under the console.
TEST_F(VerificationCenterTest, SecondOpenReplacesTheWindowAndKeepsPauseAndOverlay) {
  app().open_bingo_menu();
  verify("7");
  QPointer<QWidget> first = center();
  app().open_bingo_menu();
  flush_deferred_deletes();
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(center(), nullptr);
  EXPECT_TRUE(app().ent_verify_menu->text().isEmpty());
  EXPECT_EQ(app().ent_verify_menu->window(), center());
  EXPECT_TRUE(app().is_paused);
  EXPECT_TRUE(app().verification_active);
  EXPECT_EQ(app().root->findChildren<QLineEdit*>(QStringLiteral("ent_verify_menu")).size(), 1);
}

// Every way out of the center: the pattern (if any) is taken, the overlay
// goes, the clock runs on and the window is destroyed, its pressed button's
// release finding nothing to do.
TEST_F(VerificationCenterTest, EveryWayOutResumesAndClosesTheCenter) {
  struct Exit {
    const char* name;
    const char* button;  // nullptr: the window's close control
    QString mode_after;
  };
  const Exit exits[] = {{"resume", "RESUME SHOW", MODE_DOUBLE},
                        {"single", "SINGLE BINGO", MODE_SINGLE},
                        {"double", "DOUBLE BINGO", MODE_DOUBLE},
                        {"blackout", "BLACKOUT", MODE_BLACKOUT},
                        {"close control", nullptr, MODE_DOUBLE}};
  app().root->show();
  for (const auto& exit : exits) {
    SCOPED_TRACE(exit.name);
    // Double is set before each exit, so resume and the close control must leave it unchanged.
    app().current_game_mode.set(MODE_DOUBLE);
    app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART", "NILE"};
    app().open_bingo_menu();
    verify("7");
    // Cleared after the verify, so the final check counts only cues caused by the exit.
    harness->audio->events.clear();
    QPointer<QWidget> window = center();

    if (exit.button) {
      QPointer<OrvaneButton> button = button_in(window, QString::fromLatin1(exit.button));
      ASSERT_FALSE(button.isNull());
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      // close() returns true only when the close is accepted.
      ASSERT_TRUE(window->close());
    }
    // The app drops its pointer at once, before the deferred deletion runs.
    EXPECT_EQ(app().bingo_menu_window, nullptr);
    EXPECT_FALSE(window->isVisible());
    flush_deferred_deletes();
    // Processing events lets activation return to the console.
    QCoreApplication::processEvents();

    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(app().is_paused);
    EXPECT_FALSE(app().verification_active);
    EXPECT_EQ(app().current_game_mode.get(), exit.mode_after);
    EXPECT_EQ(QApplication::activeWindow(), app().root);
    // A pattern switch does not judge the card again.
    EXPECT_EQ(win_cues(), 0);
  }
}

// The console and the center together, as the host uses them: the clock
// stands still exactly while the center is open, the overlay reaches the
// guest view at its next redraw, and a pattern chosen in the center shows
// on the console.
TEST_F(VerificationCenterTest, ConsoleCenterClockAndGuestViewTogether) {
  app().root->show();
  app().open_tv();
  auto* guest = qobject_cast<GuestCanvas*>(app().tv_canvas.data());
  ASSERT_NE(guest, nullptr);
  // Gives the overlay heading item in the guest view's display list, or null when none is drawn.
  const auto overlay_shown = [guest] { return find_role(guest->display_list(), "overlay_heading"); };

  app().played_answers = {"PARIS", "JUPITER", "OXYGEN", "MOZART"};
  // Four answers played plus the current question (square 4) complete the first row.
  app().current_q_index = 4;  // Nile, the current question, completes the row
  app().game_state = STATE_QUESTION;
  app().current_countdown = app().max_countdown = 12.0;
  // One step in question state takes 0.1 off the countdown: 12.0 becomes 11.9.
  app().heartbeat_step();
  EXPECT_DOUBLE_EQ(app().current_countdown, 11.9);

  press(app().root, QStringLiteral("BINGO / PAUSE"));
  ASSERT_NE(center(), nullptr);
  EXPECT_TRUE(app().is_paused);
  // Five steps while paused leave the countdown at 11.9.
  for (int i = 0; i < 5; ++i) app().heartbeat_step();
  EXPECT_DOUBLE_EQ(app().current_countdown, 11.9);

  verify("7");
  EXPECT_EQ(win_cues(), 1);
  EXPECT_EQ(overlay_shown(), nullptr);  // not before the redraw
  app().update_tv_loop();
  const DisplayItem* heading = overlay_shown();
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text, QStringLiteral("VERIFYING CARD #7"));
  int cells = 0;
  QColor first_row_fill;
  // The 25 cells come in order: the first five (the row of hits) share one fill, and each other
  // cell has a different one.
  for (const auto& item : guest->display_list()) {
    if (item.role != QStringLiteral("cell")) continue;
    if (cells == 0) first_row_fill = item.fill;
    if (cells < 5) EXPECT_EQ(item.fill, first_row_fill);   // the row of hits alike
    if (cells >= 5) EXPECT_NE(item.fill, first_row_fill);  // and no other square
    ++cells;
  }
  EXPECT_EQ(cells, 25);

  press(center(), QStringLiteral("BLACKOUT"));
  flush_deferred_deletes();
  EXPECT_EQ(center(), nullptr);
  EXPECT_FALSE(app().is_paused);
  EXPECT_EQ(app().current_game_mode.get(), MODE_BLACKOUT);
  // Only the chosen pattern's console button turns pink; the rest stay cyan.
  for (const auto& word : app().mode_buttons.keys()) {
    SCOPED_TRACE(word.toStdString());
    const bool chosen = word == QStringLiteral("BLACKOUT");
    EXPECT_EQ(app().mode_buttons.value(word)->normal_bg, QString::fromLatin1(chosen ? ORVANE_PINK : ORVANE_CYAN));
  }
  app().update_tv_loop();
  EXPECT_EQ(overlay_shown(), nullptr);
  // Running again, one step takes the countdown from 11.9 to 11.8.
  app().heartbeat_step();
  EXPECT_DOUBLE_EQ(app().current_countdown, 11.8);
  EXPECT_EQ(win_cues(), 1);
}

}  // namespace
}  // namespace trivora
