// The cue player against a recording output: which sounds are loaded, which
// are played, and when the intermission music starts and stops.
#include <QCheckBox>
#include <QFile>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "sound/cue_player.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// Cue files live in this folder; removing or rewriting one here changes what open_audio and
// start_break_music find on their next call.
QString cue_file(const QString& name) { return join_path(SFX_FOLDER, name); }

using CuePlayer = AppTest;

// The recording output logs the device open first, then one load per cue in table order; sounds
// ends with six keys, one per loaded file.
TEST_F(CuePlayer, LoadsTheSixCuesInTableOrderAndNeverNoClue) {
  EXPECT_TRUE(app().audio_ok);
  EXPECT_EQ(audio().events, (QStringList{"open", "load:question.wav", "load:clue.wav", "load:reveal.wav",
                                         "load:tick.wav", "load:win.wav", "load:start.wav"}));
  EXPECT_EQ(app().sounds.size(), 6);
}

// Each table key plays its file once, in table order; the two extra "q" plays both reach the
// output, so a cue already sounding is not skipped.
TEST_F(CuePlayer, EachKeyPlaysItsOwnFileOnceAndRepeatsOverlap) {
  for (const auto& cue : cue_table()) app().play_sfx(cue.first);
  app().play_sfx(QStringLiteral("q"));
  app().play_sfx(QStringLiteral("q"));
  EXPECT_EQ(audio().plays(), (QStringList{"question.wav", "clue.wav", "reveal.wav", "tick.wav", "win.wav", "start.wav",
                                          "question.wav", "question.wav"}));
}

// Keys match exactly: "Q" stays silent though "q" plays. Muting silences every table cue, and
// unmuting takes effect on the very next play.
TEST_F(CuePlayer, UnknownKeysAndMutedCuesAreSilent) {
  for (const QString key : {"no_clue", "bogus", "", "Q"}) app().play_sfx(key);
  app().sounds_muted.set(true);
  for (const auto& cue : cue_table()) app().play_sfx(cue.first);
  EXPECT_TRUE(audio().plays().isEmpty());
  app().sounds_muted.set(false);
  app().play_sfx(QStringLiteral("win"));
  EXPECT_EQ(audio().plays(), QStringList{"win.wav"});
}

// The box is found by its label; the window must be exposed before a mouse click reaches it, and x
// = 8 lands on the indicator at the box's left edge.
TEST_F(CuePlayer, TheConsoleMuteBoxSilencesCuesAndTheIntermissionStart) {
  QCheckBox* mute = nullptr;
  for (auto* box : harness->window->findChildren<QCheckBox*>())
    if (box->text() == QStringLiteral("MUTE SOUND EFFECTS")) mute = box;
  ASSERT_NE(mute, nullptr);
  harness->window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window.get()));
  const auto click = [mute] { QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(8, mute->height() / 2)); };

  click();
  ASSERT_TRUE(app().sounds_muted.get());
  // Clearing the events after muting means only what muted calls emit is checked.
  audio().events.clear();
  app().play_sfx(QStringLiteral("win"));
  app().play_sfx(QStringLiteral("tick"));
  app().start_break_music();
  EXPECT_TRUE(audio().events.isEmpty());

  click();
  ASSERT_FALSE(app().sounds_muted.get());
  app().play_sfx(QStringLiteral("win"));
  EXPECT_EQ(audio().plays(), QStringList{"win.wav"});
}

// Reopening after the deletion tests that a cue missing at load gets no key, while the other cues
// still play.
TEST_F(CuePlayer, ACueMissingAtStartUpStaysSilent) {
  ASSERT_TRUE(QFile::remove(cue_file("start.wav")));
  audio().events.clear();
  app().open_audio();
  EXPECT_FALSE(audio().events.contains("load:start.wav"));
  EXPECT_FALSE(app().sounds.contains("start"));
  app().play_sfx(QStringLiteral("start"));
  app().play_sfx(QStringLiteral("r"));
  EXPECT_EQ(audio().plays(), QStringList{"reveal.wav"});
}

// One row per start situation: mute, music already running, whether the music file exists, and the
// exact events expected.
struct MusicStartCase {
  const char* name;
  bool muted;
  bool already_playing;
  bool file_present;
  QStringList events;
};

TEST_F(CuePlayer, IntermissionMusicStartFollowsMuteAndTheFile) {
  // For example "restarts what plays": unmuted, music running, file present, so the start stops
  // the music, loads the file again and plays it.
  const QList<MusicStartCase> cases = {
      {"plays from the start", false, false, true, {"load_music:intermission.wav", "play_music"}},
      {"restarts what plays", false, true, true, {"stop_music", "load_music:intermission.wav", "play_music"}},
      {"muted: nothing, music plays on", true, true, true, {}},
      {"muted: nothing starts", true, false, true, {}},
      {"no file: nothing", false, true, false, {}},
  };
  // The bytes are kept so that every row needing the file can write it back.
  const QByteArray music = read_file(cue_file(INTERMISSION_MUSIC_FILE));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_present)
      write_file(cue_file(INTERMISSION_MUSIC_FILE), music);
    else
      QFile::remove(cue_file(INTERMISSION_MUSIC_FILE));
    app().sounds_muted.set(c.muted);
    audio().music_is_playing = c.already_playing;
    audio().events.clear();
    app().start_break_music();
    EXPECT_EQ(audio().events, c.events);
    // Music runs afterwards if it already ran or if the start emitted events; a muted or fileless
    // start leaves the earlier state as it was.
    EXPECT_EQ(audio().music_is_playing, c.already_playing || !c.events.isEmpty());
  }
}

// Mute only governs starting sounds; stopping the music for the next question emits stop_music
// either way.
TEST_F(CuePlayer, TheNextQuestionStopsMusicEvenWhenMuted) {
  for (bool muted : {false, true}) {
    app().sounds_muted.set(muted);
    audio().music_is_playing = true;
    audio().events.clear();
    app().stop_music_for_next_question();
    EXPECT_EQ(audio().events, QStringList{"stop_music"});
  }
}

class CuePlayerWithoutDevice : public AppTest {
  // The harness makes the device open fail, so audio_ok stays false.
  HarnessOptions options() const override { return {.audio_opens = false}; }
};

TEST_F(CuePlayerWithoutDevice, EveryRequestIsANoOp) {
  EXPECT_FALSE(app().audio_ok);
  EXPECT_TRUE(app().sounds.isEmpty());
  for (const auto& cue : cue_table()) app().play_sfx(cue.first);
  app().start_break_music();
  app().stop_music_for_next_question();
  // Only the failed open is logged: nothing is loaded, played or stopped afterwards.
  EXPECT_EQ(audio().events, QStringList{"open"});
}

}  // namespace
}  // namespace trivora::testing
