// Cue generation at first launch, and what one cue request costs the GUI
// thread (inside the 100 ms clock tick).
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "app/folders.h"
#include "app/host_dialogs.h"
#include "app/trivora_app.h"
#include "sound/sfx_factory.h"
#include "sound/tone_synthesis.h"

namespace {

using namespace trivora;

void remove_cues(const QString& folder) {
  for (const ToneFile& row : tone_table()) QFile::remove(folder + "/" + row.file);
}

// The seven cue files written into an empty cue folder.
void BM_GenerateAll(benchmark::State& state) {
  QTemporaryDir dir;
  const QString saved = SFX_FOLDER;
  SFX_FOLDER = dir.filePath(QStringLiteral("sound_effect"));
  for (auto _ : state) {
    state.PauseTiming();
    remove_cues(SFX_FOLDER);
    state.ResumeTiming();
    SFXFactory::generate_all();
  }
  SFX_FOLDER = saved;
}
BENCHMARK(BM_GenerateAll)->Unit(benchmark::kMillisecond);

// The same with every file already there: the cost of every later launch.
void BM_GenerateAllPresent(benchmark::State& state) {
  QTemporaryDir dir;
  const QString saved = SFX_FOLDER;
  SFX_FOLDER = dir.filePath(QStringLiteral("sound_effect"));
  SFXFactory::generate_all();
  for (auto _ : state) SFXFactory::generate_all();
  SFX_FOLDER = saved;
}
BENCHMARK(BM_GenerateAllPresent)->Unit(benchmark::kMicrosecond);

// The synthesis alone, no file system.
void BM_SynthesiseAll(benchmark::State& state) {
  for (auto _ : state)
    for (const ToneFile& row : tone_table()) benchmark::DoNotOptimize(tone_wave_bytes(row.tones));
}
BENCHMARK(BM_SynthesiseAll)->Unit(benchmark::kMillisecond);

// One play_sfx on the real SDL2_mixer output (dummy driver), with a free
// channel each time, as in a show where cues are seconds apart.
void BM_PlaySfx(benchmark::State& state) {
  QTemporaryDir home;
  const QByteArray old_home = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  init_folders(home.filePath(QStringLiteral("resources")));
  QMainWindow window;
  AppServices services;
  services.dialogs = std::make_unique<SilentHostDialogs>();
  auto app = std::make_unique<TrivoraApp>(&window, std::move(services));
  app->heartbeat_timer->stop();
  if (!app->audio_ok || !app->sounds.contains(QStringLiteral("q"))) state.SkipWithError("audio did not open");
  const QString key = QStringLiteral("q");
  for (auto _ : state) {
    app->play_sfx(key);
    state.PauseTiming();
    Mix_HaltChannel(-1);
    state.ResumeTiming();
  }
  app.reset();
  qputenv("HOME", old_home);
}
BENCHMARK(BM_PlaySfx)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
