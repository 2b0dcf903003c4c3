// Print runs of 1,000 and 10,000 cards of a 60-answer pack through the real
// generate_cards (layout, libharu, the sheet and the registry file), beside
// the same sheet drawn by python3-reportlab.
//
//   build-<area>/bin/cards_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
// (set TRIVORA_PYTHON to Debian's python3 when another one comes first on PATH)
//
// Counters: peak_rss_mb is the process's peak resident memory after the
// run; base_rss_mb the resident memory before the first run; page_faults
// the minor page faults (fresh memory touched) per print run.
//
//   build-<area>/bin/cards_bench --write-sheet=FILE
// writes the sheet of a 1,000-card run with fixed cards and exits, so two
// builds' sheets can be compared byte for byte (cmp), and counts what the
// drawing and writing alone cost:
//   valgrind --tool=callgrind --toggle-collect='*write_fixed_sheet*'
//       build-<area>/bin/cards_bench --write-sheet=FILE
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/folders.h"
#include "app/memory_policy.h"
#include "app/trivora_app.h"
#include "cards/pdf_document.h"
#include "cards/print_run.h"

namespace {

using trivora::TrivoraApp;

class CountDialogs : public trivora::HostDialogs {
 public:
  int count = 0;
  QStringList errors;
  void info(const QString&, const QString&) override {}
  void warning(const QString&, const QString&) override {}
  void error(const QString&, const QString& text) override { errors << text; }
  bool ask_yes_no(const QString&, const QString&) override { return false; }
  std::optional<int> ask_integer(const QString&, const QString&) override { return count; }
  std::optional<QString> ask_open_file(const QString&) override { return std::nullopt; }
};

const QStringList& answer_pool() {
  static const QStringList pool = [] {
    const QStringList words = {"Paris",  "Pacific", "Ocean",  "Phantom", "Opera", "George",
                               "Carver", "Jupiter", "Amazon", "River",   "Tokyo", "Mona",
                               "Lisa",   "Sahara",  "Desert", "Blue",    "Whale", "Mercury"};
    QStringList answers;
    for (int i = 0; i < 60; ++i) {
      QStringList answer;
      for (int w = 0; w <= i % 4; ++w) answer << words[(i * 7 + w * 5) % words.size()];
      answers << answer.join(' ');
    }
    return answers;
  }();
  return pool;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One application in a throw-away HOME for the whole benchmark run.
struct BenchApp {
  QTemporaryDir home;
  QMainWindow window;
  CountDialogs* dialogs = nullptr;
  std::unique_ptr<TrivoraApp> app;
  BenchApp() {
    qputenv("HOME", home.path().toLocal8Bit());
    trivora::init_folders();
    auto counted = std::make_unique<CountDialogs>();
    dialogs = counted.get();
    trivora::AppServices services;
    services.dialogs = std::move(counted);
    services.open_file = [](const QString&) { return true; };
    app = std::make_unique<TrivoraApp>(&window, std::move(services));
    app->current_quiz_name = QStringLiteral("Bench.csv");
    for (const QString& answer : answer_pool()) app->questions.append({QStringLiteral("?"), answer, {}, {}});
  }
};

BenchApp& bench_app() {
  static BenchApp instance;
  return instance;
}

double base_rss = 0;

void BM_PrintRun(benchmark::State& state) {
  BenchApp& bench = bench_app();
  bench.dialogs->count = static_cast<int>(state.range(0));
  const long faults_before = minor_faults();
  for (auto _ : state) {
    state.PauseTiming();
    bench.app->card_database.clear();
    state.ResumeTiming();
    bench.app->generate_cards();
  }
  if (!bench.dialogs->errors.isEmpty()) state.SkipWithError(bench.dialogs->errors.join('\n').toStdString().c_str());
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["base_rss_mb"] = base_rss;
  state.counters["page_faults"] = double(minor_faults() - faults_before) / double(state.iterations());
}
BENCHMARK(BM_PrintRun)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintRun)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interpreter that has reportlab: TRIVORA_PYTHON when set (a python3 on
// PATH may be another installation than Debian's), else python3.
QString reportlab_python() {
  const QString chosen = qEnvironmentVariable("TRIVORA_PYTHON", QStringLiteral("python3"));
  QProcess probe;
  probe.start(chosen, {"-c", "import reportlab"});
  const bool ok = probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  return ok ? chosen : QString();
}

void BM_ReportlabPrintRun(benchmark::State& state) {
  const QString python = reportlab_python();
  if (python.isEmpty()) {
    state.SkipWithError("python3-reportlab is not installed (or set TRIVORA_PYTHON)");
    return;
  }
  QTemporaryDir out;
  const QString script = QStringLiteral(TRIVORA_SOURCE_DIR "/bench/reportlab_cards.py");
  for (auto _ : state) {
    QProcess run;
    run.start(python, {script, out.filePath("reportlab.pdf"), QString::number(state.range(0))});
    run.write(answer_pool().join('\n').toUtf8());
    run.closeWriteChannel();
    run.waitForFinished(-1);
    bool ok = false;
    const double seconds = run.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) {
      state.SkipWithError(run.readAllStandardError().constData());
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ReportlabPrintRun)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The print run's drawing and writing with a seeded choice of squares, so the
// sheet's bytes depend on the code alone.
void write_fixed_sheet(BenchApp& bench, const QString& path) {
  QRandomGenerator random(20261215);
  trivora::cards::AnswerSampler sampler(answer_pool(), &random);
  bench.app->card_database.insert(bench.app->current_quiz_name, trivora::PackCards());
  trivora::PdfDocument sheet;
  trivora::cards::AnswerWraps wraps;
  for (int i = 1; i <= 1000; ++i) {
    bench.app->draw_card(sheet, i, sampler.draw(), &wraps);
    sheet.end_page();
  }
  sheet.save(path);
}

// The value of --write-sheet=FILE, empty when it is not given.
QString sheet_to_write(int argc, char** argv) {
  const QByteArray flag = "--write-sheet=";
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith(flag)) return QString::fromLocal8Bit(argv[i] + flag.size());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  trivora::keep_freed_memory_for_reuse();  // as the program does
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!std::getenv("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  if (const QString sheet = sheet_to_write(argc, argv); !sheet.isEmpty()) {
    write_fixed_sheet(bench_app(), sheet);
    return 0;
  }
  bench_app();
  base_rss = peak_rss_mb();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
