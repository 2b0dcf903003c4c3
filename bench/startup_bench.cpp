// Cold start: a fresh process from launch until the host console has been
// shown and painted, and that process's peak memory.
//
//   build/bin/startup_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// Each iteration spawns this same program with --child: it creates the
// QApplication, resolves the folders, builds the whole application with the
// shipped assets, shows the main window, paints it once and reports on a
// pipe. The parent times launch -> report and reads the child's peak
// resident memory and CPU time from wait4() once it has exited.
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/folders.h"
#include "app/trivora_app.h"

extern char** environ;

namespace {

std::string self_path;

int run_child(int argc, char** argv) {
  QApplication application(argc, argv);
  if (trivora::init_folders(QStringLiteral(TRIVORA_SOURCE_DIR "/assets"))) return 2;
  QMainWindow window;
  trivora::TrivoraApp app(&window);
  window.show();
  QCoreApplication::processEvents();
  window.repaint();
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  return 0;
}

struct ChildRun {
  double seconds_to_shown = 0;
  long peak_kib = 0;
  double cpu_seconds = 0;  // user + system of the whole child, exit included
  bool ok = false;
};

ChildRun spawn_child(const QString& home) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);

  std::vector<std::string> env_text = {"HOME=" + home.toStdString(), "QT_QPA_PLATFORM=offscreen",
                                       "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("HOME=", 0) && entry.rfind("QT_QPA_PLATFORM=", 0) && entry.rfind("SDL_AUDIODRIVER=", 0))
      env_text.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string child_flag = "--child";
  std::vector<char*> args = {self_path.data(), child_flag.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self_path.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  char buffer[16] = {};
  const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
  run.seconds_to_shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peak_kib = usage.ru_maxrss;
  run.cpu_seconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.ok = got > 0 && std::strncmp(buffer, "shown", 5) == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_ColdStartToConsoleShown(benchmark::State& state) {
  QTemporaryDir home;
  spawn_child(home.path());  // the first launch creates the folders and settings
  double peak_mib = 0;
  double cpu_ms = 0;
  for (auto _ : state) {
    const ChildRun run = spawn_child(home.path());
    if (!run.ok) {
      state.SkipWithError("the child did not show the console");
      break;
    }
    state.SetIterationTime(run.seconds_to_shown);
    peak_mib = std::max(peak_mib, run.peak_kib / 1024.0);
    cpu_ms += run.cpu_seconds * 1000.0;
  }
  state.counters["peak_MiB"] = peak_mib;
  // On a machine shared with other work the wall time includes waiting for
  // a core; the child's own CPU time shows what start-up itself costs.
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdStartToConsoleShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  self_path = argv[0];
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_child(argc, argv);
  // An absolute path, so the child is found whatever the working folder.
  char resolved[4096];
  if (realpath(argv[0], resolved)) self_path = resolved;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
