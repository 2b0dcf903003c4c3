/*
 * Turns lists of tones into 16-bit mono PCM WAV bytes. Each tone's duration becomes a sample
 * count, the samples are sine values starting from zero phase, and wav_header puts the 44-byte
 * RIFF header in front. tone_wave_bytes caps the total sample count so the header's 32-bit size
 * fields cannot overflow, then checks that the header and the data agree.
 */
#include "sound/tone_synthesis.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/verify.h"

namespace trivora {

namespace {

// The RIFF size fields are 32-bit: never describe more than they can hold.
constexpr qint64 MAX_DATA_BYTES = std::numeric_limits<quint32>::max() - 36;

void append_le16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void append_le32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

}  // namespace

const QList<ToneFile>& tone_table() {
  static const QList<ToneFile> table = {
      {QStringLiteral("question.wav"), {{440, 0.1}, {554, 0.1}, {659, 0.3}}},
      {QStringLiteral("clue.wav"), {{880, 0.05}, {1109, 0.2}}},
      {QStringLiteral("no_clue.wav"), {{110, 0.1}, {98, 0.3}}},
      {QStringLiteral("reveal.wav"), {{523, 0.05}, {659, 0.05}, {783, 0.05}, {1046, 0.4}}},
      {QStringLiteral("tick.wav"), {{1000, 0.02}}},
      {QStringLiteral("win.wav"), {{523, 0.1}, {659, 0.1}, {783, 0.1}, {1046, 0.4}, {783, 0.1}, {1046, 0.6}}},
      {QStringLiteral("start.wav"), {{440, 0.1}, {880, 0.1}, {1760, 0.4}}},
  };
  return table;
}

// Example: 0.1 s gives 0.1 × 44,100 = 4410 samples, or 8820 data bytes.
qint64 tone_sample_count(double duration) {
  constexpr qint64 max_samples = MAX_DATA_BYTES / 2;  // 16-bit samples
  const double product = duration * static_cast<double>(CUE_SAMPLE_RATE);
  // NaN, infinities, negative values and anything under one sample give zero, so such a tone adds
  // nothing.
  if (!std::isfinite(product) || product < 1.0) return 0;
  // Compare in double before casting, since casting a value outside the qint64 range is undefined.
  if (product >= static_cast<double>(max_samples)) return max_samples;
  return static_cast<qint64>(product);
}

qint16 tone_sample(int frequency, qint64 i) {
  // The sample index restarts at zero for each tone, so sample 0 of every tone is sin 0 = 0.
  const double x = ((2.0 * std::numbers::pi) * static_cast<double>(frequency) * static_cast<double>(i)) /
                   static_cast<double>(CUE_SAMPLE_RATE);
  // The cast truncates toward zero; |sin| <= 1 keeps it inside 16 bits.
  return static_cast<qint16>(32767.0 * std::sin(x));
}

QByteArray wav_header(quint32 data_bytes, quint32 sample_rate, quint16 channels) {
  constexpr quint16 bits = 16;
  // Bytes per frame. For mono it is 2, so the byte-rate field is 44,100 × 2 = 88,200.
  const quint16 block_align = channels * (bits / 8);
  QByteArray header;
  header.reserve(44);
  header.append("RIFF", 4);
  // The RIFF size counts everything after this field: the remaining 36 header bytes plus the data.
  append_le32(header, 36 + data_bytes);
  header.append("WAVE", 4);
  header.append("fmt ", 4);
  append_le32(header, 16);
  append_le16(header, 1);  // PCM
  append_le16(header, channels);
  append_le32(header, sample_rate);
  append_le32(header, sample_rate * block_align);
  append_le16(header, block_align);
  append_le16(header, bits);
  header.append("data", 4);
  append_le32(header, data_bytes);
  return header;
}

QByteArray tone_wave_bytes(const QList<Tone>& tones) {
  qint64 total = 0;
  // Clamped at every step, so the running sum never goes past the cap. Example: clue.wav gives
  // 2205 + 8820 = 11,025 samples, 22,050 data bytes and a 22,094-byte file.
  for (const Tone& tone : tones) total = std::min(total + tone_sample_count(tone.duration), MAX_DATA_BYTES / 2);

  QByteArray bytes = wav_header(static_cast<quint32>(total * 2));
  bytes.reserve(44 + total * 2);
  qint64 written = 0;
  for (const Tone& tone : tones) {
    // Each tone is cut to the room the capped total leaves, so later tones shrink or vanish once
    // the cap is reached.
    const qint64 n = std::min(tone_sample_count(tone.duration), total - written);
    for (qint64 i = 0; i < n; ++i) append_le16(bytes, static_cast<quint16>(tone_sample(tone.frequency, i)));
    written += n;
  }
  // A header that disagrees with the samples makes a file players reject.
  VERIFY_OR_DEBUG_ASSERT(bytes.size() == 44 + total * 2) {
    // Rebuilds the header from the real data length, so the file stays self-consistent.
    bytes.replace(0, 44, wav_header(static_cast<quint32>(bytes.size() - 44)));
  }
  return bytes;
}

}  // namespace trivora
