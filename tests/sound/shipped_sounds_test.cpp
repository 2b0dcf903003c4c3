// The sounds that ship in assets/sound_effect: every one loads in the real
// mixer, and the intermission music loops without a click.
#include <QtEndian>

#include <gtest/gtest.h>

#include "sound/audio_out.h"
#include "sound/cue_player.h"
#include "sound/tone_synthesis.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

QString shipped(const QString& name) {
  return QStringLiteral(TRIVORA_SOURCE_DIR) + QStringLiteral("/assets/sound_effect/") + name;
}

TEST(ShippedSounds, EveryCueAndTheMusicLoadInTheMixer) {
  auto out = make_sdl_audio_out();
  ASSERT_TRUE(out->open());
  for (const ToneFile& row : tone_table())
    EXPECT_NE(out->load_sound(shipped(row.file)), nullptr) << row.file.toStdString();
  EXPECT_TRUE(out->load_music(shipped(INTERMISSION_MUSIC_FILE)));
  EXPECT_TRUE(out->play_music_looped());
  EXPECT_TRUE(out->music_playing());
}

// The shipped cues keep the generated cues' format and length, but ease in
// and out: a cue that starts or stops mid-wave clicks.
TEST(ShippedSounds, CuesMatchTheToneTableLengthAndStartAndEndInSilence) {
  for (const ToneFile& row : tone_table()) {
    SCOPED_TRACE(row.file.toStdString());
    const QByteArray wav = read_file(shipped(row.file));
    ASSERT_EQ(wav.size(), tone_wave_bytes(row.tones).size());
    EXPECT_EQ(wav.left(44), wav_header(static_cast<quint32>(wav.size() - 44)));
    const qint16 first = qFromLittleEndian<qint16>(wav.constData() + 44);
    const qint16 last = qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2);
    EXPECT_LE(std::abs(first), 16);
    EXPECT_LE(std::abs(last), 16);
  }
}

TEST(ShippedSounds, IntermissionMusicLoopsSeamlesslyWithoutClipping) {
  const QByteArray wav = read_file(shipped(INTERMISSION_MUSIC_FILE));
  ASSERT_GT(wav.size(), 44);
  const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
  const quint16 channels = qFromLittleEndian<quint16>(wav.constData() + 22);
  ASSERT_EQ(wav.left(44), wav_header(static_cast<quint32>(wav.size() - 44), rate, channels));
  ASSERT_EQ(channels, 1);

  QList<int> samples;
  for (qsizetype at = 44; at + 2 <= wav.size(); at += 2) samples << qFromLittleEndian<qint16>(wav.constData() + at);
  const double seconds = static_cast<double>(samples.size()) / rate;
  EXPECT_GE(seconds, 20.0);
  EXPECT_LE(seconds, 40.0);

  int peak = 0;
  int steepest_slope_change = 0;  // second difference: what the ear hears as a click
  for (qsizetype i = 0; i < samples.size(); ++i) {
    peak = std::max(peak, std::abs(samples[i]));
    if (i >= 2)
      steepest_slope_change =
          std::max(steepest_slope_change, std::abs(samples[i] - 2 * samples[i - 1] + samples[i - 2]));
  }
  EXPECT_LT(peak, 32000);
  // Across the loop point the wave carries on as smoothly as anywhere inside.
  const qsizetype n = samples.size();
  const int seam1 = std::abs(samples[0] - 2 * samples[n - 1] + samples[n - 2]);
  const int seam2 = std::abs(samples[1] - 2 * samples[0] + samples[n - 1]);
  EXPECT_LE(std::max(seam1, seam2), steepest_slope_change / 2);
}

}  // namespace
}  // namespace trivora::testing
