// The show's keys: real key events to the console, the guest window, the
// entries, the dialogs and the verification center.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/host_dialogs.h"
#include "guest/guest_window.h"
#include "support/app_fixture.h"
#include "ui/orvane_button.h"
#include "ui/show_keys.h"

namespace trivora::testing {
namespace {

// Same caption lookup as the console tests: each QLabel child is cast to OrvaneButton and the
// first match is returned, or nullptr when none matches. Here it also searches the verification
// center.
OrvaneButton* find_button(QWidget& window, const QString& caption) {
  for (QLabel* label : window.findChildren<QLabel*>())
    if (auto* b = dynamic_cast<OrvaneButton*>(label); b && b->text() == caption) return b;
  return nullptr;
}

void arm(TrivoraApp& app) {
  app.library.insert("Quiz.csv", {{"Q1", "Paris", "c1", "c2"}, {"Q2", "Rome", "r1", ""}, {"Q3", "Oslo", "", "o2"}});
  app.quiz_selector->addItem("Quiz.csv");
  emit app.quiz_selector->activated(0);
  // Overwrites whatever order activation chose, so twin applications in one test play the same
  // questions in the same order.
  app.play_queue = {0, 1, 2};  // the same order for every application of a test
}

// What the show looks like from outside: the fields the buttons change and
// what the host and the room see and hear.
struct ShowView {
  QString state;
  int question = -1;
  QString prompter;
  QStringList log;
  QStringList audio;
  bool muted = false;
  bool paused = false;
  // Defaulted equality compares all seven fields, so a single EXPECT_EQ shows that nothing the
  // host or the room can see or hear differs.
  bool operator==(const ShowView&) const = default;
};

ShowView view_of(AppHarness& h) {
  ShowView v;
  v.state = h.app->game_state;
  v.question = h.app->current_q_index;
  v.prompter = h.app->display_box->text();
  // Log lines are copied in row order, so an added or reordered line makes two views unequal.
  for (int i = 0; i < h.app->host_log->count(); ++i) v.log << h.app->host_log->item(i)->text();
  v.audio = h.audio->events;
  v.muted = h.app->sounds_muted.get();
  v.paused = h.app->is_paused;
  return v;
}

// Lets gtest print a ShowView when an equality check fails; it writes the state, question,
// prompter, log and audio.
std::ostream& operator<<(std::ostream& out, const ShowView& v) {
  return out << v.state.toStdString() << " #" << v.question << " [" << v.prompter.toStdString() << "] log "
             << v.log.join('|').toStdString() << " audio " << v.audio.join('|').toStdString();
}

void show_and_activate(QWidget* window) {
  window->show();
  window->activateWindow();
  // qWaitFor processes events until the window is the active one or its timeout passes, so the
  // following keys go to an active console.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
}

TEST(AdvanceAction, OneStepFromEachState) {
  const struct {
    const char* state;
    bool question;
    StepAction step;
  } cases[] = {
      {"IDLE", false, StepAction::next_question},
      {"QUESTION", true, StepAction::clue1},
      {"CLUE1", true, StepAction::clue2},
      {"CLUE2", true, StepAction::reveal},
      {"REVEAL", true, StepAction::next_question},
      {"BETWEEN_QUESTIONS", true, StepAction::next_question},
      {"BREAK", true, StepAction::next_question},
      {"BREAK", false, StepAction::next_question},
      // A pack armed mid-phase keeps the state's name with no question:
      // the clue buttons would do nothing, the next question is the step.
      {"CLUE1", false, StepAction::next_question},
      {"QUESTION", false, StepAction::next_question},
  };
  // QUESTION, CLUE1 and CLUE2 need a current question for their clue or reveal step; without one
  // they step to the next question, as IDLE does. REVEAL, BETWEEN_QUESTIONS and BREAK step to the
  // next question when one is current.
  for (const auto& c : cases)
    EXPECT_EQ(advance_action(QString::fromLatin1(c.state), c.question), c.step) << c.state << " " << c.question;
}

// Each key press against the button the host would have pressed, on twin
// applications with the same pack and the same play order.
TEST(ShowKeys, EachStepKeyDoesWhatItsButtonDoes) {
  AppHarness by_key;
  AppHarness by_mouse;
  // Only the key twin is activated; the mouse twin is just shown, since clicks are sent straight
  // to its buttons.
  show_and_activate(by_key.window.get());
  by_mouse.window->show();
  arm(*by_key.app);
  arm(*by_mouse.app);
  const struct {
    Qt::Key key;
    const char* button;
    const char* state;
  } steps[] = {
      {Qt::Key_Space, "TRIGGER NEXT ZORP", "QUESTION"},
      {Qt::Key_PageDown, "CLUE 1", "CLUE1"},
      {Qt::Key_Right, "CLUE 2", "CLUE2"},
      {Qt::Key_Space, "REVEAL", "REVEAL"},
      {Qt::Key_PageDown, "TRIGGER NEXT ZORP", "QUESTION"},
      {Qt::Key_Right, "CLUE 1", "CLUE1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.button);
    QTest::keyClick(by_key.window.get(), step.key);
    QTest::mouseClick(find_button(*by_mouse.window, step.button), Qt::LeftButton);
    EXPECT_EQ(by_key.app->game_state, step.state);
    // After each key and click pair, the two applications must look and sound the same, countdown
    // included.
    EXPECT_EQ(view_of(by_key), view_of(by_mouse));
    EXPECT_EQ(by_key.app->current_countdown, by_mouse.app->current_countdown);
  }
  EXPECT_EQ(by_key.audio->plays().size(), 1 + 6);  // the start cue, then one cue a step
  EXPECT_EQ(by_key.app->host_log->count(), 2);
}

TEST(ShowKeys, GapAndExhaustedPackStepLikeTheTriggerButton) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  // Plays the first question, then forces the gap between questions; Space must then play the
  // second, so the history holds both answers in upper case.
  h.app->next_question();
  h.app->set_game_state("BETWEEN_QUESTIONS");
  QTest::keyClick(h.window.get(), Qt::Key_Space);
  EXPECT_EQ(h.app->game_state, "QUESTION");
  EXPECT_EQ(h.app->history_list, QStringList({"PARIS", "ROME"}));
  h.app->next_question();
  h.app->set_game_state("REVEAL");
  // The third question is current and nothing is left, so the step reports Pack exhausted once in
  // an info dialog and the state stays REVEAL.
  QTest::keyClick(h.window.get(), Qt::Key_Right);
  EXPECT_EQ(h.dialogs->of_kind("info").size(), 1);
  EXPECT_EQ(h.dialogs->of_kind("info").value(0).text, "Pack exhausted.");
  EXPECT_EQ(h.app->game_state, "REVEAL");
}

TEST(ShowKeys, BackKeysAndChordsDoNothing) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  h.app->next_question();
  h.app->set_game_state("CLUE2");
  const ShowView before = view_of(h);
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_S, Qt::Key_R})
    QTest::keyClick(h.window.get(), key);
  // Ctrl chords on the step and pause keys are ignored, like the back keys and the other letters,
  // and no dialog is asked.
  QTest::keyClick(h.window.get(), Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClick(h.window.get(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(view_of(h), before);
  EXPECT_TRUE(h.dialogs->calls.isEmpty());
}

TEST(ShowKeys, AHeldKeyStepsOncePerPress) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  // Sends key events straight to the console, with the autorepeat flag set as given, the way a
  // held key produces them.
  const auto send = [&](QEvent::Type type, bool repeat) {
    QKeyEvent event(type, Qt::Key_PageDown, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(h.window.get(), &event);
  };
  send(QEvent::KeyPress, false);
  for (int i = 0; i < 8; ++i) {
    // Eight autorepeat release-and-press pairs, none of which may step, so the state stays at
    // QUESTION from the first press.
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
  }
  send(QEvent::KeyRelease, false);
  EXPECT_EQ(h.app->game_state, "QUESTION");
  EXPECT_EQ(h.audio->plays().size(), 2);  // the start cue and one question cue
  // A fresh non-repeat press steps the show again.
  send(QEvent::KeyPress, false);
  EXPECT_EQ(h.app->game_state, "CLUE1");
}

TEST(ShowKeys, ToolKeysRunTheirOperations) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  QTest::keyClick(h.window.get(), Qt::Key_I);
  EXPECT_EQ(h.app->game_state, "BREAK");
  // Intermission starts a break whose remaining time reads 599.9 right after the key.
  EXPECT_NEAR(h.app->break_timer_remaining, 599.9, 1e-9);

  // Starts from the first check box in case none carries the mute text, then takes the one that
  // does.
  auto* mute = h.window->findChild<QCheckBox*>();
  for (QCheckBox* box : h.window->findChildren<QCheckBox*>())
    if (box->text() == "MUTE SOUND EFFECTS") mute = box;
  QTest::keyClick(h.window.get(), Qt::Key_M);
  EXPECT_TRUE(h.app->sounds_muted.get());
  // M flips the bound mute flag and the box shows it, in both directions.
  EXPECT_TRUE(mute->isChecked());
  QTest::keyClick(h.window.get(), Qt::Key_M);
  EXPECT_FALSE(h.app->sounds_muted.get());
  EXPECT_FALSE(mute->isChecked());

  QTest::keyClick(h.window.get(), Qt::Key_B);
  // B pauses the show and opens the verification center.
  EXPECT_TRUE(h.app->is_paused);
  ASSERT_FALSE(h.app->bingo_menu_window.isNull());
}

TEST(ShowKeys, FullScreenKeysFromTheConsoleAndTheGuestWindow) {
  AppHarness h;
  show_and_activate(h.window.get());
  QTest::keyClick(h.window.get(), Qt::Key_F11);  // no guest window yet: nothing
  h.app->open_tv();
  auto* guest = qobject_cast<GuestWindow*>(h.app->second_window.data());
  ASSERT_NE(guest, nullptr);
  // With a guest window open, F11 from the console toggles that window's full screen.
  QTest::keyClick(h.window.get(), Qt::Key_F11);
  EXPECT_TRUE(guest->isFullScreen());
  // F toggles it as well, here back to windowed.
  QTest::keyClick(h.window.get(), Qt::Key_F);
  EXPECT_FALSE(guest->isFullScreen());
  // The guest window handles F11 and Escape itself; Escape leaves full screen.
  QTest::keyClick(guest, Qt::Key_F11);
  EXPECT_TRUE(guest->isFullScreen());
  QTest::keyClick(guest, Qt::Key_Escape);
  EXPECT_FALSE(guest->isFullScreen());
  QTest::mouseDClick(guest->canvas(), Qt::LeftButton);
  // Double-clicking the guest's canvas enters full screen again.
  EXPECT_TRUE(guest->isFullScreen());
}

TEST(ShowKeys, TheGuestWindowTakesTheStepKeys) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  h.app->open_tv();
  QWidget* guest = h.app->second_window.data();
  // Keys sent to the guest window step the show just like keys sent to the console, and B pauses
  // it.
  QTest::keyClick(guest, Qt::Key_Space);
  EXPECT_EQ(h.app->game_state, "QUESTION");
  QTest::keyClick(guest, Qt::Key_Right);
  EXPECT_EQ(h.app->game_state, "CLUE1");
  QTest::keyClick(guest, Qt::Key_B);
  EXPECT_TRUE(h.app->is_paused);
}

