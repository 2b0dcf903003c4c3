// The real SDL2_mixer output: on the dummy driver (opens, loads, plays), on
// the disk driver (what reaches the speakers, sample by sample) and with no
// usable driver at all.
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <chrono>

#include "app/folders.h"
#include "sound/cue_player.h"
#include "sound/sfx_factory.h"
#include "sound/tone_synthesis.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// Chooses the SDL audio driver for one test; the test main's dummy comes
// back afterwards. SDL reads it each time the audio subsystem starts.
class AudioDriver {
 public:
  explicit AudioDriver(const char* driver) : old_(qgetenv("SDL_AUDIODRIVER")) { qputenv("SDL_AUDIODRIVER", driver); }
  ~AudioDriver() { qputenv("SDL_AUDIODRIVER", old_); }

 private:
  QByteArray old_;
};

// The disk driver writes the mixed output, raw S16LE stereo, to a file.
class DiskCapture {
 public:
  DiskCapture() : driver_("disk") { qputenv("SDL_DISKAUDIOFILE", path().toLocal8Bit()); }
  ~DiskCapture() { qunsetenv("SDL_DISKAUDIOFILE"); }

  QString path() const { return dir_.filePath(QStringLiteral("out.raw")); }

  // Waits for the driver to have produced this much output. The driver runs
  // at about real time; the deadline only guards against a hang.
  bool wait_for_seconds(double seconds) const {
    const qint64 bytes = static_cast<qint64>(seconds * 44100) * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QFileInfo(path()).size() < bytes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QThread::msleep(5);
    }
    return true;
  }

  // Left-channel samples of everything written (read after the output closed).
  QList<qint16> left_channel() const {
    const QByteArray raw = read_file(path());
    QList<qint16> left;
    for (qsizetype at = 0; at + 4 <= raw.size(); at += 4) left << qFromLittleEndian<qint16>(raw.constData() + at);
    return left;
  }
  bool channels_equal() const {
    const QByteArray raw = read_file(path());
    for (qsizetype at = 0; at + 4 <= raw.size(); at += 4)
      if (raw.mid(at, 2) != raw.mid(at + 2, 2)) return false;
    return true;
  }

 private:
  AudioDriver driver_;
  QTemporaryDir dir_;
};

qsizetype count_non_zero(const QList<qint16>& samples) {
  return std::count_if(samples.begin(), samples.end(), [](qint16 v) { return v != 0; });
}

qsizetype first_non_zero(const QList<qint16>& samples) {
  const auto it = std::find_if(samples.begin(), samples.end(), [](qint16 v) { return v != 0; });
  return it == samples.end() ? -1 : it - samples.begin();
}

