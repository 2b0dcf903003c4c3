// Makes the shipped sounds: the seven cue files (the pitches and lengths of
// the tones the program generates when one is missing, but each tone eased in
// and out so the cues do not click) and the intermission music, a soft
// eight-bar chord progression that loops without a seam.
//
//   trivora_assetgen_sounds [OUTDIR]      (default: assets/sound_effect)
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "sound/tone_synthesis.h"

namespace {

using trivora::ToneFile;

constexpr int MUSIC_RATE = 22050;  // mono, 16-bit: small, and plenty for soft pads
constexpr double BEATS_PER_MINUTE = 80.0;
constexpr int BEATS_PER_BAR = 4;
constexpr double BEAT_SECONDS = 60.0 / BEATS_PER_MINUTE;
constexpr double BAR_SECONDS = BEAT_SECONDS * BEATS_PER_BAR;  // 3 s

struct Chord {
  int bass;              // MIDI note
  std::vector<int> pad;  // MIDI notes
};

// I - vi - IV - V - I - vi - ii - V in C: the last bar leads back to the first.
const std::vector<Chord> PROGRESSION = {
    {48, {60, 64, 67}}, {45, {60, 64, 69}}, {41, {60, 65, 69}}, {43, {59, 62, 67}},
    {48, {60, 64, 67}}, {45, {60, 64, 69}}, {50, {62, 65, 69}}, {43, {59, 62, 67}},
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Raised-cosine ramp from 0 to 1 over [0, length].
double ramp(double t, double length) {
  if (t <= 0.0) return 0.0;
  if (t >= length) return 1.0;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * t / length);
}

// Everything is added into a ring the length of the loop, so the tails of the
// last bar fall onto the start of the first one and the loop point is just
// another sample boundary.
class LoopBuffer {
 public:
  explicit LoopBuffer(int samples) : ring_(samples, 0.0) {}

  template <typename Voice>
  void add(double start_s, double length_s, Voice voice) {
    const long first = std::lround(start_s * MUSIC_RATE);
    const long count = std::lround(length_s * MUSIC_RATE);
    const long size = static_cast<long>(ring_.size());
    for (long k = 0; k < count; ++k) ring_[(first + k) % size] += voice(static_cast<double>(k) / MUSIC_RATE);
  }

  std::vector<double>& samples() { return ring_; }

 private:
  std::vector<double> ring_;
};

// A warm pad note: two slightly detuned sines and a quiet octave, swelling in
// and fading out over the next bar's start.
void add_pad(LoopBuffer& out, double start, double hold, int midi, double level) {
  const double f = note_hz(midi);
  const double release = 1.4;
  out.add(start, hold + release, [=](double t) {
    const double env = ramp(t, 0.7) * (1.0 - ramp(t - hold, release));
    const double w = 2.0 * std::numbers::pi * t;
    return level * env * (0.5 * std::sin(w * (f - 0.7)) + 0.5 * std::sin(w * (f + 0.7)) + 0.12 * std::sin(w * 2.0 * f));
  });
}

// A soft plucked note for the arpeggio: quick attack, slow exponential decay.
void add_pluck(LoopBuffer& out, double start, int midi, double level) {
  const double f = note_hz(midi);
  const double length = 1.6;
  out.add(start, length, [=](double t) {
    const double env = ramp(t, 0.012) * std::exp(-t / 0.45) * (1.0 - ramp(t - (length - 0.2), 0.2));
    const double w = 2.0 * std::numbers::pi * f * t;
    return level * env * (std::sin(w) + 0.08 * std::sin(3.0 * w));
  });
}

void add_bass(LoopBuffer& out, double start, double hold, int midi, double level) {
  const double f = note_hz(midi);
  const double release = 0.5;
  out.add(start, hold + release, [=](double t) {
    const double env = ramp(t, 0.08) * (0.75 + 0.25 * std::exp(-t / 0.6)) * (1.0 - ramp(t - hold, release));
    return level * env * std::sin(2.0 * std::numbers::pi * f * t);
  });
}

std::vector<qint16> intermission_samples() {
  const int bars = static_cast<int>(PROGRESSION.size());
  LoopBuffer out(static_cast<int>(std::lround(bars * BAR_SECONDS * MUSIC_RATE)));
  // Arpeggio: chord tones rising and falling, one every half beat, with a
  // rest on the last half beat of each bar to let it breathe.
  const std::vector<int> pattern = {0, 1, 2, 3, 2, 1, 2, -1};
  for (int bar = 0; bar < bars; ++bar) {
    const Chord& chord = PROGRESSION[bar];
    const double start = bar * BAR_SECONDS;
    add_bass(out, start, BAR_SECONDS - 0.25, chord.bass, 0.22);
    for (int note : chord.pad) add_pad(out, start, BAR_SECONDS - 0.4, note, 0.07);
    for (size_t step = 0; step < pattern.size(); ++step) {
      if (pattern[step] < 0) continue;
      const int index = pattern[step];
      const int note = index < 3 ? chord.pad[index] + 12 : chord.pad[0] + 24;
      add_pluck(out, start + step * BEAT_SECONDS / 2.0, note, 0.09);
    }
  }
  // Peak at about -6 dBFS: background music under the host's voice.
  double peak = 0.0;
  for (double v : out.samples()) peak = std::max(peak, std::abs(v));
  const double gain = peak > 0.0 ? 0.5 * 32767.0 / peak : 0.0;
  std::vector<qint16> pcm;
  pcm.reserve(out.samples().size());
  for (double v : out.samples()) pcm.push_back(static_cast<qint16>(std::lround(v * gain)));
  return pcm;
}

// One cue: the tone table's notes at their exact lengths, each with a short
// raised-cosine attack and release in place of the raw tones' hard edges.
QByteArray eased_cue(const QList<trivora::Tone>& tones) {
  constexpr int rate = trivora::CUE_SAMPLE_RATE;
  std::vector<qint16> pcm;
  for (const trivora::Tone& tone : tones) {
    const qint64 n = trivora::tone_sample_count(tone.duration);
    const double length = static_cast<double>(n) / rate;
    const double attack = std::min(0.004, length / 4.0);
    const double release = std::min(0.015, length / 2.0);
    for (qint64 i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double env = ramp(t, attack) * ramp(length - t, release);
      pcm.push_back(static_cast<qint16>(
          std::lround(0.85 * 32767.0 * env * std::sin(2.0 * std::numbers::pi * tone.frequency * t))));
    }
  }
  QByteArray wav = trivora::wav_header(static_cast<quint32>(pcm.size() * 2));
  for (qint16 v : pcm) {
    char bytes[2];
    qToLittleEndian(v, bytes);
    wav.append(bytes, 2);
  }
  return wav;
}

bool write_whole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString out_dir = args.size() > 1 ? args[1] : QStringLiteral("assets/sound_effect");
  if (!QDir().mkpath(out_dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out_dir));
    return 1;
  }
  bool ok = true;
  for (const ToneFile& row : trivora::tone_table()) ok &= write_whole(out_dir + "/" + row.file, eased_cue(row.tones));

  const std::vector<qint16> music = intermission_samples();
  QByteArray wav = trivora::wav_header(static_cast<quint32>(music.size() * 2), MUSIC_RATE);
  for (qint16 v : music) {
    char bytes[2];
    qToLittleEndian(v, bytes);
    wav.append(bytes, 2);
  }
  ok &= write_whole(out_dir + "/intermission.wav", wav);
  if (!ok) std::fprintf(stderr, "some files could not be written in %s\n", qPrintable(out_dir));
  return ok ? 0 : 1;
}