// Typing into an entry is typing, never a step of the show.
TEST(ShowKeys, TypingInAConsoleEntryChangesNothingInTheShow) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  h.app->next_question();
  for (const char* name :
       {"total_pace", "auto_delay", "Q-Reveal Step:", "Hint 1 delay:", "Hint 2 delay:", "Reveal phase:"}) {
    SCOPED_TRACE(name);
    auto* entry = h.window->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), entry);
    // end(false) moves the cursor to the end without selecting, so typed keys append to the
    // current text.
    entry->end(false);
    const QString text = entry->text();
    const ShowView before = view_of(h);
    QTest::keyClick(entry, Qt::Key_3);
    QTest::keyClick(entry, Qt::Key_Space);
    // Step, tool and full-screen keys typed into the entry all stay with it.
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_B, Qt::Key_I, Qt::Key_M, Qt::Key_F, Qt::Key_F11})
      QTest::keyClick(entry, key);
    EXPECT_EQ(view_of(h), before);
    EXPECT_TRUE(h.app->bingo_menu_window.isNull());
    // Only the prefix is checked: the digit and the space come first, and the letter keys typed
    // after them may add more text.
    EXPECT_TRUE(entry->text().startsWith(text + "3 "));
    // Puts the text back so the entry keeps the value it had before this round.
    entry->setText(text);
  }
}

