#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace trivora {

struct Tone {
  int frequency;    // hertz
  double duration;  // seconds
};

inline constexpr int CUE_SAMPLE_RATE = 44100;

struct ToneFile {
  QString file;
  QList<Tone> tones;
};

// The cue files SFXFactory makes when missing, in generation order.
const QList<ToneFile>& tone_table();

// Samples a tone of duration d has: the whole part of d x 44,100 (none for a
// duration that is not a positive finite number).
qint64 tone_sample_count(double duration);

// Sample i of a pure sine at frequency hertz, full scale 32767, truncated
// toward zero. The arithmetic order is fixed so files are byte-identical
// wherever they are made.
qint16 tone_sample(int frequency, qint64 i);

// The canonical 44-byte RIFF/WAVE PCM 16-bit header for data_bytes of samples.
QByteArray wav_header(quint32 data_bytes, quint32 sample_rate = CUE_SAMPLE_RATE, quint16 channels = 1);

// A whole mono 16-bit 44,100 Hz WAV file (header and samples) of the tones,
// each starting at phase zero, one after another without a gap.
QByteArray tone_wave_bytes(const QList<Tone>& tones);

}  // namespace trivora
