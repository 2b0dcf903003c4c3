/*
 * Checks the operator console the app fixture builds. Window geometry, colours, fonts and layout
 * are compared against tables. Real Qt events (clicks, keystrokes, enter and leave, wheel turns)
 * are sent to its widgets to check the app state they change and the state that flows back to
 * them. ConsoleTest shows the window and processes events in SetUp, so every geometry check sees
 * laid-out widgets. Its helpers find buttons by caption, other children by objectName and open
 * manuals by title. ConsoleWheelTest shrinks the window until the console scrolls, and measures
 * each wheel event as a change in the main scrollbar's value from a fixed starting point.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QWheelEvent>

#include "app/folders.h"
#include "support/app_fixture.h"
#include "ui/console_parts.h"
#include "ui/manual_text.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"

namespace trivora::testing {
namespace {

// Reads the palette colour for the widget's own background role as a lower-case #rrggbb name, so
// it reports what palette-based painting uses for that widget.
QString bg_of(const QWidget* w) { return w->palette().color(w->backgroundRole()).name(); }
// Always reads WindowText, whatever the widget's foreground role is; every caption colour check
// below compares against that one role.
QString fg_of(const QWidget* w) { return w->palette().color(QPalette::WindowText).name(); }

class ConsoleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    harness->window->show();
    // Lets the show and the layout work it queues be handled, so the sizes and positions read in
    // the tests are the laid-out ones rather than those of a widget not yet laid out.
    QCoreApplication::processEvents();
  }

  // Buttons are QLabel subclasses, so every QLabel child is scanned and the first OrvaneButton
  // whose caption equals the text wins; when none matches it records a non-fatal failure and
  // returns nullptr, so the test carries on already marked failed.
  OrvaneButton* button(const QString& caption) {
    for (QLabel* label : harness->window->findChildren<QLabel*>())
      if (auto* b = dynamic_cast<OrvaneButton*>(label); b && b->text() == caption) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
  }
  template <typename T>
  T* named(const QString& name) {
    T* found = harness->window->findChild<T*>(name);
    // EXPECT rather than ASSERT: a missing name is reported, but the null pointer is still handed
    // back to the caller.
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The four phase entries carry their label text as objectName; the fixed order question, hint 1,
  // hint 2, reveal is what the QStringList literals in the pace test compare against.
  QStringList phase_texts() {
    QStringList texts;
    for (const char* name : {"Q-Reveal Step:", "Hint 1 delay:", "Hint 2 delay:", "Reveal phase:"})
      texts << named<QLineEdit>(name)->text();
    return texts;
  }
  // Only visible top-level windows titled Manual count, so a closed, hidden manual drops out even
  // before it is deleted.
  QList<QWidget*> manual_windows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == QStringLiteral("Manual") && w->isVisible()) found << w;
    return found;
  }
};

TEST_F(ConsoleTest, MainWindowIdentityAndSize) {
  QMainWindow& window = *harness->window;
  EXPECT_EQ(window.windowTitle(), "Trivora Bingo");
  // The console opens at a fixed 1824 by 918 at (10, 10); the width and wheel tests resize away
  // from this.
  EXPECT_EQ(window.size(), QSize(1824, 918));
  EXPECT_EQ(window.pos(), QPoint(10, 10));
  EXPECT_EQ(window.palette().color(QPalette::Window).name(), "#0f172a");
  EXPECT_EQ(app().main_canvas->parentWidget(), &window);
  EXPECT_EQ(bg_of(app().main_canvas->viewport()), "#0f172a");
  EXPECT_EQ(app().main_canvas->frameShape(), QFrame::NoFrame);
  // The scrolled frame tracks the viewport's width, so the console fills the window across and
  // only scrolls up and down.
  EXPECT_EQ(app().scrollable_frame->width(), app().main_canvas->viewport()->width());
  // A console shorter than the window keeps its natural height and does not scroll.
  const int natural = app().scrollable_frame->sizeHint().height();
  // Checked only when the console fits at this size; if its natural height is larger than the
  // viewport, these two checks are skipped and scrolling is left to ConsoleWheelTest.
  if (natural <= app().main_canvas->viewport()->height()) {
    EXPECT_EQ(app().scrollable_frame->height(), natural);
    EXPECT_EQ(app().main_scrollbar->maximum(), 0);
  }
  // The vertical bar stays visible even when its maximum is 0, so the viewport width the frame is
  // matched to does not depend on whether the console currently scrolls.
  EXPECT_EQ(app().main_canvas->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(ConsoleTest, LabelsFramesAndEntriesFollowTheirTables) {
  const struct {
    const char* text;
    const char* family;
    int points;
    bool bold;
    bool italic;
    const char* fg;
  } labels[] = {
      {"Trivora Bingo", "Helvetica", 24, true, true, "#ec4899"},
      {"TOTAL ROUND PACE (s):", "Arial", 8, true, false, "#facc15"},
      {"AUTO-NEXT DELAY (s):", "Arial", 8, true, false, "#ec4899"},
      {"Q-Reveal Step:", "Arial", 8, false, false, "#ffffff"},
      {"Reveal phase:", "Arial", 8, false, false, "#ffffff"},
      {"LIBRARY", "Arial", 10, true, false, "#ffffff"},
  };
  for (const auto& c : labels) {
    SCOPED_TRACE(c.text);
    QLabel* found = nullptr;
    // The loop does not stop at a match, so with duplicate texts the last label in findChildren
    // order is the one checked.
    for (QLabel* label : harness->window->findChildren<QLabel*>())
      if (label->text() == c.text) found = label;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->font().family(), c.family);
    EXPECT_EQ(found->font().pointSize(), c.points);
    EXPECT_EQ(found->font().bold(), c.bold);
    EXPECT_EQ(found->font().italic(), c.italic);
    EXPECT_EQ(fg_of(found), c.fg);
    // Labels carry the same navy Window colour the main window's palette holds, so they blend into
    // the console background.
    EXPECT_EQ(found->palette().color(QPalette::Window).name(), "#0f172a");
  }

  const struct {
    const char* title;
    const char* colour;
  } frames[] = {{"PRODUCTION SETTINGS", "#06b6d4"},
                {"GAME PATTERN", "#ec4899"},
                {"PHONES", "#06b6d4"},
                {"PROMPTER", "#06b6d4"},
                {"PRODUCTION LOG", "#facc15"}};
  const auto boxes = harness->window->findChildren<QGroupBox*>();
  // Boxes are compared by position, so findChildren must return them in the table's order; a
  // missing or extra box fails here before any indexing.
  ASSERT_EQ(boxes.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(frames[i].title);
    EXPECT_EQ(boxes[i]->title(), frames[i].title);
    EXPECT_EQ(fg_of(boxes[i]), frames[i].colour);
    EXPECT_EQ(bg_of(boxes[i]), "#0f172a");
    EXPECT_EQ(boxes[i]->font().pointSize(), 10);
    EXPECT_TRUE(boxes[i]->font().bold());
  }

  for (const char* name :
       {"total_pace", "auto_delay", "Q-Reveal Step:", "Hint 1 delay:", "Hint 2 delay:", "Reveal phase:"}) {
    SCOPED_TRACE(name);
    auto* entry = named<QLineEdit>(name);
    // The two timing entries are the ones whose names start with total or auto. Only they have a
    // frame and an explicit Arial 12; the four phase entries are frameless and keep the
    // application's default point size.
    const bool timing = QByteArray(name).startsWith("total") || QByteArray(name).startsWith("auto");
    EXPECT_EQ(entry->palette().color(QPalette::Base).name(), "#1e293b");
    EXPECT_EQ(entry->palette().color(QPalette::Text).name(), "#ffffff");
    // Masked with AlignHCenter, so vertical alignment flags set alongside it do not affect the
    // check.
    EXPECT_EQ(entry->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(entry->hasFrame(), timing);
    EXPECT_FALSE(entry->font().bold());
    if (timing) {
      EXPECT_EQ(entry->font().family(), "Arial");
      EXPECT_EQ(entry->font().pointSize(), 12);
    } else {
      EXPECT_EQ(entry->font().pointSize(), QApplication::font().pointSize());
    }
  }
}

TEST_F(ConsoleTest, SharedWidgetsStartWithTheirTextsFontsAndColours) {
  const struct {
    QWidget* widget;
    const char* text;
    int points;
    bool bold;
    const char* fg;
    const char* bg;
  } cases[] = {
      {app().lbl_countdown_main, "00:00.0", 70, true, "#facc15", "#1e293b"},
      {app().display_box, "SELECT A GAME PACK", 20, true, "#ffffff", "#0f172a"},
      {app().host_log, nullptr, 11, true, nullptr, "#1e293b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString() + c.widget->metaObject()->className());
    // Only rows with a text are labels. host_log's row has a null text and a null foreground, so
    // the static_cast and those two checks are skipped for it.
    if (c.text) EXPECT_EQ(static_cast<QLabel*>(c.widget)->text(), c.text);
    EXPECT_EQ(c.widget->font().family(), "Arial");
    EXPECT_EQ(c.widget->font().pointSize(), c.points);
    EXPECT_EQ(c.widget->font().bold(), c.bold);
    if (c.fg) EXPECT_EQ(fg_of(c.widget), c.fg);
    EXPECT_EQ(bg_of(c.widget), c.bg);
    // None of these widgets has a style sheet, so the palette that bg_of and fg_of read is what
    // decides their colours.
    EXPECT_TRUE(c.widget->styleSheet().isEmpty());
  }
  EXPECT_EQ(app().host_log->palette().color(QPalette::Text).name(), "#ffffff");
  EXPECT_EQ(app().host_log->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(app().display_box->wordWrap());
  EXPECT_EQ(app().display_box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

  EXPECT_FALSE(app().quiz_selector->isEditable());
  EXPECT_EQ(app().quiz_selector->font().pointSize(), 12);
  // The pack selector starts empty; the pack tests add items to it by hand before emitting
  // activated.
  EXPECT_EQ(app().quiz_selector->count(), 0);
  EXPECT_EQ(app().tree->columnCount(), 1);
  EXPECT_EQ(app().tree->headerItem()->text(0), "Active Pack Contents");
  EXPECT_FALSE(app().tree->rootIsDecorated());
  // The map's keys must come back in exactly this order, which fixes the pattern buttons'
  // sequence.
  EXPECT_EQ(app().mode_buttons.keys(), QStringList({"SINGLE", "DOUBLE", "BLACKOUT"}));
}

TEST_F(ConsoleTest, PromptLinesWrapAtSixHundredPixels) {
  app().display_box->setText(QStringLiteral("WHICH PLANET HAS THE MOST MOONS IN THE SOLAR SYSTEM AS OF TODAY?"));
  QCoreApplication::processEvents();
  // The static_cast relies on display_box being a WrapLabel.
  const auto* label = static_cast<WrapLabel*>(app().display_box);
  ASSERT_GT(label->width(), 600);
  // Text is kept to a 600-pixel column, and an odd spare pixel goes to the column: a width of 1001
  // leaves 401 spare and a 601 column, while 1000 gives exactly 600.
  EXPECT_EQ(label->contentsRect().width(), 600 + (label->width() - 600) % 2);
  // At least two line heights tall, so the long question wraps onto a second line instead of being
  // cut off.
  EXPECT_GT(label->sizeHint().height(), 2 * label->fontMetrics().height() - 1);
}

TEST_F(ConsoleTest, ButtonsFollowTheirTable) {
  const struct {
    const char* caption;
    const char* bg;
    const char* fg;
    int points;
    int pady;
  } cases[] = {
      {"SINGLE", ORVANE_CYAN, "#000000", 9, 10},
      {"DOUBLE", ORVANE_CYAN, "#000000", 9, 10},
      {"BLACKOUT", ORVANE_CYAN, "#000000", 9, 10},
      {"LOAD PACK", ORVANE_PURPLE, "#ffffff", 11, 10},
      {"DELETE", ORVANE_RED, "#ffffff", 11, 10},
      {"MASTER RESET", "#7f1d1d", "#ffffff", 11, 10},
      {"PRINT BINGO CARDS", ORVANE_PINK, "#000000", 12, 12},
      {"OPEN TV SCREEN", ORVANE_CYAN, "#000000", 12, 12},
      {"TRIGGER NEXT ZORP", ORVANE_PURPLE, "#ffffff", 26, 20},
      {"CLUE 1", ORVANE_CYAN, "#000000", 11, 10},
      {"CLUE 2", ORVANE_CYAN, "#000000", 11, 10},
      {"REVEAL", ORVANE_PINK, "#000000", 11, 10},
      {"BINGO / PAUSE", ORVANE_YELLOW, "#000000", 14, 25},
      {"STOP SHOW", ORVANE_RED, "#ffffff", 11, 10},
      {"INTERMISSION", ORVANE_PINK, "#000000", 11, 10},
      {"MANUAL", "#64748b", "#ffffff", 11, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    OrvaneButton* b = button(c.caption);
    ASSERT_NE(b, nullptr);
    // normal_bg is the resting colour passed at construction, not the shown colour that hover
    // brightens; palette constants are compared as their strings.
    EXPECT_EQ(b->normal_bg, c.bg);
    EXPECT_EQ(fg_of(b), c.fg);
    EXPECT_EQ(b->font().family(), "Arial");
    EXPECT_EQ(b->font().pointSize(), c.points);
    EXPECT_TRUE(b->font().bold());
    // pady is the vertical padding, which feeds the size hint as OrvaneButtonLayout shows.
    EXPECT_EQ(b->pady(), c.pady);
  }
  // Rows: natural width plus an equal part of the spare.
  const int single_extra = button("SINGLE")->width() - button("SINGLE")->sizeHint().width();
  const int blackout_extra = button("BLACKOUT")->width() - button("BLACKOUT")->sizeHint().width();
  // Within one pixel, because an odd spare cannot be split exactly between the buttons of a row.
  EXPECT_LE(std::abs(single_extra - blackout_extra), 1);
  EXPECT_EQ(button("PRINT BINGO CARDS")->width(), button("OPEN TV SCREEN")->width());
  // The tools column is as wide as its widest button plus 15 each side.
  auto* tools = named<QWidget>("tools_column");
  EXPECT_EQ(tools->width(), button("BINGO / PAUSE")->sizeHint().width() + 30);
  // MANUAL is stretched to the column's inner width rather than kept at its own natural width.
  EXPECT_EQ(button("MANUAL")->width(), tools->width() - 30);
}

TEST_F(ConsoleTest, ExtraWidthGoesOneQuarterLeftThreeQuartersRight) {
  auto* left = named<QWidget>("left_column");
  auto* right = named<QWidget>("right_column");
  // Resizes at a fixed height of 918 and processes events, so the layout has redistributed before
  // the widths are read.
  auto widths = [&](int window_width) {
    harness->window->resize(window_width, 918);
    QCoreApplication::processEvents();
    return std::pair(left->width(), right->width());
  };
  const auto [l1, r1] = widths(2000);
  const auto [l2, r2] = widths(2800);
  // The window is 800 pixels wider, so the left column gains 200 and the right 600, each within a
  // pixel of rounding.
  EXPECT_NEAR(l2 - l1, 200, 1);
  EXPECT_NEAR(r2 - r1, 600, 1);
  // And from the natural widths themselves.
  const int spare = (l1 + r1) - left->sizeHint().width() - right->sizeHint().width();
  EXPECT_NEAR(l1 - left->sizeHint().width(), spare / 4.0, 1);
}

TEST_F(ConsoleTest, PatternButtonsHighlightByPrefix) {
  for (const QString& word : app().mode_buttons.keys()) {
    EXPECT_EQ(bg_of(app().mode_buttons.value(word)), "#06b6d4");
    EXPECT_EQ(fg_of(app().mode_buttons.value(word)), "#000000");
  }
  // The console starts in single-bingo mode while every button is still cyan, so the starting mode
  // is not shown lit.
  EXPECT_EQ(app().current_game_mode.get(), "SINGLE BINGO");

  const struct {
    const char* mode;
    const char* pink;  // the word expected highlighted, or nullptr
  } cases[] = {{"DOUBLE BINGO", "DOUBLE"},
               {"BLACKOUT BINGO", "BLACKOUT"},
               {"SINGLE", "SINGLE"},
               {"TRIPLE BINGO", nullptr},
               {"", nullptr},
               {"double bingo", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    app().set_mode(c.mode);
    // set_mode stores whatever text it is given, even when no button matches it.
    EXPECT_EQ(app().current_game_mode.get(), c.mode);
    for (const QString& word : app().mode_buttons.keys()) {
      // A button lights only when its word is the expected one. The rows show the match is
      // case-sensitive, that the bare word SINGLE still lights SINGLE, and that an empty or
      // unknown mode lights nothing.
      const bool lit = c.pink && word == c.pink;
      EXPECT_EQ(bg_of(app().mode_buttons.value(word)), lit ? "#ec4899" : "#06b6d4") << word.toStdString();
      EXPECT_EQ(fg_of(app().mode_buttons.value(word)), lit ? "#ffffff" : "#000000") << word.toStdString();
    }
  }

  QTest::mouseClick(button("DOUBLE"), Qt::LeftButton);
  EXPECT_EQ(app().current_game_mode.get(), "DOUBLE BINGO");
  EXPECT_EQ(bg_of(button("DOUBLE")), "#ec4899");
  // The highlight survives the pointer passing over it.
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QCoreApplication::sendEvent(button("DOUBLE"), &enter);
  // The pink highlight is now the resting colour, so entering shows pink brightened by 15 per
  // channel (#ec4899 to #fb57a8) rather than brightened cyan.
  EXPECT_EQ(bg_of(button("DOUBLE")), "#fb57a8");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button("DOUBLE"), &leave);
  EXPECT_EQ(bg_of(button("DOUBLE")), "#ec4899");
}

TEST_F(ConsoleTest, TotalPaceKeystrokesResplitThePhases) {
  auto* pace = named<QLineEdit>("total_pace");
  EXPECT_EQ(pace->text(), "40");
  EXPECT_EQ(named<QLineEdit>("auto_delay")->text(), "3");
  // The default 40 seconds splits into 16, 10, 8 and 6, which sum back to 40.
  EXPECT_EQ(phase_texts(), QStringList({"16", "10", "8", "6"}));

  pace->setFocus();
  pace->selectAll();
  QTest::keyClick(pace, Qt::Key_Backspace);
  EXPECT_EQ(app().total_timer_input.text(), "");
  // An emptied total leaves the phases as they were instead of splitting zero.
  EXPECT_EQ(phase_texts(), QStringList({"16", "10", "8", "6"}));
  QTest::keyClicks(pace, "4");
  EXPECT_EQ(phase_texts(), QStringList({"1", "1", "0", "0"}));
  QTest::keyClicks(pace, "5");
  // Typing 5 after 4 makes the total 45. The expected splits fit 40, 25, 20 and 15 percent with
  // fractions dropped: 4 gives 1.6, 1, 0.8 and 0.6, hence 1, 1, 0, 0, and 45 gives 18, 11.25, 9
  // and 6.75, hence 18, 11, 9, 6.
  EXPECT_EQ(phase_texts(), QStringList({"18", "11", "9", "6"}));
  EXPECT_EQ(app().t_question.read(), 18);
  // Each keystroke saves at once: the settings file already holds the new total beside the
  // unchanged auto interval, in this exact JSON text.
  EXPECT_EQ(read_file(SETTINGS_FILE), "{\"total_timer\": 45, \"auto_interval\": 3}");

  // A phase entry the host types into is the value; one the program sets shows.
  auto* reveal = named<QLineEdit>("Reveal phase:");
  reveal->selectAll();
  QTest::keyClicks(reveal, "12");
  // The binding runs both ways: host keystrokes set the bound value, and setting the value in code
  // rewrites the entry's text.
  EXPECT_EQ(app().t_reveal.read(), 12);
  app().t_reveal.set(7);
  EXPECT_EQ(reveal->text(), "7");
}

TEST_F(ConsoleTest, CheckBoxesAndFlagsFollowEachOther) {
  const struct {
    const char* text;
    BoundBool* flag;
    bool at_start;
    const char* fg;
  } cases[] = {{"AUTO-ADVANCE PRODUCTION", &app().auto_advance, true, "#ffffff"},
               {"AUTO-RUN NEXT QUESTION", &app().auto_run_active, false, "#ec4899"},
               {"MUTE SOUND EFFECTS", &app().sounds_muted, false, "#facc15"}};
  const auto boxes = harness->window->findChildren<QCheckBox*>();
  // Check boxes are matched to table rows by position, so their findChildren order must be the
  // table's.
  ASSERT_EQ(boxes.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    QCheckBox* box = boxes[i];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(box->text(), c.text);
    EXPECT_EQ(box->isChecked(), c.at_start);
    EXPECT_EQ(fg_of(box), c.fg);
    EXPECT_EQ(bg_of(box), "#0f172a");
    EXPECT_EQ(box->palette().color(QPalette::Base).name(), "#0f172a");
    EXPECT_EQ(box->font().pointSize(), 9);
    EXPECT_TRUE(box->font().bold());
    // Clicks a point six pixels in from the left at half height, inside the box's own area; the
    // toggle must flip the bound flag.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_EQ(c.flag->get(), !c.at_start);
    // Setting the flag back must update the box, and it also leaves each flag as the test found
    // it.
    c.flag->set(c.at_start);
    EXPECT_EQ(box->isChecked(), c.at_start);
  }
}

TEST_F(ConsoleTest, PickingTheShownPackAgainArmsItAfresh) {
  app().library.insert("Quiz.csv", {{"Q1", "Paris", "", ""}, {"Q2", "Rome", "", ""}});
  app().quiz_selector->addItem("Quiz.csv");
  // activated is emitted directly because it is the signal for a user's pick and, unlike
  // currentIndexChanged, fires even when the same item is chosen again.
  emit app().quiz_selector->activated(0);
  EXPECT_EQ(app().current_quiz_name, "Quiz.csv");
  // Plays one of the two questions, leaving one queued and one answer recorded.
  app().next_question();
  ASSERT_EQ(app().play_queue.size(), 1);
  ASSERT_EQ(app().played_answers.size(), 1);
  // Choosing the shown pack again re-arms it: both questions are back in the queue, no answers are
  // recorded and no question is current (-1).
  emit app().quiz_selector->activated(0);
  EXPECT_EQ(app().play_queue.size(), 2);
  EXPECT_TRUE(app().played_answers.isEmpty());
  EXPECT_EQ(app().current_q_index, -1);
}

class ConsoleWheelTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    harness->window->resize(1200, 400);  // shorter than the console: it scrolls
    QCoreApplication::processEvents();
    bar = app().main_scrollbar;
    // The ASSERT stops the test if the console still fits, since no wheel movement could be seen
    // then.
    ASSERT_GT(bar->maximum(), 0);
    // One scroll step is a tenth of the viewport height with the remainder dropped; for example, a
    // 385-pixel viewport gives 38.
    step = app().main_canvas->viewport()->height() / 10;
  }
  int turn(QWidget* over, int delta) {
    // Each turn starts from half the maximum, so scrolls up and down are measured from the same
    // value.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    // An angle-only wheel event (no pixel delta) at (5, 5) inside the widget, with its global
    // position mapped from there. It is sent straight to the widget rather than to whatever lies
    // under the pointer.
    QWheelEvent wheel(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
    // The change in scrollbar value, negative when the turn scrolls up.
    return bar->value() - before;
  }
  QScrollBar* bar = nullptr;
  int step = 0;
};

TEST_F(ConsoleWheelTest, WholeNotchesScrollTenthsOfTheView) {
  // 120 is one wheel notch: a positive delta scrolls up one step and a negative one down. Only
  // whole notches count, truncated toward zero, so 119 and -119 move nothing, 239 moves one step
  // and -360 moves three.
  const struct {
    int delta;
    int steps;
  } cases[] = {{120, -1}, {-240, 2}, {119, 0}, {-119, 0}, {239, -1}, {-360, 3}};
  // A label, a button, the tree's viewport and the frame itself: a wheel turn over any of them
  // scrolls the console, the tree included.
  QWidget* targets[] = {app().lbl_countdown_main, button("CLUE 1"), app().tree->viewport(), app().scrollable_frame};
  for (QWidget* target : targets)
    for (const auto& c : cases)
      EXPECT_EQ(turn(target, c.delta), c.steps * step) << target->metaObject()->className() << " delta " << c.delta;
}

TEST_F(ConsoleWheelTest, OtherWindowsScrollTheConsoleAndTheSelectorStaysPut) {
  app().show_manual();
  const auto windows = manual_windows();
  ASSERT_EQ(windows.size(), 1);
  auto* text = windows[0]->findChild<QPlainTextEdit*>();
  // A wheel turn over the manual's text scrolls the console, two steps down for -240.
  EXPECT_EQ(turn(text->viewport(), -240), 2 * step);

  QWidget other;  // any other window of the application, like the guest view
  other.resize(200, 200);
  other.show();
  // A plain top-level widget forwards its wheel turns to the console as well.
  EXPECT_EQ(turn(&other, 120), -step);

  app().quiz_selector->addItems({"A", "B", "C"});
  app().quiz_selector->setCurrentIndex(1);
  // Over the pack selector, the wheel scrolls the console and the selection stays at index 1
  // instead of moving to a neighbouring pack.
  EXPECT_EQ(turn(app().quiz_selector, -120), step);
  EXPECT_EQ(app().quiz_selector->currentIndex(), 1);
}

TEST_F(ConsoleTest, EachManualPressOpensAnotherReadOnlyManual) {
  QTest::mouseClick(button("MANUAL"), Qt::LeftButton);
  // Two presses give two windows: each press opens a new manual rather than raising one that is
  // already open.
  QTest::mouseClick(button("MANUAL"), Qt::LeftButton);
  const auto windows = manual_windows();
  ASSERT_EQ(windows.size(), 2);
  for (QWidget* window : windows) {
    auto* text = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QUIZ_MANUAL_TEXT);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->palette().color(QPalette::Base).name(), "#0f172a");
    EXPECT_EQ(text->palette().color(QPalette::Text).name(), "#ffffff");
    // The manual text begins with a newline, so its first block is empty.
    EXPECT_EQ(text->document()->firstBlock().text(), "");
    // Typing into the read-only view leaves the text as it was.
    QTest::keyClicks(text->viewport(), "edit");
    EXPECT_EQ(text->toPlainText(), QUIZ_MANUAL_TEXT);
  }
  const QStringList lines = QUIZ_MANUAL_TEXT.split('\n');
  EXPECT_TRUE(QUIZ_MANUAL_TEXT.endsWith("real-time.\n"));
  EXPECT_EQ(lines.value(1), QString::fromUtf8("\xF0\x9F\x8E\xA4 TRIVORA BINGO MASTER OPERATIONS GUIDE"));
  // Splitting on newline gives 25 pieces, counting the empty first line and the empty piece after
  // the final newline.
  EXPECT_EQ(lines.size(), 25);
  windows[0]->close();
  // Delivers any deferred deletions before counting again; the closed window is no longer visible,
  // so one manual remains.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(manual_windows().size(), 1);
}

}  // namespace
}  // namespace trivora::testing
