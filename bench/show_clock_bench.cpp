// The production clock's pace: how long a default 40 s round really takes on
// the real timer chain, and how much work one 100 ms step does.
//
//   build-x/bin/show_clock_bench                                   (all)
//   build-x/bin/show_clock_bench --benchmark_filter=Step           (per step)
//   build-x/bin/show_clock_bench --benchmark_filter=WallTime       (2 x 40 s)
//   build-x/bin/show_clock_bench --benchmark_filter=Journal        (the show journal's share)
//
// The show journal is on in every benchmark here: the armed pack is in the
// library, so each question start writes it (temporary file, fsync, rename)
// into the data folder under $TMPDIR.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "show/show_journal.h"
#include "show/show_texts.h"

namespace trivora {
namespace {

// A whole application in a throw-away home, with the real audio output.
struct BenchApp {
  BenchApp() {
    qputenv("HOME", home.path().toLocal8Bit());
    init_folders();
    AppServices services;
    services.dialogs = std::make_unique<SilentHostDialogs>();
    app = std::make_unique<TrivoraApp>(&window, std::move(services));
    app->heartbeat_timer->stop();
    Pack pack;
    for (int i = 0; i < 50; ++i) {
      const QString n = QString::number(i);
      pack.append({"Question " + n, "Answer " + n, "First clue " + n, "Second clue " + n});
    }
    app->library.insert("bench", pack);
    app->quiz_selector->addItem("bench");
    app->quiz_selector->setCurrentText("bench");
    app->on_quiz_selected();
  }
  void rearm_if_exhausted() {
    if (app->play_queue.isEmpty()) app->on_quiz_selected();
  }

  QTemporaryDir home;
  QMainWindow window;
  std::unique_ptr<TrivoraApp> app;
};

// One counting step: subtraction, snap, display text, tick test.
void BM_HeartbeatStepCounting(benchmark::State& state) {
  BenchApp bench;
  bench.app->next_question();
  bench.app->game_state = STATE_CLUE2;
  for (auto _ : state) {
    if (bench.app->current_countdown < 1.0) bench.app->current_countdown = 1.0e6;
    bench.app->heartbeat_step();
  }
}
BENCHMARK(BM_HeartbeatStepCounting);

// Steps averaged over whole default rounds with auto-run: phase changes,
// prompter texts, log lines and cues included.
void BM_HeartbeatStepThroughRounds(benchmark::State& state) {
  BenchApp bench;
  bench.app->auto_run_active.set(true);
  bench.app->next_question();
  for (auto _ : state) {
    if (!(bench.app->current_countdown > 0.0)) {  // the pack ran out: the host arms it again
      bench.rearm_if_exhausted();
      bench.app->auto_run_active.set(true);
      bench.app->next_question();
    }
    bench.app->heartbeat_step();
  }
}
BENCHMARK(BM_HeartbeatStepThroughRounds);

double percentile_ms(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0.0;
  const auto at = samples.begin() + std::ptrdiff_t(fraction * double(samples.size() - 1));
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

// Steps of whole default rounds with auto-run and the journal written at
// every question start, each step timed alone: the median is what a step
// of the 100 ms clock costs, the steps that start a question carry the
// journal's write, and the maximum is the worst delay the clock saw.
void BM_HeartbeatStepWithJournal(benchmark::State& state) {
  BenchApp bench;
  TrivoraApp& app = *bench.app;
  app.auto_run_active.set(true);
  app.next_question();
  std::vector<double> all_ms;
  std::vector<double> journaling_ms;
  for (auto _ : state) {
    if (!(app.current_countdown > 0.0)) {
      bench.rearm_if_exhausted();
      app.auto_run_active.set(true);
      app.next_question();
    }
    const qsizetype taken_before = app.play_queue.size();
    const auto start = std::chrono::steady_clock::now();
    app.heartbeat_step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    all_ms.push_back(ms);
    if (app.play_queue.size() != taken_before) journaling_ms.push_back(ms);
  }
  if (!QFileInfo::exists(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE))) state.SkipWithError("no journal was written");
  state.counters["median_ms"] = percentile_ms(all_ms, 0.5);
  state.counters["p99_ms"] = percentile_ms(all_ms, 0.99);
  state.counters["max_ms"] = percentile_ms(all_ms, 1.0);
  state.counters["journal_steps"] = double(journaling_ms.size());
  state.counters["journal_step_median_ms"] = percentile_ms(journaling_ms, 0.5);
}
BENCHMARK(BM_HeartbeatStepWithJournal)->Iterations(20000);

// One journal write on its own, mid-show in a pack of 50: the cost a
// question start adds to its step.
void BM_JournalWrite(benchmark::State& state) {
  BenchApp bench;
  for (int i = 0; i < 20; ++i) bench.app->next_question();
  for (auto _ : state) bench.app->journal_show();
  state.counters["bytes"] = double(QFileInfo(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE)).size());
}
BENCHMARK(BM_JournalWrite)->Unit(benchmark::kMicrosecond);

// The default round (16 + 10 + 8 + 6 s) on the real single-shot timer chain:
// from the question's start to the step that ends the reveal. Nominal 40.0 s.
void BM_DefaultRoundWallTime(benchmark::State& state) {
  BenchApp bench;
  TrivoraApp& app = *bench.app;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 elapsed_ns = 0;
    // Connected after the application's own handler, so it sees each step done.
    const auto watch = QObject::connect(app.heartbeat_timer, &QTimer::timeout, [&] {
      if (app.game_state == STATE_REVEAL && app.current_countdown == 0.0) {
        elapsed_ns = clock.nsecsElapsed();
        app.heartbeat_timer->stop();
        loop.quit();
      }
    });
    bench.rearm_if_exhausted();
    clock.start();
    app.next_question();
    app.heartbeat_timer->start();
    loop.exec();
    QObject::disconnect(watch);
    const double seconds = elapsed_ns / 1e9;
    state.SetIterationTime(seconds);
    state.counters["wall_s"] = seconds;
    state.counters["over_nominal_pct"] = (seconds - 40.0) / 40.0 * 100.0;
    state.counters["per_step_late_ms"] = (seconds - 40.0) * 1000.0 / 400.0;
  }
}
BENCHMARK(BM_DefaultRoundWallTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same 400 re-arms of a single-shot 100 ms PreciseTimer with no work at
// all: what the event loop itself adds, to set the round's figure against.
void BM_BareTimerChainWallTime(benchmark::State& state) {
  for (auto _ : state) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(100);
    QEventLoop loop;
    QElapsedTimer clock;
    int beats = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (++beats == 400) {
        loop.quit();
        return;
      }
      timer.start();
    });
    clock.start();
    timer.start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    state.counters["wall_s"] = seconds;
    state.counters["over_nominal_pct"] = (seconds - 40.0) / 40.0 * 100.0;
    state.counters["per_step_late_ms"] = (seconds - 40.0) * 1000.0 / 400.0;
  }
}
BENCHMARK(BM_BareTimerChainWallTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trivora

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!std::getenv("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
