/*
 * Drives the show clock by hand through the fixture's app(), one heartbeat_step at a time. Each
 * step takes a tenth of a second off current_countdown, and the display shows it as minutes,
 * seconds and tenths. Tests arm a pack and set phase lengths, the pause flag and the
 * auto_run_active and auto_advance switches. They then count steps to each change of game_state
 * and check the countdown, display, prompter, audio, history and dialogs. The default total of 40
 * splits into 16, 10, 8 and 6 seconds (160, 100, 80 and 60 steps), and the default 3-second gap
 * lasts 30 steps.
 */
#include <QMainWindow>
#include <QTimer>

#include <stdexcept>

#include "show/prompter_texts.h"
#include "show_fixture.h"
#include "ui/palette.h"

namespace trivora::testing {
namespace {

class ProductionClock : public ShowTest {
 protected:
  // Steps until the state changes (or the limit), answering how many it took.
  int steps_until_state_changes(int limit = 100000) {
    // The starting state is kept so the first step that leaves it returns its count; -1 means the
    // state held for all limit steps.
    const QString from = app().game_state;
    for (int n = 1; n <= limit; ++n) {
      app().heartbeat_step();
      if (app().game_state != from) return n;
    }
    return -1;
  }
};

TEST_F(ProductionClock, DefaultRoundRunsThroughEveryPhaseIntoTheNextQuestion) {
  arm("two", numbered_pack(2));
  app().auto_run_active.set(true);
  app().next_question();
  EXPECT_EQ(display(), "00:00.0");  // a new phase never shows its full length
  app().heartbeat_step();
  // The first step takes one tenth off the 16-second question phase.
  EXPECT_EQ(display(), "00:15.9");
  const int first = app().current_q_index;

  // One step was already taken above, so the 160 steps of the 16-second question are the count
  // plus one.
  EXPECT_EQ(steps_until_state_changes() + 1, 160);
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_EQ(display(), "00:00.0");
  // Entering the first clue loads its full 10 seconds even though the display still reads zero.
  EXPECT_EQ(app().current_countdown, 10.0);
  EXPECT_EQ(steps_until_state_changes(), 100);
  EXPECT_EQ(app().game_state, STATE_CLUE2);
  clear_audio();
  // Earlier sounds are cleared so only the second clue's ticks and the reveal cue are recorded.
  EXPECT_EQ(steps_until_state_changes(), 80);
  EXPECT_EQ(app().game_state, STATE_REVEAL);
  // Six ticks; the last shares its step with the reveal's cue.
  EXPECT_EQ(audio().plays(),
            (QStringList{"tick.wav", "tick.wav", "tick.wav", "tick.wav", "tick.wav", "tick.wav", "reveal.wav"}));
  // The 6-second reveal ends in the gap, whose prompter counts the default delay of 3.
  EXPECT_EQ(steps_until_state_changes(), 60);
  EXPECT_EQ(app().game_state, STATE_BETWEEN);
  EXPECT_EQ(prompter(), "NEXT ZORP IN 3...");
  // 29 of the gap's 30 steps leave one tenth on the display.
  steps(29);
  EXPECT_EQ(prompter(), "NEXT ZORP IN 3...");  // the console does not count the gap
  EXPECT_EQ(display(), "00:00.1");
  clear_audio();
  // The 30th step ends the gap and starts the next question.
  app().heartbeat_step();
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  EXPECT_NE(app().current_q_index, first);
  EXPECT_EQ(audio().events, (QStringList{"stop_music", "play:question.wav"}));
  // Each question shown adds its answer to the history, so two have been shown.
  EXPECT_EQ(app().history_list.size(), 2);
}

// A tick sounds on each step that brings the second clue to a whole second of 5 or less, never on
// its starting value. With a length of 3 the first tick is at 2.0, and a length of 0 sounds
// nothing and never leaves the clue.
TEST_F(ProductionClock, TicksFallOnWholeSecondsOfTheSecondClueOnly) {
  const struct {
    int clue2;
    QStringList at;  // the display as each tick sounds
  } cases[] = {{8, {"00:05.0", "00:04.0", "00:03.0", "00:02.0", "00:01.0", "00:00.0"}},
               {3, {"00:02.0", "00:01.0", "00:00.0"}},
               {0, {}}};
  for (const auto& c : cases) {
    arm("one", numbered_pack(1));
    app().next_question();
    // Set before entering the clue so the clue starts from this length.
    app().t_clue2.set(c.clue2);
    app().set_game_state(STATE_CLUE2);
    QStringList ticks;
    for (int i = 0; i < 100; ++i) {
      clear_audio();
      app().heartbeat_step();
      if (audio().plays().contains("tick.wav")) ticks << display();
    }
    EXPECT_EQ(ticks, c.at) << c.clue2;
    EXPECT_EQ(app().game_state, c.clue2 > 0 ? STATE_REVEAL : STATE_CLUE2);
  }
}

TEST_F(ProductionClock, NoTicksAndNoAdvanceForAClueInterruptedByABreak) {
  arm("one", numbered_pack(1));
  app().next_question();
  app().set_game_state(STATE_CLUE2);
  steps(40);  // 4.0 left
  // The break stops the clue: 60 further steps, more than its remaining 4.0 seconds, bring no
  // ticks, no reveal and a countdown of zero.
  app().trigger_break();
  clear_audio();
  steps(60);
  EXPECT_TRUE(audio().plays().isEmpty());
  EXPECT_EQ(app().current_countdown, 0.0);
  EXPECT_EQ(display(), "00:00.0");
  EXPECT_EQ(app().game_state, STATE_BREAK);
}

TEST_F(ProductionClock, PauseFreezesCountAndDisplay) {
  arm("one", numbered_pack(1));
  app().next_question();
  steps(25);
  // 25 steps take 2.5 off the question's 16 seconds.
  EXPECT_EQ(display(), "00:13.5");
  // While paused, steps change neither countdown nor display; the first step after resuming takes
  // the tenth again.
  app().is_paused = true;
  steps(500);
  EXPECT_EQ(app().current_countdown, 13.5);
  EXPECT_EQ(display(), "00:13.5");
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  app().is_paused = false;
  app().heartbeat_step();
  EXPECT_EQ(display(), "00:13.4");
}

TEST_F(ProductionClock, ALongPhaseShowsMinutes) {
  arm("one", numbered_pack(1));
  app().t_question.set(100);
  app().next_question();
  app().heartbeat_step();
  // 100 seconds less one tenth shows as one minute and 39.9 seconds.
  EXPECT_EQ(display(), "01:39.9");
}

TEST_F(ProductionClock, WithoutAutoRunTheShowRestsAtTheEndOfTheReveal) {
  arm("two", numbered_pack(2));
  app().next_question();
  app().set_game_state(STATE_REVEAL);
  // Without auto run the reveal reaching zero does not move on, even over 1000 steps.
  EXPECT_EQ(steps_until_state_changes(1000), -1);
  EXPECT_EQ(app().game_state, STATE_REVEAL);
  EXPECT_EQ(display(), "00:00.0");
  app().auto_run_active.set(true);  // too late: the decision was taken at zero
  steps(100);
  EXPECT_EQ(app().game_state, STATE_REVEAL);
}

// The switches are read only when the gap's 30 steps run out, here set after 10 of them.
// auto_advance alone still starts the next question, while auto run without auto_advance leaves
// the show in the gap.
TEST_F(ProductionClock, TheSwitchesAsTheyStandWhenTheGapRunsOut) {
  const struct {
    bool auto_advance, auto_run;
    QString ends_in;
  } cases[] = {{true, false, STATE_QUESTION}, {false, true, STATE_BETWEEN}};
  for (const auto& c : cases) {
    arm("two", numbered_pack(2));
    app().auto_run_active.set(true);
    app().auto_advance.set(true);
    app().next_question();
    app().set_game_state(STATE_BETWEEN);
    steps(10);
    app().auto_advance.set(c.auto_advance);
    app().auto_run_active.set(c.auto_run);
    steps(20);
    EXPECT_EQ(app().game_state, c.ends_in) << c.auto_advance << c.auto_run;
    app().auto_advance.set(true);  // switched back on at zero: the show stays put
    steps(20);
    EXPECT_EQ(app().game_state, c.ends_in);
  }
}

// Arming removes the current question: a phase then runs out into nothing,
// while the gap's end takes the new pack's first question by itself.
TEST_F(ProductionClock, ArmingMidPhaseRestsArmingInTheGapCarriesOn) {
  const struct {
    QString armed_in;
    QString ends_in;
    bool new_question;
  } cases[] = {{STATE_CLUE1, STATE_CLUE1, false}, {STATE_BETWEEN, STATE_QUESTION, true}};
  for (const auto& c : cases) {
    arm("old", numbered_pack(2));
    app().auto_run_active.set(true);
    app().next_question();
    // In the gap, 5 steps leave 2.5 of 3 seconds, so 25 more end it and the other 75 take 7.5 off
    // the new question's 16, leaving 8.5. In the clue the countdown simply runs out to zero.
    app().set_game_state(c.armed_in);
    steps(5);
    arm("new", {{"New question", "New answer", "", ""}});
    steps(100);  // past the end of the clue and of the gap
    EXPECT_EQ(app().current_countdown, c.new_question ? 8.5 : 0.0);
    EXPECT_EQ(app().game_state, c.ends_in) << c.armed_in.toStdString();
    // An index of -1 means no question is current after arming.
    EXPECT_EQ(app().current_q_index, c.new_question ? 0 : -1);
    EXPECT_EQ(app().history_list, c.new_question ? QStringList{"NEW ANSWER"} : QStringList{});
  }
}

TEST_F(ProductionClock, ADelayOfZeroNeverEndsTheGap) {
  arm("two", numbered_pack(2));
  app().auto_run_active.set(true);
  // A delay of zero shows 0 in the prompter and the gap never ends, so only the first question
  // reaches the history.
  app().auto_interval.set(0);
  app().next_question();
  app().set_game_state(STATE_REVEAL);
  steps(60);
  EXPECT_EQ(app().game_state, STATE_BETWEEN);
  EXPECT_EQ(prompter(), "NEXT ZORP IN 0...");
  steps(1000);
  EXPECT_EQ(app().game_state, STATE_BETWEEN);
  EXPECT_EQ(app().history_list.size(), 1);
}

// When the gap ends with the pack used up, an info dialog says so once, auto run switches off and
// the gap rests at zero; later steps bring no more dialogs.
TEST_F(ProductionClock, AnExhaustedPackAtTheGapsEndRestsInTheGap) {
  arm("one", numbered_pack(1));
  app().auto_run_active.set(true);
  app().next_question();
  app().set_game_state(STATE_BETWEEN);
  steps(30);
  ASSERT_EQ(dialogs().of_kind("info").size(), 1);
  EXPECT_EQ(dialogs().calls[0].text, "Pack exhausted.");
  EXPECT_FALSE(app().auto_run_active.get());
  EXPECT_EQ(app().game_state, STATE_BETWEEN);
  EXPECT_EQ(app().current_countdown, 0.0);
  steps(100);
  EXPECT_EQ(dialogs().calls.size(), 1);
}

// A total of 3 splits into 1, 0, 0 and 0, so the question runs 10 steps and the zero-length first
// clue never ends.
TEST_F(ProductionClock, ATotalOfThreeMovesToTheFirstClueAndRests) {
  app().total_timer_input.set(3);
  app().auto_calculate_timers();
  arm("one", numbered_pack(1));
  app().next_question();
  EXPECT_EQ(steps_until_state_changes(1000), 10);
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_EQ(steps_until_state_changes(1000), -1);
  EXPECT_EQ(display(), "00:00.0");
}

// A total of -10 gives a question of -4 seconds, which no step changes and which shows as zero.
TEST_F(ProductionClock, NegativeDurationsRestWithoutCounting) {
  app().total_timer_input.set(-10);
  app().auto_calculate_timers();
  arm("one", numbered_pack(1));
  app().next_question();
  EXPECT_EQ(app().current_countdown, -4.0);
  EXPECT_EQ(steps_until_state_changes(1000), -1);
  EXPECT_EQ(app().current_countdown, -4.0);
  EXPECT_EQ(display(), "00:00.0");
}

TEST_F(ProductionClock, EveryBeatArmsExactlyOneNextBeat) {
  QTimer* beat = app().heartbeat_timer;
  // The beat fires once after 100 ms with a precise timer, so each beat must start the next.
  EXPECT_TRUE(beat->isSingleShot());
  EXPECT_EQ(beat->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(beat->interval(), 100);

  arm("one", numbered_pack(1));
  app().auto_run_active.set(true);
  // Each situation is a path a beat can take: a plain step, paused, a fresh question, a phase
  // reaching zero with an empty clue length, a gap ending with the only question already used, and
  // a break.
  const std::function<void()> situations[] = {
      [] {},
      [this] { app().is_paused = true; },
      [this] {
        app().is_paused = false;
        app().next_question();
      },
      [this] {
        app().t_clue1.set_text("");
        app().current_countdown = 0.1;
      },
      [this] {
        app().set_game_state(STATE_BETWEEN);
        app().current_countdown = 0.1;
      },  // exhausted
      [this] { app().trigger_break(); },
  };
  for (const auto& situation : situations) {
    // Stopped first so only the beats can make it active; the second beat finds the timer already
    // running and must leave it running.
    beat->stop();
    situation();
    app().timer_heartbeat();
    app().timer_heartbeat();
    EXPECT_TRUE(beat->isActive());
  }
}

// A dialog service that fails, standing in for anything a step may run into.
class FailingDialogs : public ScriptedDialogs {
 public:
  // Throws on every info call, the dialog the exhausted-pack path raises at the gap's end.
  void info(const QString&, const QString&) override { throw std::runtime_error("no display"); }
};

TEST_F(ProductionClock, AFailingStepStillArmsTheNext) {
  QMainWindow window;
  AppServices services;
  services.dialogs = std::make_unique<FailingDialogs>();
  services.audio = std::make_unique<RecordingAudio>();
  TrivoraApp failing(&window, std::move(services));
  // Stopped so that only the explicit timer_heartbeat calls below drive it.
  failing.heartbeat_timer->stop();
  failing.library.insert("one", numbered_pack(1));
  failing.quiz_selector->addItem("one");
  // Selects the one-question pack by hand, since this app is built outside the fixture.
  failing.on_quiz_selected();
  failing.auto_run_active.set(true);
  failing.next_question();
  failing.set_game_state(STATE_BETWEEN);
  // The 30th beat ends the gap on the exhausted pack, so info throws inside that beat; the timer
  // must still be active and the countdown at zero.
  for (int i = 0; i < 30; ++i) failing.timer_heartbeat();
  EXPECT_TRUE(failing.heartbeat_timer->isActive());
  EXPECT_EQ(failing.current_countdown, 0.0);
  failing.timer_heartbeat();
  EXPECT_TRUE(failing.heartbeat_timer->isActive());
}

}  // namespace
}  // namespace trivora::testing
