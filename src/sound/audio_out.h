#pragma once

#include <QString>

#include <memory>

namespace trivora {

// A sound held whole in memory by the output.
class LoadedSound {
 public:
  virtual ~LoadedSound() = default;
};

// The audio output the show talks to: cues on free mixing channels and one
// looping music stream. Every call is quiet about failure.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // 44,100 Hz, signed 16-bit in machine order, stereo, 512-sample buffer.
  virtual bool open() = 0;
  // nullptr when the file cannot be loaded.
  virtual std::shared_ptr<LoadedSound> load_sound(const QString& path) = 0;
  // Plays once on a free channel; overlapping requests overlap.
  virtual void play_sound(LoadedSound& sound) = 0;
  virtual bool music_playing() = 0;
  virtual void stop_music() = 0;
  virtual bool load_music(const QString& path) = 0;
  virtual bool play_music_looped() = 0;
};

// The real output on SDL2_mixer.
std::unique_ptr<AudioOut> make_sdl_audio_out();

}  // namespace trivora