// The state one step key leads to from each state of a running question.
QString after_step(const QString& state) {
  if (state == "QUESTION") return "CLUE1";
  if (state == "CLUE1") return "CLUE2";
  if (state == "CLUE2") return "REVEAL";
  // Every other state, IDLE, REVEAL and the gaps included, steps to a new question.
  return "QUESTION";
}

const char* const kConsoleEntries[] = {"total_pace",    "auto_delay",    "Q-Reveal Step:",
                                       "Hint 1 delay:", "Hint 2 delay:", "Reveal phase:"};

// A clicker host types a value, presses Enter (or Escape), and the next
// press of the clicker steps the show instead of typing a blank.
TEST(ShowKeys, EnterOrEscapeInAConsoleEntryKeepsTheValueAndHandsTheKeysBack) {
  AppHarness h;
  show_and_activate(h.window.get());
  Pack pack;
  // Thirty questions: six entries times five endings is thirty Space presses, each using at most
  // one new question, so the pack cannot run out.
  for (int i = 0; i < 30; ++i) pack.append({QStringLiteral("Q%1").arg(i), QStringLiteral("A%1").arg(i), "c1", "c2"});
  h.app->library.insert("Long.csv", pack);
  h.app->quiz_selector->addItem("Long.csv");
  emit h.app->quiz_selector->activated(0);

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* typed;
  } ends[] = {
      {Qt::Key_Return, Qt::NoModifier, "12"},
      {Qt::Key_Enter, Qt::KeypadModifier, "7"},
      {Qt::Key_Escape, Qt::NoModifier, "25"},
      // Not a whole number: the text stays as typed, the keys come back all the same.
      {Qt::Key_Return, Qt::NoModifier, "1x"},
      {Qt::Key_Escape, Qt::NoModifier, ""},
  };
  for (const char* name : kConsoleEntries) {
    for (const auto& end : ends) {
      SCOPED_TRACE(std::string(name) + " then key " + std::to_string(end.key) + " after '" + end.typed + "'");
      auto* entry = h.window->findChild<QLineEdit*>(QString::fromLatin1(name));
      ASSERT_NE(entry, nullptr);
      QTest::mouseClick(entry, Qt::LeftButton);
      ASSERT_EQ(QApplication::focusWidget(), entry);
      // Ctrl+A then Backspace clears the entry, whatever it held, before typing.
      QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(entry, Qt::Key_Backspace);
      QTest::keyClicks(entry, QString::fromLatin1(end.typed));
      QTest::keyClick(entry, end.key, end.modifiers);
      // The ending key must hand focus away, to a widget that does not take typing.
      EXPECT_NE(QApplication::focusWidget(), entry);
      EXPECT_FALSE(takes_typing(QApplication::focusWidget()));

      // Worked out before the press from the current state, using IDLE when no question is
      // current.
      const QString expected = after_step(h.app->current_q_index < 0 ? QString("IDLE") : h.app->game_state);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      EXPECT_EQ(h.app->game_state, expected);
      // The entry keeps exactly what was typed, even 1x or an empty text.
      EXPECT_EQ(entry->text(), QString::fromLatin1(end.typed));
      // For total_pace, the bound text holds the same string, digits or not.
      if (QString::fromLatin1(name) == "total_pace") EXPECT_EQ(h.app->total_timer_input.text(), end.typed);
    }
    // The next entry starts from readable numbers again.
    h.window->findChild<QLineEdit*>(QString::fromLatin1(name))->setText("30");
  }
  // No dialog is asked at any point, not even a Pack exhausted one.
  EXPECT_TRUE(h.dialogs->calls.isEmpty());
}

