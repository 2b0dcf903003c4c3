// Intermission music and cues as the show drives them: only the next
// question stops the music; stopping the show, an exhausted pack, muting,
// the phases and the break clock running out all leave it alone.
#include <QComboBox>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include "show/show_texts.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// Each row holds four strings numbered by the row index: question, answer and two clues.
Pack small_pack(int size) {
  Pack pack;
  for (int i = 0; i < size; ++i) {
    const QString n = QString::number(i);
    pack.append({"Question " + n, "Answer " + n, "Clue " + n, "Second clue " + n});
  }
  return pack;
}

class ShowMusic : public AppTest {
 protected:
  // The selector's signals are blocked while the item is added and chosen. This way
  // on_quiz_selected runs exactly once, from the explicit call below.
  void arm(int questions) {
    const QString name = QStringLiteral("Pack.xlsx");
    app().library.insert(name, small_pack(questions));
    {
      const QSignalBlocker quiet(app().quiz_selector);
      app().quiz_selector->addItem(name);
      app().quiz_selector->setCurrentIndex(app().quiz_selector->findText(name));
    }
    app().on_quiz_selected();
  }
  // A question on air, then the intermission with its music.
  void into_break_with_music(int questions = 3) {
    arm(questions);
    // A question must be on air before the intermission, as the tests below always do it.
    app().next_question();
    app().trigger_break();
    ASSERT_TRUE(audio().music_is_playing);
    // The events are cleared so a test sees only what happens after the music has started.
    audio().events.clear();
  }
  // Keeps only the events whose text contains "music": stop_music, load_music and play_music.
  QStringList music_events() const {
    QStringList found;
    for (const QString& e : harness->audio->events)
      if (e.contains(QStringLiteral("music"))) found << e;
    return found;
  }
};

TEST_F(ShowMusic, MutingDuringTheMusicLeavesItUntilTheNextQuestion) {
  into_break_with_music();
  app().sounds_muted.set(true);
  // Twenty break steps while muted must neither stop the music nor touch it.
  for (int i = 0; i < 20; ++i) app().break_step();
  EXPECT_TRUE(music_events().isEmpty());
  EXPECT_TRUE(audio().music_is_playing);

  app().next_question();
  // The next question stops the music even while muted.
  EXPECT_EQ(music_events(), QStringList{"stop_music"});
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  EXPECT_TRUE(audio().plays().isEmpty());  // the muted question cue
}

TEST_F(ShowMusic, IntermissionAgainRestartsTheMusicUnlessMuted) {
  into_break_with_music();
  // Calling an intermission while one is already running stops the music, then reloads and plays
  // it again.
  app().trigger_break();
  EXPECT_EQ(music_events(), (QStringList{"stop_music", "load_music:intermission.wav", "play_music"}));

  audio().events.clear();
  // When muted, a repeated intermission leaves the running music untouched and sends no music
  // events.
  app().sounds_muted.set(true);
  app().trigger_break();
  EXPECT_TRUE(music_events().isEmpty());
  EXPECT_TRUE(audio().music_is_playing);
  EXPECT_GE(app().break_timer_remaining, 599.0);  // the clock started again
}

TEST_F(ShowMusic, AnIntermissionBegunMutedStaysSilentAfterUnmuting) {
  arm(2);
  app().next_question();
  app().sounds_muted.set(true);
  audio().events.clear();
  // The break begins muted, so no music is loaded or played.
  app().trigger_break();
  app().sounds_muted.set(false);
  // Unmuting afterwards does not start the music during the remaining break steps.
  for (int i = 0; i < 20; ++i) app().break_step();
  EXPECT_TRUE(music_events().isEmpty());
  EXPECT_EQ(app().game_state, STATE_BREAK);
}

TEST_F(ShowMusic, StopShowLeavesTheMusicAndTheNextQuestionStopsIt) {
  into_break_with_music();
  // Queues the Yes answer for the confirmation that stop_game asks for.
  dialogs().yes_no_answers.push_back(true);
  app().stop_game();
  ASSERT_EQ(app().game_state, STATE_IDLE);
  EXPECT_TRUE(music_events().isEmpty());

  app().next_question();
  EXPECT_EQ(music_events(), QStringList{"stop_music"});
  EXPECT_EQ(app().game_state, STATE_QUESTION);
}

TEST_F(ShowMusic, AnExhaustedPackLeavesTheMusicPlaying) {
  // The one-question pack is used up by into_break_with_music, so the next question finds the pack
  // empty.
  into_break_with_music(1);
  app().next_question();
  ASSERT_FALSE(dialogs().calls.isEmpty());
  EXPECT_EQ(dialogs().calls.last().title, "End");
  EXPECT_EQ(dialogs().calls.last().text, "Pack exhausted.");
  EXPECT_TRUE(music_events().isEmpty());
  EXPECT_TRUE(audio().music_is_playing);
}

TEST_F(ShowMusic, PhasesArmingAndTheBreakClockRunningOutLeaveTheMusic) {
  into_break_with_music();
  for (const QString& phase : {STATE_CLUE1, STATE_CLUE2, STATE_REVEAL}) app().set_game_state(phase);
  // A second intermission restarts the music. Its events are cleared so that only the clock
  // run-out and the re-arm are checked.
  app().trigger_break();
  audio().events.clear();
  while (app().break_timer_remaining > 0.0) app().break_step();
  arm(2);
  EXPECT_TRUE(music_events().isEmpty());
  EXPECT_TRUE(audio().music_is_playing);
}

TEST_F(ShowMusic, AWholeRoundSoundsItsCuesAndNeverNoClue) {
  arm(2);
  app().next_question();
  for (const QString& phase : {STATE_CLUE1, STATE_CLUE2, STATE_REVEAL}) app().set_game_state(phase);
  // Two clue phases each play clue.wav. The sequence begins with start.wav before question.wav,
  // and no_clue.wav never plays.
  EXPECT_EQ(audio().plays(), (QStringList{"start.wav", "question.wav", "clue.wav", "clue.wav", "reveal.wav"}));
}

class ShowWithoutSound : public ShowMusic {
  // The recording audio reports that opening failed.
  HarnessOptions options() const override { return {.audio_opens = false}; }
};

TEST_F(ShowWithoutSound, IntermissionRunsItsClockWithoutMusic) {
  arm(2);
  app().next_question();
  app().trigger_break();
  EXPECT_EQ(app().game_state, STATE_BREAK);
  EXPECT_GE(app().break_timer_remaining, 599.0);  // the break clock runs
  app().next_question();
  // Only the opening attempt is recorded: no load, play or stop is sent to an output that did not
  // open.
  EXPECT_EQ(audio().events, QStringList{"open"});
}

}  // namespace
}  // namespace trivora::testing
