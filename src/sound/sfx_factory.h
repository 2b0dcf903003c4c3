#pragma once

#include <QList>
#include <QString>

#include "sound/tone_synthesis.h"

namespace trivora {

// Synthesises the cue files that are missing, as plain sine-tone WAVs.
class SFXFactory {
 public:
  SFXFactory() = delete;
  // Writes each cue file of the tone table that does not exist in SFX_FOLDER.
  static void generate_all();
  // Mono, 16-bit, 44,100 Hz; reports nothing, whatever happens.
  static void create_wave(const QString& path, const QList<Tone>& tones);
};

}  // namespace trivora