// Each entry against its bound value: what Enter leaves is what the show reads.
TEST(ShowKeys, TheValueAnEntryHoldsAfterEnterIsTheOneTheShowReads) {
  AppHarness h;
  show_and_activate(h.window.get());
  const struct {
    const char* name;
    // A reference member binds each row to the app's own bound value, so the check reads it live
    // after Enter.
    BoundInt& value;
  } entries[] = {{"total_pace", h.app->total_timer_input}, {"auto_delay", h.app->auto_interval},
                 {"Q-Reveal Step:", h.app->t_question},    {"Hint 1 delay:", h.app->t_clue1},
                 {"Hint 2 delay:", h.app->t_clue2},        {"Reveal phase:", h.app->t_reveal}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    auto* entry = h.window->findChild<QLineEdit*>(QString::fromLatin1(e.name));
    QTest::mouseClick(entry, Qt::LeftButton);
    // Ctrl+A selects the old text, so the typed 14 replaces it rather than appending to it.
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(entry, "14");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(e.value.read(), 14);
    EXPECT_EQ(entry->text(), "14");
  }
}

// With a modal dialog open, Enter is the dialog's: it answers the dialog,
// and the entry that had the keyboard before keeps it.
TEST(ShowKeys, EnterInADialogBelongsToTheDialog) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  // Real Qt dialogs replace the scripted ones, so a genuine modal event loop and its key handling
  // are exercised.
  h.app->dialogs = std::make_unique<QtHostDialogs>(h.window.get());
  auto* entry = h.window->findChild<QLineEdit*>("auto_delay");
  QTest::mouseClick(entry, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), entry);
  const ShowView before = view_of(h);

  bool answered = false;
  // ask_yes_no blocks in the dialog's own event loop, so the answer is scheduled beforehand. A
  // zero-delay timer runs inside that loop and presses Return on the modal's focus widget.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // If no modal is open, the callback does nothing and answered stays false.
    if (!modal) return;
    answered = true;
    QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
  });
  EXPECT_TRUE(h.app->dialogs->ask_yes_no("Purge", "Delete pack?"));  // Return takes the default, Yes
  EXPECT_TRUE(answered);
  // The Return went to the dialog alone; the show is unchanged.
  EXPECT_EQ(view_of(h), before);
  // The console's keyboard stays with the entry for when its window is back.
  EXPECT_EQ(h.window->focusWidget(), entry);

  // The count dialog takes its number with Enter too.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    QWidget* field = modal->focusWidget() ? modal->focusWidget() : modal;
    QTest::keyClicks(field, "3");
    // The keypad Enter, sent with its keypad modifier, accepts the count dialog just as Return
    // does.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  });
  EXPECT_EQ(h.app->dialogs->ask_integer("Print", "How many cards?"), 3);
  EXPECT_EQ(view_of(h), before);
}

