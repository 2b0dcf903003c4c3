/*
 * Drives a whole application through ShowTest to check the show's state machine: arming a pack,
 * taking questions from the shuffled queue, phase changes with their prompter texts, countdowns
 * and cues, the intermission clock, and stopping. Tests call the console's methods directly and
 * read back state, the prompter, the host log, and the recorded audio events and dialogs. No clock
 * runs by itself; steps and break_step advance it only when a test calls them. clear_audio marks
 * the point from which sounds are judged.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <map>

#include "show/prompter_texts.h"
#include "show_fixture.h"
#include "text/text_rules.h"
#include "ui/palette.h"

namespace trivora::testing {
namespace {

// Phase texts and the stop notice show in white; the armed name keeps its earlier yellow, and the
// countdown between questions is drawn in yellow.
const QColor WHITE(QStringLiteral("white"));
const QColor YELLOW(ORVANE_YELLOW);

class ShowMachine : public ShowTest {};

TEST_F(ShowMachine, ArmingShufflesEveryQuestionInOnceAndKeepsTheState) {
  // Arming must leave this state, countdown, colour and log untouched while it replaces the pack
  // and the queue.
  app().game_state = STATE_CLUE1;
  app().current_countdown = 4.0;
  set_text_colour(app().display_box, YELLOW);
  app().host_log->addItem("#1: OLD");
  arm("Trivia Night.xlsx", numbered_pack(7));

  // Sorted, the queue is 0 to 6, so each question is queued exactly once.
  QList<int> order = app().play_queue;
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(app().current_quiz_name, "Trivia Night.xlsx");
  EXPECT_EQ(app().questions, numbered_pack(7));
  EXPECT_EQ(app().current_q_index, -1);
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_EQ(app().current_countdown, 4.0);
  EXPECT_EQ(prompter(), "ACTIVE: Trivia Night.xlsx");
  EXPECT_EQ(prompter_colour(), YELLOW);
  EXPECT_EQ(log_lines(), QStringList{"#1: OLD"});
  EXPECT_EQ(audio().plays(), QStringList{"start.wav"});
}

TEST_F(ShowMachine, EveryPlayOrderIsPossibleAndNoneIsFavoured) {
  app().library.insert("three", numbered_pack(3));
  std::map<QList<int>, int> seen;
  const int armings = 1200;
  for (int i = 0; i < armings; ++i) {
    // Each select reshuffles the three questions into one of 3! = 6 orders.
    select("three");
    ++seen[app().play_queue];
  }
  ASSERT_EQ(seen.size(), 6u);
  // 200 expected each; 120 lies more than six standard deviations below.
  for (const auto& [order, count] : seen) EXPECT_GT(count, 120);
}

TEST_F(ShowMachine, SelectingANameOutsideTheLibraryChangesNothing) {
  arm("real", numbered_pack(2));
  const auto queue = app().play_queue;
  clear_audio();
  {
    // Signals are blocked, so only the explicit call below reacts to a name that is not in the
    // library.
    const QSignalBlocker quiet(app().quiz_selector);
    app().quiz_selector->addItem("ghost");
    app().quiz_selector->setCurrentText("ghost");
  }
  app().on_quiz_selected();
  EXPECT_EQ(app().current_quiz_name, "real");
  EXPECT_EQ(app().play_queue, queue);
  EXPECT_EQ(prompter(), "ACTIVE: real");
  EXPECT_TRUE(audio().plays().isEmpty());
}

TEST_F(ShowMachine, APackPlaysEachQuestionOnceThenIsExhausted) {
  arm("four", numbered_pack(4));
  // Auto-run is on so the test can see that exhaustion turns it off.
  app().auto_run_active.set(true);
  QSet<int> shown;
  for (int i = 0; i < 4; ++i) {
    app().next_question();
    EXPECT_EQ(app().game_state, STATE_QUESTION);
    shown.insert(app().current_q_index);
  }
  EXPECT_EQ(shown, (QSet<int>{0, 1, 2, 3}));
  EXPECT_TRUE(dialogs().calls.isEmpty());

  app().trigger_break();  // music plays through the end of the pack
  const QString before = prompter();
  const int last = app().current_q_index;
  clear_audio();
  // The fifth take finds the queue empty. It shows an info dialog and stops auto-run, and it
  // leaves the state, the question, the prompter, the sounds and the break music as they were.
  app().next_question();
  ASSERT_EQ(dialogs().calls.size(), 1);
  EXPECT_EQ(dialogs().calls[0].kind, "info");
  EXPECT_EQ(dialogs().calls[0].title, "End");
  EXPECT_EQ(dialogs().calls[0].text, "Pack exhausted.");
  EXPECT_FALSE(app().auto_run_active.get());
  EXPECT_EQ(app().game_state, STATE_BREAK);
  EXPECT_EQ(app().current_q_index, last);
  EXPECT_EQ(prompter(), before);
  EXPECT_TRUE(audio().events.isEmpty());
  EXPECT_TRUE(audio().music_is_playing);
}

TEST_F(ShowMachine, NothingArmedIsAnExhaustedPack) {
  app().next_question();
  ASSERT_EQ(dialogs().of_kind("info").size(), 1);
  EXPECT_EQ(dialogs().calls[0].text, "Pack exhausted.");
  EXPECT_EQ(app().game_state, STATE_IDLE);
  // An armed empty pack is exhausted in the same way.
  arm("empty", {});
  app().next_question();
  EXPECT_EQ(dialogs().of_kind("info").size(), 2);
}

TEST_F(ShowMachine, TakingAQuestionStopsTheMusicEvenWhenMuted) {
  arm("two", numbered_pack(2));
  app().trigger_break();
  app().sounds_muted.set(true);
  clear_audio();
  app().next_question();
  EXPECT_EQ(audio().events, QStringList{"stop_music"});  // and no question cue: muted
}

TEST_F(ShowMachine, LogNumbersDistinctAnswersAndRestartsOnArming) {
  // " paris\t" normalises to PARIS, the same as "Paris", so three takes give three cues but only
  // two history lines. The newest log line comes first.
  const Pack pack = {{"q1", "Paris", "", ""}, {"q2", " paris\t", "", ""}, {"q3", "Rome", "", ""}};
  arm("cities", pack);
  for (int i = 0; i < 3; ++i) app().next_question();
  EXPECT_EQ(audio().plays().count("question.wav"), 3);
  EXPECT_EQ(app().history_list.size(), 2);
  EXPECT_EQ(app().played_answers, (QSet<QString>{"PARIS", "ROME"}));
  const QStringList lines = log_lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "#2: " + app().history_list[1]);
  EXPECT_EQ(lines[1], "#1: " + app().history_list[0]);

  // Re-arming clears history and played answers but not the log, so numbering restarts at #1 above
  // the older lines.
  select("cities");
  EXPECT_TRUE(app().played_answers.isEmpty());
  EXPECT_TRUE(app().history_list.isEmpty());
  app().next_question();
  const QStringList after = log_lines();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[0], "#1: " + normalised_answer(current().a));
  EXPECT_EQ(after.mid(1), lines);
}

TEST_F(ShowMachine, EachPhaseShowsItsTextCountsItsDurationAndSoundsItsCue) {
  arm("one", {{"Largest planet?", "jupiter", "Gas giant", "Fifth from the sun"}});
  app().t_question.set(11);
  app().t_clue1.set(12);
  app().t_clue2.set(13);
  app().t_reveal.set(14);
  app().auto_interval.set(3);
  app().next_question();
  const struct {
    QString state;
    double duration;
    const char* cue;
  } phases[] = {
      {STATE_REVEAL, 14, "reveal.wav"},     {STATE_CLUE1, 12, "clue.wav"}, {STATE_CLUE2, 13, "clue.wav"},
      {STATE_QUESTION, 11, "question.wav"}, {STATE_CLUE2, 13, "clue.wav"},
  };
  for (const auto& phase : phases) {
    clear_audio();
    app().current_countdown = 0.5;  // a countdown in progress restarts in full
    app().set_game_state(phase.state);
    EXPECT_EQ(app().game_state, phase.state);
    EXPECT_EQ(app().current_countdown, phase.duration);
    EXPECT_EQ(app().max_countdown, phase.duration);
    EXPECT_EQ(prompter(), phase_prompter_text(phase.state, current()));
    EXPECT_EQ(prompter_colour(), WHITE);
    EXPECT_EQ(audio().plays(), QStringList{phase.cue});
  }
  // After REVEAL, CLUE 1 hides the second clue and the answer again.
  app().set_game_state(STATE_REVEAL);
  app().set_game_state(STATE_CLUE1);
  EXPECT_EQ(prompter(),
            QString("QUESTION: Largest planet?\n\n") + QString::fromUcs4(U"\U0001F4A1") + " CLUE 1: Gas giant");

  clear_audio();
  app().set_game_state(STATE_BETWEEN);
  // BETWEEN counts auto_interval's 3 seconds, shows yellow and sounds no cue.
  EXPECT_EQ(app().current_countdown, 3.0);
  EXPECT_EQ(prompter(), "NEXT ZORP IN 3...");
  EXPECT_EQ(prompter_colour(), YELLOW);
  EXPECT_TRUE(audio().plays().isEmpty());
  EXPECT_EQ(app().history_list, QStringList{"JUPITER"});  // a repeated QUESTION adds no line
  EXPECT_EQ(log_lines(), QStringList{"#1: JUPITER"});
}

TEST_F(ShowMachine, PhaseButtonsNeedACurrentQuestion) {
  const auto try_all = [this] {
    // Each phase button is tried with no current question.
    for (const auto& state : {STATE_CLUE1, STATE_CLUE2, STATE_REVEAL, STATE_BETWEEN, STATE_QUESTION})
      app().set_game_state(state);
  };
  try_all();  // at start-up
  EXPECT_EQ(app().game_state, STATE_IDLE);
  arm("two", numbered_pack(2));
  app().next_question();
  app().set_game_state(STATE_CLUE2);
  select("two");  // re-arming mid-phase leaves the name, not the question
  const QString armed = prompter();
  clear_audio();
  try_all();
  EXPECT_EQ(app().game_state, STATE_CLUE2);
  EXPECT_EQ(prompter(), armed);
  EXPECT_TRUE(audio().plays().isEmpty());

  // An index outside the armed pack counts as no question at all.
  for (const int index : {2, 99, -5}) {
    app().current_q_index = index;
    try_all();
    EXPECT_EQ(app().game_state, STATE_CLUE2) << index;
  }
}

// An entry the host is retyping when a phase starts: the phase starts with a
// length of 0 and rests there; the other entries are not its concern.
TEST_F(ShowMachine, UnreadableEntryStartsThePhaseResting) {
  // The question phase reads only its own entry, so its 16 s stands while the reveal entry is
  // empty.
  arm("two", numbered_pack(2));
  app().t_reveal.set_text("");
  app().next_question();
  EXPECT_EQ(app().current_countdown, 16.0);

  // "1x" cannot be read as a number, so the clue phase still shows its text and sounds its cue but
  // counts 0 and stays; 50 steps never move it on.
  app().t_clue1.set_text("1x");
  clear_audio();
  app().set_game_state(STATE_CLUE1);
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_EQ(app().current_countdown, 0.0);
  EXPECT_EQ(app().max_countdown, 0.0);
  EXPECT_EQ(prompter(), phase_prompter_text(STATE_CLUE1, current()));
  EXPECT_EQ(audio().plays(), QStringList{"clue.wav"});
  steps(50);
  EXPECT_EQ(app().game_state, STATE_CLUE1);

  app().auto_interval.set_text("");
  app().set_game_state(STATE_BETWEEN);
  EXPECT_EQ(app().current_countdown, 0.0);
  EXPECT_EQ(prompter(), "NEXT ZORP IN 0...");
  steps(50);
  EXPECT_EQ(app().game_state, STATE_BETWEEN);
}

TEST_F(ShowMachine, PackTextsShowAsTypedNeverAsMarkup) {
  arm("<b>pack</b>", {{"Is 1 <b>less</b> than 2?", "<i>yes</i>", "a &amp; b", "<br>"}});
  EXPECT_EQ(app().display_box->textFormat(), Qt::PlainText);
  app().next_question();
  app().set_game_state(STATE_REVEAL);
  EXPECT_EQ(app().display_box->textFormat(), Qt::PlainText);
  // The answer is upper-cased as typed, tags included, and still shown as plain text.
  EXPECT_TRUE(prompter().endsWith("ANSWER: <I>YES</I>"));
}

TEST_F(ShowMachine, ADeletedPackPlaysOnFromItsOwnCopy) {
  arm("gone", numbered_pack(3));
  // The armed questions are the app's own copy, so removing the library entry does not end the
  // show.
  app().library.remove("gone");
  for (int i = 0; i < 3; ++i) {
    app().next_question();
    EXPECT_EQ(prompter(), phase_prompter_text(STATE_QUESTION, current()));
  }
  EXPECT_EQ(app().history_list.size(), 3);
}

TEST_F(ShowMachine, IntermissionCountsDownInOneChain) {
  app().trigger_break();  // no pack armed: it still works
  EXPECT_EQ(app().game_state, STATE_BREAK);
  // The clock starts at 599.9, one 100 ms step below 600.
  EXPECT_DOUBLE_EQ(app().break_timer_remaining, 599.9);
  EXPECT_EQ(audio().events.mid(audio().events.indexOf("load_music:intermission.wav")),
            (QStringList{"load_music:intermission.wav", "play_music"}));
  // A single-shot timer drives the steps, so each step arms the next one in a chain rather than a
  // repeating timer firing alongside it.
  const QTimer* step = app().break_step_timer;
  EXPECT_TRUE(step->isActive());
  EXPECT_TRUE(step->isSingleShot());
  EXPECT_EQ(step->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(step->interval(), 100);

  for (int i = 0; i < 30; ++i) app().break_step();
  clear_audio();
  app().trigger_break();  // restarts the clock and the music
  EXPECT_DOUBLE_EQ(app().break_timer_remaining, 599.9);
  EXPECT_EQ(audio().events, (QStringList{"stop_music", "load_music:intermission.wav", "play_music"}));
  EXPECT_TRUE(step->isActive());

  // Counting starts at 1 for the step the trigger already took: 599.9 / 0.1 = 5999 more steps
  // reach zero, 6000 in all, or 600 s.
  int presses = 1;
  while (app().break_timer_remaining > 0.0) {
    app().break_step();
    ++presses;
  }
  EXPECT_EQ(presses, 6000);
  // Repeated subtraction of 0.1 ends a hair below zero, yet it still truncates to 0.
  EXPECT_LT(app().break_timer_remaining, 0.0);
  EXPECT_EQ(static_cast<int>(app().break_timer_remaining), 0);
  // Once the clock is done, a further step re-arms nothing, leaves the break state and lets the
  // music play on.
  app().break_step_timer->stop();
  app().break_step();
  EXPECT_FALSE(step->isActive());
  EXPECT_EQ(app().game_state, STATE_BREAK);
  EXPECT_TRUE(audio().music_is_playing);
}

TEST_F(ShowMachine, IntermissionStepStopsWhenTheStateMovesOn) {
  arm("two", numbered_pack(2));
  app().next_question();
  app().trigger_break();
  app().set_game_state(STATE_CLUE1);  // a phase button ends the break; music goes on
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_TRUE(audio().music_is_playing);
  app().break_step_timer->stop();
  // A step that arrives after the state has left the break neither counts down nor re-arms.
  app().break_step();
  EXPECT_DOUBLE_EQ(app().break_timer_remaining, 599.9);
  EXPECT_FALSE(app().break_step_timer->isActive());
}

TEST_F(ShowMachine, MutedIntermissionHasNoMusic) {
  // Muting at the moment of the trigger keeps the music off even after unmuting, while the clock
  // still runs: 599.9 - 10 × 0.1 = 598.9.
  app().sounds_muted.set(true);
  app().trigger_break();
  app().sounds_muted.set(false);
  for (int i = 0; i < 10; ++i) app().break_step();
  EXPECT_FALSE(audio().events.join(' ').contains("music"));
  EXPECT_NEAR(app().break_timer_remaining, 598.9, 1e-9);
}

TEST_F(ShowMachine, StopAskedNoChangesNothing) {
  arm("two", numbered_pack(2));
  app().next_question();
  // No yes answer is queued, so the question is answered no and the show stays as it was.
  app().stop_game();
  ASSERT_EQ(dialogs().calls.size(), 1);
  EXPECT_EQ(dialogs().calls[0].kind, "yes_no");
  EXPECT_EQ(dialogs().calls[0].title, "STOP SHOW");
  EXPECT_EQ(dialogs().calls[0].text, "End session?");
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  EXPECT_EQ(app().history_list.size(), 1);
}

TEST_F(ShowMachine, StopClearsTheShowButKeepsOrderMusicAndDisplay) {
  arm("five", numbered_pack(5));
  app().next_question();
  app().next_question();
  steps(3);
  const QString shown = display();
  const auto rest_of_order = app().play_queue;
  app().trigger_break();
  for (int i = 0; i < 5; ++i) app().break_step();
  const double break_left = app().break_timer_remaining;
  clear_audio();
  dialogs().yes_no_answers.push_back(true);
  app().stop_game();

  EXPECT_EQ(app().game_state, STATE_IDLE);
  EXPECT_EQ(app().current_countdown, 0.0);
  // Stopping clears the show but keeps the queue, the pack name, the break clock, the music and
  // the last countdown display; max_countdown is 16 again.
  EXPECT_EQ(app().max_countdown, 16.0);
  EXPECT_EQ(app().current_q_index, -1);
  EXPECT_TRUE(app().played_answers.isEmpty());
  EXPECT_TRUE(app().history_list.isEmpty());
  EXPECT_TRUE(log_lines().isEmpty());
  EXPECT_EQ(prompter(), "GAME STOPPED");
  EXPECT_EQ(prompter_colour(), WHITE);
  EXPECT_EQ(app().play_queue, rest_of_order);
  EXPECT_EQ(app().current_quiz_name, "five");
  EXPECT_EQ(app().break_timer_remaining, break_left);
  EXPECT_TRUE(audio().events.isEmpty());
  EXPECT_TRUE(audio().music_is_playing);
  // In IDLE the steps leave the countdown display unchanged.
  steps(10);
  EXPECT_EQ(display(), shown);

  app().next_question();  // the old order goes on, the log from 1
  EXPECT_EQ(app().current_q_index, rest_of_order.first());
  EXPECT_EQ(log_lines(), QStringList{"#1: " + normalised_answer(current().a)});
  // Taking a question stops the break music.
  EXPECT_FALSE(audio().music_is_playing);
}

TEST_F(ShowMachine, PhaseChangeGivesTheFocusBackToTheMainWindow) {
  arm("two", numbered_pack(2));
  app().root->show();
  // Another window holds the focus before the phase change, so the root becoming active must come
  // from next_question.
  QLineEdit elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  elsewhere.setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), &elsewhere);
  app().next_question();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), app().root);
  EXPECT_NE(QApplication::focusWidget(), &elsewhere);
}

}  // namespace
}  // namespace trivora::testing
