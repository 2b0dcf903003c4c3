#pragma once

// A room's congested Wi-Fi on one machine: a program runs inside a network
// namespace of its own whose loopback carries at most a given rate, through
// a token-bucket queue (tc's tbf) in front of it, with the MTU of an
// Ethernet or Wi-Fi link. Everything in that namespace, server and clients,
// talks over 127.0.0.1 and shares that one queue, in both directions, as
// the devices in a room share the air. Linux only, and only as root.
//
// The namespace is named after this process ("trivora-wifi-<pid>") and is
// deleted whatever happens: the program ends, fails, outlives its time, or
// this process is asked to stop (SIGINT, SIGTERM, SIGHUP). Namespaces left
// behind by a run that was killed outright are deleted by the next run.

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace wifi {

inline const std::string NAMESPACE_PREFIX = "trivora-wifi-";
// The queue in front of the link: a burst of 32 KB at line rate (an
// aggregate of frames on Wi-Fi), and packets wait at most 100 ms in it
// before it drops them.
inline const char* const BURST = "32kb";
inline const char* const QUEUE_LATENCY = "100ms";

// A rate tc reads: digits, then "kbit" or "mbit" ("20mbit").
inline bool is_rate(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 6) return false;
  const std::string unit = text.substr(digits);
  return unit == "kbit" || unit == "mbit";
}

namespace detail {

inline volatile sig_atomic_t stop_asked = 0;

inline void on_stop_signal(int /*signal*/) { stop_asked = 1; }

// Starts the command (found on PATH) in a process group of its own.
inline pid_t start(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

// Waits for the command; gives its exit status, or -1.
inline int run(const std::vector<std::string>& command) {
  const pid_t pid = start(command);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void remove_namespace(const std::string& name) {
  if (run({"ip", "netns", "delete", name}) != 0) std::fprintf(stderr, "could not delete namespace %s\n", name.c_str());
}

// Namespaces of ours whose process is gone.
inline void remove_stale_namespaces() {
  DIR* folder = opendir("/run/netns");
  if (!folder) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.rfind(NAMESPACE_PREFIX, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + NAMESPACE_PREFIX.size(), nullptr, 10);
    if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(folder);
  for (const std::string& name : stale) remove_namespace(name);
}

}  // namespace detail

// Runs `program` with `args` inside a fresh namespace whose loopback is
// shaped to `rate`, for at most `limit_s` seconds (then its whole process
// group is stopped). Gives the program's exit status, or 1 when the
// namespace could not be made or the program did not finish.
inline int run_in_namespace(const std::string& rate, const std::string& program, const std::vector<std::string>& args,
                            int limit_s) {
  if (!is_rate(rate)) {
    std::fprintf(stderr, "a rate is digits and kbit or mbit, such as 20mbit\n");
    return 1;
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "making a network namespace takes root\n");
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = detail::on_stop_signal;
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);

  detail::remove_stale_namespaces();
  const std::string name = NAMESPACE_PREFIX + std::to_string(getpid());
  if (detail::run({"ip", "netns", "add", name}) != 0) {
    std::fprintf(stderr, "could not make namespace %s\n", name.c_str());
    return 1;
  }
  int result = 1;
  const bool shaped = detail::run({"ip", "netns", "exec", name, "ip", "link", "set", "lo", "mtu", "1500", "up"}) == 0 &&
                      detail::run({"ip", "netns", "exec", name, "tc", "qdisc", "add", "dev", "lo", "root", "tbf",
                                   "rate", rate, "burst", BURST, "latency", QUEUE_LATENCY}) == 0;
  if (!shaped) std::fprintf(stderr, "could not shape the loopback of namespace %s\n", name.c_str());
  if (shaped && !detail::stop_asked) {
    std::vector<std::string> command{"ip", "netns", "exec", name, program};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = detail::start(command);
    if (pid > 0) {
      // Its end is seen without reaping it, so that its process group (its
      // clients too) can still be stopped by that number.
      const auto ended = [pid] {
        siginfo_t info{};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
      while (!ended() && !detail::stop_asked && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const bool finished = ended();
      if (!finished) {
        if (detail::stop_asked)
          std::fprintf(stderr, "stopped\n");
        else
          std::fprintf(stderr, "the run did not end in %d s\n", limit_s);
        kill(-pid, SIGTERM);
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended() && std::chrono::steady_clock::now() < grace)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // Whatever of the run is left, its clients too.
      kill(-pid, SIGKILL);
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (finished && WIFEXITED(status)) result = WEXITSTATUS(status);
    }
  }
  detail::remove_namespace(name);
  return result;
}

}  // namespace wifi