TEST(ShowKeys, TheConsoleHoldsTheKeysAtStartAndAClickTakesThemBack) {
  AppHarness h;
  arm(*h.app);
  show_and_activate(h.window.get());
  // At start the focus widget, whichever it is, does not take typing, so Space steps the show.
  EXPECT_FALSE(takes_typing(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(h.app->game_state, "QUESTION");

  auto* entry = h.window->findChild<QLineEdit*>("auto_delay");
  entry->setFocus();
  // Space in the entry is typing, so the state stays QUESTION.
  QTest::keyClick(entry, Qt::Key_Space);
  EXPECT_EQ(h.app->game_state, "QUESTION");
  // A click on the console, here on the countdown display, ends the typing.
  QTest::mouseClick(h.app->lbl_countdown_main, Qt::LeftButton);
  EXPECT_FALSE(takes_typing(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(h.app->game_state, "CLUE1");
}

TEST(ShowKeys, TheVerificationCenterKeepsItsKeys) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  h.app->next_question();
  // B pauses the show and opens the verification center, which becomes the active window with its
  // entry focused.
  QTest::keyClick(h.window.get(), Qt::Key_B);
  QWidget* center = h.app->bingo_menu_window.data();
  ASSERT_NE(center, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == center; }));
  QLineEdit* entry = h.app->ent_verify_menu.data();
  ASSERT_EQ(QApplication::focusWidget(), entry);

  const ShowView before = view_of(h);
  // Typed text, step keys and tool keys sent to the center's entry all stay there.
  QTest::keyClicks(entry, "3 ");
  for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_B, Qt::Key_I, Qt::Key_M, Qt::Key_F11})
    QTest::keyClick(entry, key);
  // Keys sent to the center's window itself are its own too.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_I}) QTest::keyClick(center, key);
  EXPECT_EQ(view_of(h), before);
  EXPECT_TRUE(entry->text().startsWith("3 "));
  // The center is still the same window, neither closed nor reopened by the B sent to it.
  EXPECT_EQ(h.app->bingo_menu_window.data(), center);

  // Escape closes the center and resumes the show without stepping it.
  QTest::keyClick(entry, Qt::Key_Escape);
  EXPECT_TRUE(h.app->bingo_menu_window.isNull());
  EXPECT_FALSE(h.app->is_paused);
  EXPECT_EQ(h.app->game_state, "QUESTION");
}