int max_difference(const QList<qint16>& a, const QList<qint16>& b) {
  if (a.size() != b.size()) return 65536;
  int worst = 0;
  for (qsizetype i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// A whole application on the real SDL output, with the cue files the tone
// generator makes in the local cue folder (the resource folder has none).
struct RealAudioApp {
  explicit RealAudioApp(const std::function<void(const QString& sfx)>& prepare = {}) {
    resource_dir = home.file(QStringLiteral("resources"));
    QDir().mkpath(resource_dir);
    sfx = home.file(QStringLiteral("Desktop/Trivora/sound_effect"));
    if (prepare) {
      QDir().mkpath(sfx);
      prepare(sfx);
    }
    if (const auto failure = init_folders(resource_dir)) ADD_FAILURE() << failure->toStdString();
    AppServices services;
    services.dialogs = std::make_unique<ScriptedDialogs>();
    services.audio = make_sdl_audio_out();
    app = std::make_unique<TrivoraApp>(&window, std::move(services));
    app->heartbeat_timer->stop();
  }
  ~RealAudioApp() { app.reset(); }

  TempHome home;
  QString resource_dir;
  QString sfx;
  QMainWindow window;
  std::unique_ptr<TrivoraApp> app;
};

QStringList cue_keys(const TrivoraApp& app) { return app.sounds.keys(); }

TEST(SdlAudioOut, OpensOnTheDummyDriverAgainAndAgain) {
  for (int round = 0; round < 3; ++round) {
    auto out = make_sdl_audio_out();
    ASSERT_TRUE(out->open()) << "round " << round;
    EXPECT_TRUE(out->open());  // a second open of the same output is harmless
    EXPECT_FALSE(out->music_playing());
  }
}

TEST(SdlAudioOut, WithoutAUsableDriverEverythingIsANoOp) {
  AudioDriver none("nonexistent");
  auto out = make_sdl_audio_out();
  EXPECT_FALSE(out->open());
  QTemporaryDir dir;
  const QString cue = dir.filePath("tick.wav");
  write_file(cue, tone_wave_bytes({{1000, 0.02}}));
  EXPECT_EQ(out->load_sound(cue), nullptr);
  EXPECT_FALSE(out->load_music(cue));
  EXPECT_FALSE(out->play_music_looped());
  EXPECT_FALSE(out->music_playing());
  out->stop_music();
}

TEST(SdlAudioOut, StartUpWithoutADeviceLeavesTheShowSilentButWorking) {
  AudioDriver none("nonexistent");
  RealAudioApp real;
  EXPECT_FALSE(real.app->audio_ok);
  EXPECT_TRUE(real.app->sounds.isEmpty());
  EXPECT_EQ(QDir(real.sfx).entryList(QDir::Files).size(), 7);  // still generated
  write_file(real.sfx + "/" + INTERMISSION_MUSIC_FILE, tone_wave_bytes({{440, 0.1}}));
  for (const auto& cue : cue_table()) real.app->play_sfx(cue.first);
  real.app->start_break_music();
  EXPECT_FALSE(real.app->audio->music_playing());
  real.app->stop_music_for_next_question();
}

TEST(SdlAudioOut, StartUpLoadsTheSixCuesButNotNoClue) {
  RealAudioApp real;
  EXPECT_TRUE(real.app->audio_ok);
  EXPECT_EQ(cue_keys(*real.app), (QStringList{"c", "q", "r", "start", "tick", "win"}));
  // Cues may overlap themselves; none of this may stall or crash.
  for (int i = 0; i < 12; ++i) real.app->play_sfx(QStringLiteral("tick"));
  real.app->play_sfx(QStringLiteral("no_clue"));
  real.app->play_sfx(QStringLiteral("bogus"));
}

// Broken cue files cost only their own cue; garbage music costs only the music.
TEST(SdlAudioOut, BrokenFilesAreSilentAndTheRestWorks) {
  RealAudioApp real([](const QString& sfx) {
    write_file(sfx + "/question.wav", "this is not a wave file at all, just text");
    QByteArray truncated = tone_wave_bytes({{880, 0.05}, {1109, 0.2}});
    truncated.truncate(300);
    write_file(sfx + "/clue.wav", truncated);
    write_file(sfx + "/reveal.wav", "");
    QDir().mkpath(sfx + "/tick.wav");
    write_file(sfx + "/win.wav", QByteArray(44, '\0') + QByteArray(1000, '\x7f'));
    write_file(sfx + "/" + INTERMISSION_MUSIC_FILE,
               QByteArray("RIFF\xff\xff\xff\x7fWAVEjunk", 16) + QByteArray(5000, 'x'));
  });
  ASSERT_TRUE(real.app->audio_ok);
  const QStringList loaded = cue_keys(*real.app);
  for (const QString key : {"q", "r", "tick", "win"}) EXPECT_FALSE(loaded.contains(key)) << key.toStdString();
  EXPECT_TRUE(loaded.contains("start"));  // generated, since nothing was there
  for (const auto& cue : cue_table()) real.app->play_sfx(cue.first);
  real.app->start_break_music();
  EXPECT_FALSE(real.app->audio->music_playing());
  real.app->stop_music_for_next_question();
}

// Windows has no permission bits that make a folder unreadable.
#ifndef Q_OS_WIN
TEST(SdlAudioOut, AnUnreadableCueFolderIsSilent) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  RealAudioApp real([](const QString& sfx) {
    for (const ToneFile& row : tone_table()) write_file(sfx + "/" + row.file, tone_wave_bytes(row.tones));
    QFile::setPermissions(sfx, QFileDevice::Permissions());
  });
  QFile::setPermissions(real.sfx, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(real.app->sounds.isEmpty());
  real.app->play_sfx(QStringLiteral("q"));
}
#endif

TEST(SdlAudioOutOnDisk, AQuestionCueReachesTheOutput) {
  DiskCapture disk;
  {
    RealAudioApp real;
    ASSERT_TRUE(real.app->audio_ok);
    real.app->play_sfx(QStringLiteral("q"));
    ASSERT_TRUE(disk.wait_for_seconds(1.0));
  }
  const QList<qint16> out = disk.left_channel();
  EXPECT_TRUE(disk.channels_equal());
  // The cue arrives unchanged: the tone table's own first samples, then the
  // rest of its half second.
  const qsizetype start = first_non_zero(out);
  ASSERT_GT(start, 0);
  EXPECT_EQ(out.mid(start - 1, 8), (QList<qint16>{0, 2052, 4097, 6126, 8130, 10103, 12036, 13921}));
  EXPECT_GT(count_non_zero(out), 21000);
  EXPECT_LT(count_non_zero(out), 22050);
}

TEST(SdlAudioOutOnDisk, MutedCuesStaySilent) {
  DiskCapture disk;
  {
    RealAudioApp real;
    ASSERT_TRUE(real.app->audio_ok);
    real.app->sounds_muted.set(true);
    for (const auto& cue : cue_table()) real.app->play_sfx(cue.first);
    real.app->start_break_music();
    ASSERT_TRUE(disk.wait_for_seconds(1.0));
  }
  EXPECT_EQ(count_non_zero(disk.left_channel()), 0);
}

TEST(SdlAudioOutOnDisk, IntermissionMusicLoops) {
  // A fifth of a second: a short tone burst, then silence.
  QByteArray music = tone_wave_bytes({{700, 0.05}});
  const int loop_frames = 8820;
  music.append(QByteArray((loop_frames - 2205) * 2, '\0'));
  music.replace(0, 44, wav_header(loop_frames * 2));

  DiskCapture disk;
  {
    RealAudioApp real([&](const QString& sfx) { write_file(sfx + "/" + INTERMISSION_MUSIC_FILE, music); });
    ASSERT_TRUE(real.app->audio_ok);
    real.app->start_break_music();
    EXPECT_TRUE(real.app->audio->music_playing());
    ASSERT_TRUE(disk.wait_for_seconds(1.5));
    EXPECT_TRUE(real.app->audio->music_playing());
  }
  const QList<qint16> out = disk.left_channel();
  const qsizetype start = first_non_zero(out) - 1;
  ASSERT_GE(start, 0);
  QList<qint16> once;
  for (int i = 0; i < loop_frames; ++i) once << qFromLittleEndian<qint16>(music.constData() + 44 + i * 2);
  // The music path scales by its volume, which may round a sample by one.
  ASSERT_LE(max_difference(out.mid(start, loop_frames), once), 1);
  int repeats = 0;
  for (qsizetype at = start + loop_frames; at + loop_frames <= out.size(); at += loop_frames) {
    EXPECT_EQ(out.mid(at, loop_frames), out.mid(start, loop_frames)) << "repeat " << repeats + 1;
    ++repeats;
  }
  EXPECT_GE(repeats, 3);
}

}  // namespace
}  // namespace trivora::testing
