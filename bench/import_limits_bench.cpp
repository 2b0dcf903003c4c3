// The largest packs LOAD PACK accepts: how long the import holds the window
// (dialog answered to the pack armed) and how much memory it takes.
//
//   build/bin/import_limits_bench --benchmark_repetitions=3
//
// Each iteration forks a child that builds the whole application in a fresh
// HOME, notes its resident memory, imports one file through load_game_file
// and reports on a pipe. The time is the import's wall-clock time. Counters:
// cpu_ms, the child's CPU time in the import (which a loaded machine does
// not inflate); peak_MB, the child's growth from before the import to its
// peak resident memory (getrusage); budget_MB, 4 x the file's size + 100 MB;
// questions, the pack's size (0: the import was refused).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/folders.h"
#include "app/host_dialogs.h"
#include "app/trivora_app.h"
#include "packs/import_limits.h"
#include "packs/safe_file.h"
#include "packs/workbook_builder.h"

namespace trivora {
namespace {

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// Lines of line_bytes bytes ("xxx,yyy,zzz,www" and a line end) up to
// exactly size bytes; fill is the character of the texts.
QByteArray csv_lines(qint64 size, int line_bytes, char fill) {
  const int text = (line_bytes - 4) / 4;
  const QByteArray field(text, fill);
  QByteArray line = field + "," + field + "," + field + "," + field;
  line += QByteArray(line_bytes - 1 - line.size(), fill) + "\n";
  QByteArray csv = "Question,Answer,Hint 1,Hint 2\n";
  csv += line.repeated((size - csv.size()) / line.size());
  const qint64 rest = size - csv.size();
  if (rest > 1) csv += QByteArray(rest - 1, fill) + ",";
  return csv;
}

// The rows of a sheet: row_xml (with {r} for the row number) repeated up to
// the limit of one unpacked part, with the sheet's wrapping counted, or the
// question limit (after the heading row).
QByteArray rows_up_to_limit(const QByteArray& row_xml) {
  const qint64 wrapping = testing::worksheet_xml(QByteArray()).size();
  QByteArray rows;
  for (int r = 1; r <= MAX_PACK_QUESTIONS + 1; ++r) {
    QByteArray row = row_xml;
    row.replace("{r}", QByteArray::number(r));
    if (wrapping + rows.size() + row.size() > MAX_WORKBOOK_PART_BYTES) break;
    rows += row;
  }
  return rows;
}

// A CSV file's bytes, or a workbook's rows (by the name's suffix).
struct PackFile {
  const char* name;
  QByteArray (*content)();
};

const PackFile kFiles[] = {
    // Ordinary texts at the size limit: 21,000 lines of a hundred bytes.
    {"csv_size_limit.csv", [] { return csv_lines(MAX_PACK_FILE_BYTES, 100, 'x'); }},
    // Both limits at once: the most records of four texts the file may hold.
    {"csv_both_limits.csv",
     [] { return csv_lines(MAX_PACK_FILE_BYTES, int(MAX_PACK_FILE_BYTES / (MAX_PACK_LINES - 1)) + 1, 'x'); }},
    // Every character written as six in the library file.
    {"csv_escaped.csv", [] { return csv_lines(MAX_PACK_FILE_BYTES, 100, '\x01'); }},
    // The line limit with the least text: "q,a" records.
    {"csv_line_limit.csv", [] { return "h\n" + QByteArray("q,a\n").repeated(MAX_PACK_LINES - 1); }},
    // The question limit in the smallest rows the reader keeps.
    {"xlsx_dense_rows.xlsx", [] { return rows_up_to_limit("<row><c><v>{r}</v></c><c><v>2</v></c></row>"); }},
    // The part limit in rows of four texts.
    {"xlsx_text_rows.xlsx",
     [] {
       const QByteArray cell = R"(<c t="inlineStr"><is><t>)" + QByteArray(60, 'x') + "</t></is></c>";
       return rows_up_to_limit("<row r=\"{r}\">" + cell.repeated(4) + "</row>");
     }},
};

QString write_pack_file(const PackFile& pack) {
  const QString path = scratch().filePath(QString::fromLatin1(pack.name));
  if (path.endsWith(QStringLiteral(".xlsx")))
    testing::write_workbook(path, pack.content());
  else
    write_whole_file(path, pack.content());
  return path;
}

class AnsweringDialogs : public SilentHostDialogs {
 public:
  explicit AnsweringDialogs(QString path) : path_(std::move(path)) {}
  std::optional<QString> ask_open_file(const QString&) override { return path_; }
  void error(const QString&, const QString& text) override { std::fprintf(stderr, "refused: %s\n", qPrintable(text)); }

 private:
  QString path_;
};

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double cpu_seconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct ImportRun {
  double seconds = 0;
  double cpu_seconds = 0;
  long before_kib = 0;
  long peak_kib = 0;
  long questions = 0;
};

[[noreturn]] void run_child(const QString& file, int fd) {
  const QString home = scratch().filePath(QStringLiteral("home"));
  QDir(home).removeRecursively();
  QDir().mkpath(home);
  qputenv("HOME", QFile::encodeName(home));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  int argc = 1;
  char name[] = "import_limits_bench";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  if (init_folders(QStringLiteral(TRIVORA_SOURCE_DIR "/assets"))) _exit(2);
  QMainWindow window;
  AppServices services;
  services.dialogs = std::make_unique<AnsweringDialogs>(file);
  TrivoraApp app(&window, std::move(services));

  ImportRun run;
  run.before_kib = resident_kib();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu_before = cpu_seconds(usage);
  const auto start = std::chrono::steady_clock::now();
  app.load_game_file();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &usage);
  run.cpu_seconds = cpu_seconds(usage) - cpu_before;
  run.peak_kib = usage.ru_maxrss;
  run.questions = app.questions.size();
  if (write(fd, &run, sizeof run) != sizeof run) _exit(3);
  _exit(0);
}

std::optional<ImportRun> import_in_child(const QString& file) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    run_child(file, fds[1]);
  }
  close(fds[1]);
  ImportRun run;
  const bool got = pid > 0 && read(fds[0], &run, sizeof run) == sizeof run;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (!got) return std::nullopt;
  return run;
}

void BM_ImportLargestAccepted(benchmark::State& state) {
  const PackFile& pack = kFiles[state.range(0)];
  const QString path = write_pack_file(pack);
  const double file_mb = double(QFileInfo(path).size()) / (1 << 20);
  state.SetLabel(pack.name);
  ImportRun last;
  for (auto _ : state) {
    const auto run = import_in_child(path);
    if (!run) {
      state.SkipWithError("the child did not report");
      return;
    }
    state.SetIterationTime(run->seconds);
    last = *run;
  }
  state.counters["file_MB"] = file_mb;
  state.counters["peak_MB"] = double(last.peak_kib - last.before_kib) / 1024;
  state.counters["budget_MB"] = 4 * file_mb + 100;
  state.counters["questions"] = double(last.questions);
  state.counters["cpu_ms"] = last.cpu_seconds * 1000;
}
BENCHMARK(BM_ImportLargestAccepted)
    ->DenseRange(0, std::size(kFiles) - 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trivora

BENCHMARK_MAIN();
