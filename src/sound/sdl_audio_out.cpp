// Placeholder until the SDL2_mixer output lands.
#include "sound/audio_out.h"

namespace trivora {
namespace {
class SilentOut : public AudioOut {
 public:
  bool open() override { return false; }
  std::shared_ptr<LoadedSound> load_sound(const QString&) override { return nullptr; }
  void play_sound(LoadedSound&) override {}
  bool music_playing() override { return false; }
  void stop_music() override {}
  bool load_music(const QString&) override { return false; }
  bool play_music_looped() override { return false; }
};
}  // namespace
std::unique_ptr<AudioOut> make_sdl_audio_out() { return std::make_unique<SilentOut>(); }
}  // namespace trivora
