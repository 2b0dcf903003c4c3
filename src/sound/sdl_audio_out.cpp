#include <QFileInfo>

#define SDL_MAIN_HANDLED

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/file_names.h"
#include "sound/audio_out.h"

namespace trivora {

namespace {

// A cue is a few seconds at most; a file far beyond that is not a cue and
// would only eat memory, since sounds are decoded whole.
constexpr qint64 MAX_CUE_FILE_BYTES = 64LL * 1024 * 1024;

bool is_readable_file(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable();
}

class SdlChunk : public LoadedSound {
 public:
  explicit SdlChunk(Mix_Chunk* chunk) : chunk_(chunk) {}
  ~SdlChunk() override { Mix_FreeChunk(chunk_); }
  SdlChunk(const SdlChunk&) = delete;
  SdlChunk& operator=(const SdlChunk&) = delete;
  Mix_Chunk* get() const { return chunk_; }

 private:
  Mix_Chunk* chunk_;
};

class SdlAudioOut : public AudioOut {
 public:
  SdlAudioOut() = default;
  SdlAudioOut(const SdlAudioOut&) = delete;
  SdlAudioOut& operator=(const SdlAudioOut&) = delete;

  ~SdlAudioOut() override {
    if (!opened_) return;
    // Silence first, then let go of the device, so closing makes no noise.
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    free_music();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open() override {
    if (opened_) return true;
    // The host application owns Ctrl+C and friends, not SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    opened_ = true;
    return true;
  }

  std::shared_ptr<LoadedSound> load_sound(const QString& path) override {
    if (!opened_ || !is_readable_file(path)) return nullptr;
    if (QFileInfo(path).size() > MAX_CUE_FILE_BYTES) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV(c_library_file_name(path).constData());
    if (!chunk) return nullptr;
    return std::make_shared<SdlChunk>(chunk);
  }

  void play_sound(LoadedSound& sound) override {
    if (!opened_) return;
    // Every channel busy means the cue is dropped: newer cues never cut
    // short the ones already sounding.
    Mix_PlayChannel(-1, static_cast<SdlChunk&>(sound).get(), 0);
  }

  bool music_playing() override { return opened_ && Mix_PlayingMusic() != 0; }

  void stop_music() override {
    if (opened_) Mix_HaltMusic();
  }

  bool load_music(const QString& path) override {
    if (!opened_) return false;
    free_music();
    if (!is_readable_file(path)) return false;
    music_ = Mix_LoadMUS(c_library_file_name(path).constData());
    return music_ != nullptr;
  }

  bool play_music_looped() override {
    if (!opened_ || !music_) return false;
    return Mix_PlayMusic(music_, -1) == 0;
  }

 private:
  void free_music() {
    if (!music_) return;
    Mix_FreeMusic(music_);  // halts it first when it is the one playing
    music_ = nullptr;
  }

  bool opened_ = false;
  Mix_Music* music_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOut> make_sdl_audio_out() { return std::make_unique<SdlAudioOut>(); }

}  // namespace trivora