// Real modal boxes: while one is open the keys reach it and nothing else.
TEST(ShowKeys, KeysDuringAModalDialogGoToTheDialogOnly) {
  AppHarness h;
  show_and_activate(h.window.get());
  arm(*h.app);
  h.app->next_question();
  // With real dialogs, opening one runs a modal loop that the zero-delay timer below acts inside.
  h.app->dialogs = std::make_unique<QtHostDialogs>(h.window.get());
  const struct {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"count dialog", [&] { QTest::mouseClick(find_button(*h.window, "PRINT BINGO CARDS"), Qt::LeftButton); }},
      {"message box", [&] { h.app->dialogs->info("End", "Pack exhausted."); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShowView before = view_of(h);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      seen = modal != nullptr;
      if (!modal) return;
      // Step and tool keys go to both the console and the open dialog, and none of them may change
      // the show.
      for (QWidget* target : {static_cast<QWidget*>(h.window.get()), modal})
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_B, Qt::Key_I, Qt::Key_M})
          QTest::keyClick(target, key);
      QTest::keyClick(h.window.get(), Qt::Key_Space);
      EXPECT_EQ(view_of(h), before);
      // Escape dismisses the dialog, which lets the open call return.
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    c.open();
    // seen confirms that a modal was open when the keys were sent.
    EXPECT_TRUE(seen);
    EXPECT_EQ(view_of(h), before);
    // The B sent to the console during the dialog did not open the verification center.
    EXPECT_TRUE(h.app->bingo_menu_window.isNull());
  }
}

TEST(ShowKeys, TooltipsNameTheKeys) {
  AppHarness h;
  const struct {
    const char* caption;
    const char* tip;
  } cases[] = {
      {"TRIGGER NEXT ZORP", "Key: Space, Page Down or Right arrow"},
      {"CLUE 1", "Key: Space, Page Down or Right arrow (in a question)"},
      {"CLUE 2", "Key: Space, Page Down or Right arrow (after CLUE 1)"},
      {"REVEAL", "Key: Space, Page Down or Right arrow (after CLUE 2)"},
      {"BINGO / PAUSE", "Key: B"},
      {"INTERMISSION", "Key: I"},
      {"OPEN TV SCREEN", "F11 or F"},
      {"STOP SHOW", "No key"},
      {"MASTER RESET", "No key"},
      {"LOAD PACK", "No key"},
  };
  for (const auto& c : cases) {
    OrvaneButton* button = find_button(*h.window, c.caption);
    ASSERT_NE(button, nullptr) << c.caption;
    // The key note may start the tooltip or sit inside a longer one.
    EXPECT_TRUE(button->toolTip().startsWith(c.tip) || button->toolTip().contains(c.tip))
        << c.caption << ": " << button->toolTip().toStdString();
  }
  for (QCheckBox* box : h.window->findChildren<QCheckBox*>())
    if (box->text() == "MUTE SOUND EFFECTS") EXPECT_EQ(box->toolTip(), "Key: M");

  // Opened directly, so its RESUME SHOW button can be checked for the Escape note.
  h.app->open_bingo_menu();
  OrvaneButton* resume = find_button(*h.app->bingo_menu_window, "RESUME SHOW");
  ASSERT_NE(resume, nullptr);
  EXPECT_EQ(resume->toolTip(), "Key: Escape");
}

TEST(ShowKeys, TheManualHasAKeysPageBesideItsText) {
  AppHarness h;
  h.app->show_manual();
  QTabWidget* pages = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Manual" && w->isVisible()) pages = w->findChild<QTabWidget*>("manual_pages");
  ASSERT_NE(pages, nullptr);
  // Three pages, Manual, Keys and Phones, with Manual shown first.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "Manual");
  EXPECT_EQ(pages->tabText(1), "Keys");
  EXPECT_EQ(pages->tabText(2), "Phones");
  EXPECT_EQ(pages->currentIndex(), 0);
  auto* keys = qobject_cast<QTableWidget*>(pages->widget(1));
  ASSERT_NE(keys, nullptr);
  // One table row per key_help() entry, with the key names in the first column.
  ASSERT_EQ(keys->rowCount(), key_help().size());
  QStringList first_column;
  for (int row = 0; row < keys->rowCount(); ++row) first_column << keys->item(row, 0)->text();
  for (const char* key : {"Space, Page Down or Right arrow", "Page Up or Left arrow", "B", "I", "M", "F11 or F",
                          "Escape in the verification center"})
    EXPECT_TRUE(first_column.contains(key)) << key;
  EXPECT_TRUE(keys->item(0, 1)->text().contains("REVEAL after CLUE 2"));
  // Closes the manual through the top-level window that holds its pages.
  pages->window()->close();
}

}  // namespace
}  // namespace trivora::testing
