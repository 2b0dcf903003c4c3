// The guest server with a room full of phones, all on loopback: how long a
// show step takes to reach every phone, what it costs the host, how fast a
// room joins, what idle phones cost, and how much memory they take.
//
//   build/bin/phones_bench [--phones=300,1000] [--cards[=300]] [--steps=40]
//                          [--rounds=5] [--step-ms=250] [--idle-seconds=40]
//                          [--per-client=100]
//   build/bin/phones_bench --wifi=20mbit [--mirrors=2] [--phones=300] ...
//   build/bin/phones_bench --mirrors=2 [--phones=300] ...
//
// --phones=0 leaves out the runs without cards, --cards=0 the run with
// them; by default all three run.
//
// A room on a congested Wi-Fi (--wifi=RATE, as root): the program runs
// itself again inside a network namespace of its own whose loopback carries
// RATE through a token-bucket queue (bench/wifi_namespace.h), and deletes
// the namespace when that run ends, fails or outlives its time. There the
// phones and --mirrors TV mirrors (2 unless told; another client process
// asking for 1920x1080 frames, as the mirror page does) share the link, and
// the production clock runs as in a show (auto-advance off), so the picture
// changes up to ten times a second. --mirrors without --wifi runs the same
// room on the plain loopback. Each room prints one line and nothing else:
//   wifi=RATE phones=N mirrors=M p50_ms=… p99_ms=… mirror_fps=F1,F2
//        mirror_kb=K missed=… dropped=… from_handoff_p99_ms=…
//        cpu_percent server=… mirror=… gui=…
// the step-to-phone latency as below, the frames a second each mirror
// received while the steps ran and their mean size in KiB, and the CPU
// the server's thread, the mirror's painter and the GUI thread ran over
// that span, as a share of one core.
//
// The host side is the whole application (offscreen, dummy audio, a fresh
// HOME) with a pack armed and the server on 127.0.0.1, port 0. The phones
// are real WebSocket clients in separate processes: this program started
// again with --client, each opening its share of the sockets, each socket
// the tests' own client (tests/phones/phone_client.h), keeping nothing. A client
// stops by itself at its deadline, and when its standard input (a pipe
// from the host) closes. Every time is CLOCK_MONOTONIC, which is the same
// clock in every process, so a phone's receive time and the host's step
// time compare directly.
//
// Lines printed, one per measure:
//   page_bytes=B                      the seven page files, as served
//   phones=N join_all_ms=T refused=R  from "join" to the last phone's first
//                                     snapshot, all N opening at once
//   phones=N p50_ms=… p99_ms=… max_ms=… host_cpu_ms_per_step=… rss_growth_mb=…
//   phones=N host_cpu_ms_per_step server_thread=… gui_thread=…
//   phones=N from_handoff p50_ms=… p99_ms=… max_ms=… missed=M dropped=D
//   phones=N join_server_cpu_ms=C join_clients_cpu_ms=K
//                                     the server thread's CPU for that join,
//                                     and the client processes' together
//   phones=N gui_max_gap_ms=G (running R waiting W) gui_max_gap_join_ms=…
//            step_max_ms question=… clue1=… clue2=… reveal=… gap=…
//   phones=300 idle_cpu_percent=P     host CPU with 300 idle phones above
//                                     none, over --idle-seconds (0: skipped)
// and for the run with cards (N phones, --cards=N):
//   phones=N cards=1 join_all_ms=… refused=… (and the join's CPU, as above)
//   phones=N cards=1 issued=I missing=M drawn=D batches=B issue_all_ms=T
//                    from_first_ask_ms=F server_cpu_ms=… gui_cpu_ms=…
//   phones=N cards=1 p50_ms=… p99_ms=… max_ms=… issue_all_ms=T
//   phones=N cards=1 reveal p50_ms=… p99_ms=… max_ms=…
//                    cards_frames_per_step question=… clue1=… clue2=… reveal=… gap=…
//                    reveal_frames_missed=M marks_per_revealed_card=…
//                    first_cards_frame_ms=… last_cards_frame_ms=…
//   phones=N cards=1 from_handoff p50_ms=… p99_ms=… max_ms=… missed=M dropped=D
//   phones=N cards=1 host_cpu_ms_per_step=… server_thread=… gui_thread=…
//                    desk_pass_ms=R
//   phones=N cards=1 gui_max_gap_ms=… step_max_ms question=… … gap=…
//
// The run with cards arms a pack of 32 answers (more only if the steps need
// more questions), so a card holds 25 of them and most reveals mark a square
// on most cards, and lets every phone have one digital card. Once the room
// has joined, the host tells the clients to ask, and every phone sends
// {"t":"ask"} at once: issue_all_ms runs from that word of the host's to the
// last phone's receipt of a cards frame holding its digital card,
// from_first_ask_ms from the first ask a client sent. The desk draws the asks
// it has when its zero timer fires as one batch, saved with one write of the
// registry and one of the bindings; batches counts them (by the desk's
// change callback). In the steps, a phone's latency runs to the last frame
// the step made for it: the snapshot, and after it the cards frame on a step
// that changed its card's marks (a client moves the snapshot's time on to
// each cards frame that follows it). The reveal line gives those steps
// alone; cards_frames_per_step says how many phones got a cards frame, on
// average, at each kind of step (a reveal's answer is on about 25 of 32
// cards), reveal_frames_missed how many of the frames due after the reveals
// (one for each digital card holding the answer) never came, and
// first/last_cards_frame_ms the median over the reveals of the first and of
// the last cards frame's arrival after the step began: the first is about
// when the desk handed its frames over, the rest is their way to every
// phone. desk_pass_ms is the median of five passes of the desk working out
// every phone's cards frame on the GUI thread (the host setting the cap
// again) with nothing to send: its share of a reveal's work on that thread.
//
// Latency runs from just before the host's step (next_question or
// set_game_state, on the GUI thread) to a phone's receipt of the snapshot
// that step made; from_handoff measures it from the end of the step call,
// when the frame is the server's, which leaves out the show's own work in
// the step (a question writes the show journal to disk, synced). Missed
// counts the step snapshots some phone never received; dropped the
// sockets closed under a phone. Host CPU per step is getrusage of the host
// process (all its threads) over some steps, minus the same span just
// before with the phones connected and no steps, taken in --rounds rounds
// of steps/rounds steps each and given as the median of the rounds; the
// line after splits it between the server's thread and the GUI thread (the
// show's own step work included), each the median of its rounds.
// RSS growth is VmRSS with every phone connected less VmRSS before the
// clients started. The GUI gaps are the longest pauses between the ticks
// of a 1 ms timer on the GUI thread while the phones join (join) and
// during a second run of as many steps, with the scheduler's account of
// that gap (GapWatch); step_max_ms gives the longest step call of each
// kind itself (the show's own work on that thread, the snapshot included).
// Latencies are wall-clock: on a shared machine, run it when nothing else
// builds. The step count bounds each run, the deadline each client.
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QMainWindow>
#include <QProcess>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "app/folders.h"
#include "app/host_dialogs.h"
#include "app/trivora_app.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "show/show_texts.h"
#include "wifi_namespace.h"

namespace {

constexpr int MAX_PHONES = 2000;  // the most this benchmark ever opens
constexpr int JOIN_WAIT_MS = 20000;
constexpr int ISSUE_WAIT_MS = 20000;

qint64 monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double rss_mb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// CPU time (ns) of this process's threads by name, from the scheduler's
// own count: the guest server thread is named "guest server".
QHash<QByteArray, qint64> thread_cpu_ns() {
  QHash<QByteArray, qint64> by_name;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
    if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = tid.toLongLong() == getpid() ? QByteArray("gui") : comm.readAll().trimmed();
    by_name[name] += schedstat.readAll().split(' ').first().toLongLong();
  }
  return by_name;
}

// What each thread ran since `before`.
QHash<QByteArray, qint64> thread_cpu_since(const QHash<QByteArray, qint64>& before) {
  QHash<QByteArray, qint64> spent = thread_cpu_ns();
  for (auto it = spent.begin(); it != spent.end(); ++it) *it -= before.value(it.key());
  return spent;
}

// Thousands of sockets need thousands of descriptors: the soft limit goes
// up to the hard one.
void raise_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs the event loop for a while.
void run_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until the condition holds or the time is up.
bool run_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

int int_option(const QStringList& args, const QString& name, int fallback, int low, int high) {
  for (const QString& arg : args)
    if (arg.startsWith(name + QLatin1Char('='))) return std::clamp(arg.mid(name.size() + 1).toInt(), low, high);
  return fallback;
}

// ---- the phones' side: one process, `count` sockets ----

struct ClientPhone {
  std::unique_ptr<trivora::testing::PhoneClient> socket;
  qint64 first_ns = 0;  // the first snapshot's arrival
  bool failed = false;
  // With cards: the entry of `received` for the last snapshot, which the
  // cards frames after it move on, and its digital card's arrival.
  qint64 last_entry = -1;
  qint64 last_seq = -1;
  qint64 digital_ns = 0;
};

// The squares marked in a cards frame, every card's together.
int hits_in(const QString& text) {
  int hits = 0;
  const QLatin1String start("\"hits\":[");
  for (qsizetype at = text.indexOf(start); at >= 0; at = text.indexOf(start, at)) {
    for (at += start.size(); at < text.size() && text[at] != QLatin1Char(']'); ++at)
      if (text[at] == QLatin1Char('1')) ++hits;
  }
  return hits;
}

int run_client(const QStringList& args) {
  const int count = int_option(args, QStringLiteral("--client"), 0, 1, MAX_PHONES);
  const int port = int_option(args, QStringLiteral("--port"), 0, 1, 65535);
  const int deadline_s = int_option(args, QStringLiteral("--deadline"), 60, 1, 600);
  QString code;
  for (const QString& arg : args)
    if (arg.startsWith(QLatin1String("--code="))) code = arg.mid(7);
  const bool cards = args.contains(QStringLiteral("--cards"));
  if (port == 0 || code.isEmpty()) return 2;
  raise_file_limit();
  // The deadline holds even if the event loop never returns.
  alarm(unsigned(deadline_s) + 5);
  QTimer::singleShot(deadline_s * 1000, [] { std::_Exit(3); });

  std::vector<ClientPhone> phones(static_cast<size_t>(count));
  // Every snapshot received: its sequence number and arrival. With cards,
  // one entry a phone and snapshot, its arrival that of the last frame the
  // phone got before the next snapshot: the snapshot or a cards frame.
  std::vector<std::pair<qint64, qint64>> received;
  received.reserve(static_cast<size_t>(count) * 64);
  // Every cards frame received.
  struct CardFrame {
    qint64 seq = 0;  // the snapshot it followed
    int hits = 0;    // the squares it marks
    qint64 ns = 0;   // its arrival
  };
  std::vector<CardFrame> card_frames;
  int asking = 0;
  qint64 first_ask_ns = 0;
  bool issue_reported = false;
  int waiting = 0;
  int dropped = 0;
  qint64 join_started_ns = 0;
  double join_cpu_ms = 0;
  bool join_reported = false;

  const auto report_join = [&] {
    if (join_reported) return;
    join_reported = true;
    int ok = 0, failed = 0;
    qint64 last_ns = 0;
    for (const ClientPhone& phone : phones) {
      if (phone.first_ns > 0) {
        ++ok;
        last_ns = std::max(last_ns, phone.first_ns);
      } else {
        ++failed;
      }
    }
    std::printf("joined %d %d %lld %.1f\n", ok, failed, static_cast<long long>(last_ns), cpu_ms() - join_cpu_ms);
    std::fflush(stdout);
  };

  const auto report_issue = [&] {
    if (issue_reported) return;
    issue_reported = true;
    int ok = 0, missing = 0;
    qint64 last_ns = 0;
    for (const ClientPhone& phone : phones) {
      if (phone.first_ns == 0) continue;
      if (phone.digital_ns > 0) {
        ++ok;
        last_ns = std::max(last_ns, phone.digital_ns);
      } else {
        ++missing;
      }
    }
    std::printf("issued %d %d %lld %lld\n", ok, missing, static_cast<long long>(last_ns),
                static_cast<long long>(first_ask_ns));
    std::fflush(stdout);
  };

  // Every phone that joined asks for a digital card at once.
  const auto ask = [&] {
    first_ask_ns = monotonic_ns();
    asking = 0;
    for (ClientPhone& phone : phones)
      if (phone.first_ns > 0 && phone.socket->connected()) {
        ++asking;
        phone.socket->send_text("{\"t\":\"ask\"}");
      }
    if (asking == 0) report_issue();
    QTimer::singleShot(ISSUE_WAIT_MS, report_issue);
  };

  const auto on_cards_frame = [&](ClientPhone& self, const QString& text, qint64 now) {
    if (self.last_entry >= 0) received[size_t(self.last_entry)].second = now;
    card_frames.push_back({self.last_seq, hits_in(text), now});
    if (self.digital_ns == 0 && first_ask_ns > 0 && text.contains(QLatin1String("\"kind\":\"digital\""))) {
      self.digital_ns = now;
      if (--asking == 0) report_issue();
    }
  };

  const auto join = [&] {
    join_started_ns = monotonic_ns();
    join_cpu_ms = cpu_ms();
    waiting = count;
    for (int i = 0; i < count; ++i) {
      ClientPhone& phone = phones[size_t(i)];
      phone.socket = std::make_unique<trivora::testing::PhoneClient>(quint16(port));
      trivora::testing::PhoneClient* socket = phone.socket.get();
      socket->set_keep_messages(false);
      socket->on_text = [&, i](const QString& text) {
        const qint64 now = monotonic_ns();
        if (cards && text.contains(QLatin1String("\"t\":\"cards\""))) {
          on_cards_frame(phones[size_t(i)], text, now);
          return;
        }
        const qsizetype at = text.indexOf(QLatin1String("\"seq\":"));
        if (at < 0) return;
        qint64 seq = 0;
        for (qsizetype k = at + 6; k < text.size() && text[k].isDigit(); ++k) seq = seq * 10 + text[k].digitValue();
        received.emplace_back(seq, now);
        ClientPhone& self = phones[size_t(i)];
        self.last_entry = qint64(received.size()) - 1;
        self.last_seq = seq;
        if (self.first_ns == 0 && !self.failed) {
          self.first_ns = now;
          // Each guest gives a name, as the page sends one on joining.
          self.socket->send_text("{\"t\":\"name\",\"name\":\"Table " + QByteArray::number(i) + "\"}");
          if (--waiting == 0) report_join();
        }
      };
      // The socket closed, or never opened.
      socket->on_down = [&, i] {
        ClientPhone& self = phones[size_t(i)];
        if (self.first_ns > 0) {
          ++dropped;
        } else if (!self.failed) {
          self.failed = true;
          if (--waiting == 0) report_join();
        }
      };
      const QString token = QStringLiteral("bench-%1-%2").arg(getpid()).arg(i, 6, 10, QLatin1Char('0'));
      socket->start_open(QStringLiteral("/ws/%1?g=%2").arg(code, token));
    }
    QTimer::singleShot(JOIN_WAIT_MS, report_join);
  };

  const auto report = [&] {
    for (const auto& [seq, ns] : received)
      std::printf("r %lld %lld\n", static_cast<long long>(seq), static_cast<long long>(ns));
    for (const CardFrame& frame : card_frames)
      std::printf("k %lld %d %lld\n", static_cast<long long>(frame.seq), frame.hits, static_cast<long long>(frame.ns));
    std::printf("end %d\n", dropped);
    std::fflush(stdout);
  };

  // Commands from the host, one a line; the end of input ends the client.
  QByteArray input;
  QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      notifier.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    input.append(buffer, got);
    qsizetype end;
    while ((end = input.indexOf('\n')) >= 0) {
      const QByteArray command = input.left(end);
      input.remove(0, end + 1);
      if (command == "join" && join_started_ns == 0) join();
      if (command == "ask" && cards && first_ask_ns == 0) ask();
      if (command == "report") report();
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// ---- the TV mirrors' side: one process, `count` screens ----

// Screens that ask for frames of one size, as the mirror page does, and
// note each frame's arrival and bytes. Commands and the end are as for the
// phones: "join" opens them, "report" prints what arrived.
int run_mirror_client(const QStringList& args) {
  const int count = int_option(args, QStringLiteral("--mirror-client"), 0, 1, 8);
  const int port = int_option(args, QStringLiteral("--port"), 0, 1, 65535);
  const int deadline_s = int_option(args, QStringLiteral("--deadline"), 60, 1, 600);
  const int width = int_option(args, QStringLiteral("--width"), 1920, 320, 1920);
  const int height = int_option(args, QStringLiteral("--height"), 1080, 180, 1080);
  QString code;
  for (const QString& arg : args)
    if (arg.startsWith(QLatin1String("--code="))) code = arg.mid(7);
  if (port == 0 || code.isEmpty()) return 2;
  alarm(unsigned(deadline_s) + 5);
  QTimer::singleShot(deadline_s * 1000, [] { std::_Exit(3); });

  struct Frame {
    int screen = 0;
    qint64 ns = 0;
    qint64 bytes = 0;
  };
  std::vector<Frame> frames;
  frames.reserve(4096);
  std::vector<std::unique_ptr<trivora::testing::PhoneClient>> screens;
  std::vector<bool> was_open(size_t(count), false);
  int waiting = 0;
  int opened = 0;
  int dropped = 0;
  bool join_reported = false;
  const auto report_join = [&] {
    if (join_reported) return;
    join_reported = true;
    std::printf("joined %d %d 0 0\n", opened, count - opened);
    std::fflush(stdout);
  };
  const auto join = [&] {
    waiting = count;
    for (int i = 0; i < count; ++i) {
      screens.push_back(std::make_unique<trivora::testing::PhoneClient>(quint16(port)));
      trivora::testing::PhoneClient* socket = screens.back().get();
      socket->set_keep_messages(false);
      socket->on_binary = [&frames, i](const QByteArray& jpeg) { frames.push_back({i, monotonic_ns(), jpeg.size()}); };
      socket->on_open = [&, i] {
        was_open[size_t(i)] = true;
        ++opened;
        if (--waiting == 0) report_join();
      };
      // The socket closed, or never opened.
      socket->on_down = [&, i] {
        if (was_open[size_t(i)])
          ++dropped;
        else if (--waiting == 0)
          report_join();
      };
      socket->start_open(QStringLiteral("/ws/%1?tv=1&w=%2&h=%3").arg(code).arg(width).arg(height));
    }
    QTimer::singleShot(JOIN_WAIT_MS, report_join);
  };
  const auto report = [&] {
    for (const Frame& frame : frames)
      std::printf("m %d %lld %lld\n", frame.screen, static_cast<long long>(frame.ns),
                  static_cast<long long>(frame.bytes));
    std::printf("end %d\n", dropped);
    std::fflush(stdout);
  };

  QByteArray input;
  QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      notifier.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    input.append(buffer, got);
    qsizetype end;
    while ((end = input.indexOf('\n')) >= 0) {
      const QByteArray command = input.left(end);
      input.remove(0, end + 1);
      if (command == "join" && screens.empty()) join();
      if (command == "report") report();
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// ---- the host's side ----

struct Client {
  std::unique_ptr<QProcess> process;
  QByteArray out;
  std::optional<QList<QByteArray>> joined;  // ok, failed, last_ns, cpu_ms
  std::optional<QList<QByteArray>> issued;  // ok, missing, last_ns, first_ask_ns
  bool ended = false;
  int dropped = 0;
  std::vector<std::pair<qint64, qint64>> received;
  // The snapshot each cards frame followed, the squares it marks, its arrival.
  std::vector<std::tuple<qint64, int, qint64>> card_frames;
  // From the TV mirrors' client: each frame's screen, arrival and bytes.
  std::vector<std::tuple<int, qint64, qint64>> mirror_frames;

  // Reads whole lines as they come.
  void read() {
    out += process->readAllStandardOutput();
    qsizetype end;
    while ((end = out.indexOf('\n')) >= 0) {
      const QByteArray line = out.left(end);
      out.remove(0, end + 1);
      const QList<QByteArray> parts = line.split(' ');
      if (parts.first() == "joined" && parts.size() == 5) joined = parts.mid(1);
      if (parts.first() == "issued" && parts.size() == 5) issued = parts.mid(1);
      if (parts.first() == "k" && parts.size() == 4)
        card_frames.emplace_back(parts.at(1).toLongLong(), parts.at(2).toInt(), parts.at(3).toLongLong());
      if (parts.first() == "r" && parts.size() == 3)
        received.emplace_back(parts.at(1).toLongLong(), parts.at(2).toLongLong());
      if (parts.first() == "m" && parts.size() == 4)
        mirror_frames.emplace_back(parts.at(1).toInt(), parts.at(2).toLongLong(), parts.at(3).toLongLong());
      if (parts.first() == "end" && parts.size() == 2) {
        dropped = parts.at(1).toInt();
        ended = true;
      }
    }
  }
  bool ready() const { return process->state() == QProcess::Running && seen_ready; }
  bool seen_ready = false;

  // This program again, as a client with those arguments. The handler
  // keeps a pointer to this Client: it must not move from now on.
  void start(const QStringList& args) {
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, [this] {
      if (!seen_ready) {
        out += process->readAllStandardOutput();
        const qsizetype end = out.indexOf("ready\n");
        if (end < 0) return;
        out.remove(0, end + 6);
        seen_ready = true;
      }
      read();
    });
    process->start(QCoreApplication::applicationFilePath(), args);
  }
};

// The longest pause between the ticks of a 1 ms timer on the GUI thread,
// and what the thread did in it by the scheduler's count: running (work held
// it up), waiting for a CPU (the machine was busy with others); the rest it
// slept (blocked on a file or a lock).
class GapWatch {
 public:
  GapWatch() : schedstat_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = monotonic_ns();
      const Sched sched = read_sched();
      if (last_ns_ > 0 && now - last_ns_ > max_gap_ns_) {
        max_gap_ns_ = now - last_ns_;
        max_gap_running_ns_ = sched.running_ns - last_.running_ns;
        max_gap_waiting_ns_ = sched.waiting_ns - last_.waiting_ns;
      }
      last_ns_ = now;
      last_ = sched;
    });
  }
  ~GapWatch() {
    if (schedstat_ >= 0) close(schedstat_);
  }
  GapWatch(const GapWatch&) = delete;
  GapWatch& operator=(const GapWatch&) = delete;

  void start() {
    max_gap_ns_ = max_gap_running_ns_ = max_gap_waiting_ns_ = 0;
    last_ns_ = 0;
    timer_.start();
  }
  void stop() { timer_.stop(); }
  // "G (running R waiting W)", in milliseconds.
  QByteArray text() const {
    return QByteArray::number(double(max_gap_ns_) / 1e6, 'f', 2) + " (running " +
           QByteArray::number(double(max_gap_running_ns_) / 1e6, 'f', 2) + " waiting " +
           QByteArray::number(double(max_gap_waiting_ns_) / 1e6, 'f', 2) + ')';
  }

 private:
  struct Sched {
    qint64 running_ns = 0;
    qint64 waiting_ns = 0;
  };
  Sched read_sched() const {
    char buffer[128] = {};
    if (schedstat_ < 0 || pread(schedstat_, buffer, sizeof buffer - 1, 0) <= 0) return {};
    const QList<QByteArray> fields = QByteArray(buffer).split(' ');
    if (fields.size() < 2) return {};
    return {fields.at(0).toLongLong(), fields.at(1).toLongLong()};
  }

  int schedstat_;
  QTimer timer_;
  qint64 last_ns_ = 0;
  Sched last_;
  qint64 max_gap_ns_ = 0;
  qint64 max_gap_running_ns_ = 0;
  qint64 max_gap_waiting_ns_ = 0;
};

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return NAN;
  const auto rank = static_cast<size_t>(std::ceil(p * double(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

trivora::Pack bench_pack() {
  trivora::Pack pack;
  for (int i = 1; i <= 200; ++i)
    pack.append({QStringLiteral("Which river flows through the city that hosted the games in year %1?").arg(1900 + i),
                 QStringLiteral("River %1").arg(i), QStringLiteral("It starts in the mountains (%1)").arg(i),
                 QStringLiteral("Its name has %1 letters").arg(i % 9 + 3)});
  return pack;
}

// A pack for cards: few answers, so that each card holds most of them (25
// of 32) and most reveals mark a square on most cards; more only when the
// steps need more questions.
trivora::Pack cards_pack(int questions) {
  trivora::Pack pack;
  for (int i = 1; i <= std::max(32, questions); ++i)
    pack.append({QStringLiteral("Which planet did the probe launched in year %1 visit first?").arg(1950 + i),
                 QStringLiteral("Orbit %1").arg(i), QStringLiteral("It is far from the sun (%1)").arg(i),
                 QStringLiteral("Its name has %1 letters").arg(i % 9 + 3)});
  return pack;
}

struct Options {
  QList<int> phones{300, 1000};
  int cards = 300;  // phones in the run with cards; 0: none
  int steps = 40;
  int rounds = 5;  // the timed steps are taken in this many rounds
  int step_ms = 250;
  int idle_seconds = 40;
  int per_client = 100;
  // TV mirrors at 1920x1080 in each room, and the rate of the link they and
  // the phones share ("off": plain loopback). With either, each room runs
  // with the production clock and prints one line, and nothing else runs.
  int mirrors = 0;
  QByteArray wifi = "off";
  bool room_line = false;
};

class HostBench {
 public:
  explicit HostBench(Options options) : options_(std::move(options)) {}

  int run() {
    if (!home_.isValid()) return 1;
    qputenv("HOME", home_.path().toLocal8Bit());
    if (const auto failure = trivora::init_folders(QStringLiteral(TRIVORA_SOURCE_DIR "/assets"))) {
      std::fprintf(stderr, "folders: %s\n", qPrintable(*failure));
      return 1;
    }
    trivora::AppServices services;
    services.dialogs = std::make_unique<trivora::SilentHostDialogs>();
    app_ = std::make_unique<trivora::TrivoraApp>(&window_, std::move(services));
    // The benchmark steps the show itself; the clock's own ticks publish
    // nothing new while the phones count down themselves.
    app_->heartbeat_timer->stop();
    const QString name = QStringLiteral("Bench Night.csv");
    app_->library.insert(name, bench_pack());
    {
      const QSignalBlocker quiet(app_->quiz_selector);
      app_->quiz_selector->addItem(name);
      app_->quiz_selector->setCurrentIndex(app_->quiz_selector->findText(name));
    }
    app_->on_quiz_selected();

    if (options_.room_line) {
      for (const int phones : options_.phones)
        if (!run_room(phones, false)) return 1;
      app_.reset();
      return 0;
    }
    std::printf("page_bytes=%lld\n", static_cast<long long>(page_bytes()));
    std::fflush(stdout);
    for (const int phones : options_.phones)
      if (!run_room(phones, false)) return 1;
    if (options_.cards > 0 && !run_room(options_.cards, true)) return 1;
    app_.reset();
    return 0;
  }

 private:
  static qint64 page_bytes() {
    qint64 total = 0;
    for (const char* name : {"phone.html", "tv.html", "lost.html", "phone.js", "phone.css", "tv.js", "icon.svg"}) {
      QFile file(QStringLiteral(":/phones/") + QLatin1String(name));
      if (file.open(QIODevice::ReadOnly)) total += trivora::served_page_file(name, file.readAll()).size();
    }
    return total;
  }

  // One host step of a question's round, in the order a host plays them.
  void step(int index) {
    switch (index % 5) {
      case 0: app_->next_question(); break;
      case 1: app_->set_game_state(trivora::STATE_CLUE1); break;
      case 2: app_->set_game_state(trivora::STATE_CLUE2); break;
      case 3: app_->set_game_state(trivora::STATE_REVEAL); break;
      default: app_->set_game_state(trivora::STATE_BETWEEN); break;
    }
  }

  // CPU of the host over a span of event loop.
  static double cpu_over(int ms) {
    const double before = cpu_ms();
    run_for(ms);
    return cpu_ms() - before;
  }

  // Arms a pack of few answers and lets every phone have a digital card.
  void arm_cards_pack(int phones) {
    const QString name = QStringLiteral("Bench Cards.csv");
    // Two rounds of steps and the first question, each question five steps.
    app_->library.insert(name, cards_pack((2 * options_.steps + 1) / 5 + 2));
    {
      const QSignalBlocker quiet(app_->quiz_selector);
      if (app_->quiz_selector->findText(name) < 0) app_->quiz_selector->addItem(name);
      app_->quiz_selector->setCurrentIndex(app_->quiz_selector->findText(name));
    }
    app_->on_quiz_selected();
    trivora::PhoneCards& desk = *app_->phone_cards;
    // Every client is a phone of its own, though all of them come from
    // 127.0.0.1: otherwise the desk gives one card to the whole room.
    desk.set_tokens_are_devices_for_testing(true);
    desk.set_per_phone_cap(1);
    desk.set_total_cap(std::max(trivora::DEFAULT_DIGITAL_CARDS, phones));
    desk.set_offer_digital(true);
  }

  bool run_room(int phones, bool cards) {
    if (cards) arm_cards_pack(phones);
    const QByteArray label = "phones=" + QByteArray::number(phones) + (cards ? " cards=1" : "");
    app_->phone_room = std::make_unique<trivora::PhoneRoom>(*app_);
    app_->phone_room->limits.max_connections = phones + 64;
    app_->phone_room->limits.per_address = phones + 64;
    const QString url = app_->start_phone_server(QHostAddress::LocalHost, 0);
    if (url.isEmpty()) {
      std::fprintf(stderr, "the server did not start\n");
      return false;
    }
    trivora::PhoneRoom& room = *app_->phone_room;
    const int port = QUrl(url).port();
    // The phones join into a question on screen.
    step(0);
    int stepped = 1;
    run_for(300);

    const int mirrors = options_.mirrors;
    const bool measure_idle = !cards && !options_.room_line && phones == 300 && options_.idle_seconds > 0;
    const int idle_ms = options_.idle_seconds * 1000;
    const double idle_alone_ms = measure_idle ? cpu_over(idle_ms) : 0;
    const double rss_before = rss_mb();

    // The clients: started, then told to join all at once.
    std::vector<Client> clients;
    // Each client's handler keeps a pointer to it: the vector never grows
    // past this.
    clients.reserve(size_t((phones + options_.per_client - 1) / options_.per_client));
    // Each round adds two intervals: the quiet span's and the steps' last.
    const int deadline_s = std::min(600, 60 + options_.idle_seconds +
                                             (3 * options_.steps + 2 * options_.rounds) * options_.step_ms / 1000 +
                                             (cards ? ISSUE_WAIT_MS / 1000 : 0));
    for (int left = phones; left > 0; left -= options_.per_client) {
      QStringList client_args{QStringLiteral("--client=%1").arg(std::min(left, options_.per_client)),
                              QStringLiteral("--port=%1").arg(port),
                              QStringLiteral("--code=%1").arg(QString::fromLatin1(room.code())),
                              QStringLiteral("--deadline=%1").arg(deadline_s)};
      if (cards) client_args << QStringLiteral("--cards");
      clients.emplace_back().start(client_args);
    }
    if (!run_until(
            [&] { return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.ready(); }); },
            20000)) {
      std::fprintf(stderr, "the clients did not start\n");
      return false;
    }

    GapWatch gaps;
    gaps.start();
    const auto join_threads_before = thread_cpu_ns();
    const qint64 join_ns = monotonic_ns();
    for (Client& client : clients) client.process->write("join\n");
    run_until(
        [&] {
          return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.joined.has_value(); });
        },
        JOIN_WAIT_MS + 5000);
    gaps.stop();
    const QByteArray join_gaps = gaps.text();
    int joined = 0, refused = 0;
    double clients_cpu_ms = 0;
    qint64 last_first_ns = join_ns;
    for (const Client& client : clients) {
      if (!client.joined) {
        refused += options_.per_client;
        continue;
      }
      joined += client.joined->at(0).toInt();
      refused += client.joined->at(1).toInt();
      last_first_ns = std::max(last_first_ns, client.joined->at(2).toLongLong());
      clients_cpu_ms += client.joined->at(3).toDouble();
    }
    if (!options_.room_line) {
      std::printf("%s join_all_ms=%.1f refused=%d\n", label.constData(), double(last_first_ns - join_ns) / 1e6,
                  refused);
      std::printf("%s join_server_cpu_ms=%.1f join_clients_cpu_ms=%.1f\n", label.constData(),
                  double(thread_cpu_since(join_threads_before).value("guest server")) / 1e6, clients_cpu_ms);
      std::fflush(stdout);
    }

    run_until([&] { return room.phones() == joined; }, 5000);
    run_for(1000);
    const double rss_with = rss_mb();

    // The production clock runs as in a show (with auto-advance off): its
    // countdown changes the picture, which the TV mirrors get up to ten times
    // a second. Then the mirrors join.
    if (options_.room_line) {
      app_->auto_advance.set(false);
      app_->heartbeat_timer->start();
    }
    Client screens;
    if (mirrors > 0) {
      screens.start({QStringLiteral("--mirror-client=%1").arg(mirrors), QStringLiteral("--port=%1").arg(port),
                     QStringLiteral("--code=%1").arg(QString::fromLatin1(room.code())),
                     QStringLiteral("--deadline=%1").arg(deadline_s), QStringLiteral("--width=1920"),
                     QStringLiteral("--height=1080")});
      if (!run_until([&] { return screens.ready(); }, 20000)) {
        std::fprintf(stderr, "the mirrors' client did not start\n");
        return false;
      }
      screens.process->write("join\n");
      if (!run_until([&] { return screens.joined.has_value() && room.mirrors() == mirrors; }, JOIN_WAIT_MS + 5000)) {
        std::fprintf(stderr, "the mirrors did not join\n");
        return false;
      }
      run_for(1000);
    }

    // Every phone asks for a digital card at once: from the host's word to
    // the clients (and from the first ask sent) to the last phone holding
    // its card. Each batch the desk drew is one save of the registry and
    // one of the bindings, counted by the desk's change callback.
    double issue_all_ms = NAN;
    if (cards) {
      trivora::PhoneCards& desk = *app_->phone_cards;
      int batches = 0;
      const auto console_callback = desk.on_change;
      desk.on_change = [&batches, console_callback] {
        ++batches;
        if (console_callback) console_callback();
      };
      const int given_before = desk.digital_cards_of(app_->current_quiz_name);
      const auto issue_threads_before = thread_cpu_ns();
      const qint64 release_ns = monotonic_ns();
      for (Client& client : clients) client.process->write("ask\n");
      run_until(
          [&] {
            return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.issued.has_value(); });
          },
          ISSUE_WAIT_MS + 5000);
      const auto issue_threads = thread_cpu_since(issue_threads_before);
      desk.on_change = console_callback;
      int issued = 0, missing = 0;
      qint64 last_ns = 0, first_ask_ns = 0;
      for (const Client& client : clients) {
        if (!client.issued) continue;
        issued += client.issued->at(0).toInt();
        missing += client.issued->at(1).toInt();
        last_ns = std::max(last_ns, client.issued->at(2).toLongLong());
        const qint64 asked = client.issued->at(3).toLongLong();
        if (asked > 0 && (first_ask_ns == 0 || asked < first_ask_ns)) first_ask_ns = asked;
      }
      issue_all_ms = missing == 0 && issued == joined ? double(last_ns - release_ns) / 1e6 : NAN;
      std::printf(
          "%s issued=%d missing=%d drawn=%d batches=%d issue_all_ms=%.1f from_first_ask_ms=%.1f server_cpu_ms=%.1f "
          "gui_cpu_ms=%.1f\n",
          label.constData(), issued, missing, desk.digital_cards_of(app_->current_quiz_name) - given_before, batches,
          issue_all_ms, double(last_ns - first_ask_ns) / 1e6, double(issue_threads.value("guest server")) / 1e6,
          double(issue_threads.value("gui")) / 1e6);
      std::fflush(stdout);
      run_for(1000);
    }

    if (measure_idle) {
      const double idle_with_ms = cpu_over(idle_ms);
      std::printf("phones=%d idle_cpu_percent=%.2f\n", phones, (idle_with_ms - idle_alone_ms) / idle_ms * 100.0);
      std::fflush(stdout);
    }

    // In each of a few rounds, a span with no steps, then as many steps as
    // it lasted (one an interval, and one interval after the last for its
    // frames) for latency and CPU; then as many steps again under the GUI
    // watch, whose 1 ms ticks cost CPU of their own and stay out of the
    // rounds. Each round gives its own CPU per step, and the line gives
    // their median, so a burst of the machine's other work in one round
    // does not move the figure.
    const int rounds = std::min(options_.rounds, options_.steps);

    QHash<qint64, qint64> step_ns;     // snapshot sequence -> the start of the step that made it
    QHash<qint64, qint64> handoff_ns;  // ... -> the end of that step: the frame is the server's
    QHash<qint64, int> step_kind;      // ... -> its kind, as step() counts them
    double longest_step_ms[5] = {};    // by kind of step
    // The digital cards that hold the answers revealed in the timed steps:
    // the cards frames those reveals must make.
    int reveal_frames_due = 0;
    const auto cards_holding_answer = [&] {
      const QString& pack = app_->current_quiz_name;
      const QString answer = app_->questions.at(app_->current_q_index).a;
      const trivora::PackCards cards_of_pack = app_->card_database.value(pack);
      return int(std::count_if(app_->phone_cards->bindings().cbegin(), app_->phone_cards->bindings().cend(),
                               [&](const trivora::CardBinding& binding) {
                                 return binding.pack == pack && cards_of_pack.value(binding.card).contains(answer);
                               }));
    };
    const auto run_steps = [&](bool timed, int count) {
      int taken = 0;
      QTimer stepper;
      stepper.setTimerType(Qt::PreciseTimer);
      stepper.setInterval(options_.step_ms);
      QEventLoop stepping;
      QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (taken == count) {
          stepper.stop();
          stepping.quit();
          return;
        }
        const quint64 before = room.sequence();
        const qint64 start = monotonic_ns();
        step(stepped++);
        const qint64 end = monotonic_ns();
        double& longest = longest_step_ms[(stepped - 1) % 5];
        longest = std::max(longest, double(end - start) / 1e6);
        if (timed && room.sequence() == before + 1) {
          step_ns.insert(qint64(room.sequence()), start);
          handoff_ns.insert(qint64(room.sequence()), end);
          step_kind.insert(qint64(room.sequence()), (stepped - 1) % 5);
          if (cards && (stepped - 1) % 5 == 3) reveal_frames_due += cards_holding_answer();
        }
        ++taken;
      });
      stepper.start();
      stepping.exec();
    };
    std::vector<double> host_per_step;
    std::vector<double> server_per_step;
    std::vector<double> gui_per_step;
    const qint64 rounds_start_ns = monotonic_ns();
    const auto rounds_threads_before = thread_cpu_ns();
    for (int round = 0; round < rounds; ++round) {
      const int count = options_.steps / rounds + (round < options_.steps % rounds ? 1 : 0);
      const auto quiet_threads_before = thread_cpu_ns();
      const double quiet_cpu = cpu_over((count + 1) * options_.step_ms);
      const auto quiet_threads = thread_cpu_since(quiet_threads_before);
      const auto step_threads_before = thread_cpu_ns();
      const double cpu_before = cpu_ms();
      run_steps(true, count);
      const double steps_cpu = cpu_ms() - cpu_before;
      const auto step_threads = thread_cpu_since(step_threads_before);
      const auto per_step = [&](const QByteArray& name) {
        return double(step_threads.value(name) - quiet_threads.value(name)) / 1e6 / count;
      };
      host_per_step.push_back((steps_cpu - quiet_cpu) / count);
      server_per_step.push_back(per_step("guest server"));
      gui_per_step.push_back(per_step("gui"));
    }
    std::sort(host_per_step.begin(), host_per_step.end());
    std::sort(server_per_step.begin(), server_per_step.end());
    std::sort(gui_per_step.begin(), gui_per_step.end());
    const double host_cpu_per_step = percentile(host_per_step, 0.5);
    const double server_cpu_per_step = percentile(server_per_step, 0.5);
    const double gui_cpu_per_step = percentile(gui_per_step, 0.5);
    const qint64 rounds_end_ns = monotonic_ns();
    const auto rounds_threads = thread_cpu_since(rounds_threads_before);
    if (options_.room_line) {
      // The last step's frames, however slow the link (later ones count as
      // missed).
      run_for(3000);
    } else {
      gaps.start();
      run_steps(false, options_.steps);
      gaps.stop();
    }
    const QByteArray step_gaps = gaps.text();

    for (Client& client : clients) client.process->write("report\n");
    if (mirrors > 0) screens.process->write("report\n");
    if (!run_until(
            [&] {
              return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.ended; }) &&
                     (mirrors == 0 || screens.ended);
            },
            20000))
      std::fprintf(stderr, "a client did not report\n");

    std::vector<double> latencies;
    std::vector<double> server_latencies;
    std::vector<double> reveal_latencies;
    int dropped = 0;
    for (const Client& client : clients) {
      dropped += client.dropped;
      for (const auto& [seq, ns] : client.received) {
        const auto it = step_ns.constFind(seq);
        if (it == step_ns.constEnd()) continue;
        latencies.push_back(double(ns - *it) / 1e6);
        server_latencies.push_back(double(ns - handoff_ns.value(seq)) / 1e6);
        if (step_kind.value(seq) == 3) reveal_latencies.push_back(latencies.back());
      }
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(server_latencies.begin(), server_latencies.end());
    std::sort(reveal_latencies.begin(), reveal_latencies.end());
    const qint64 expected = qint64(step_ns.size()) * joined;
    if (options_.room_line) {
      // What each mirror received while the rounds ran: frames a second,
      // and their mean size.
      std::vector<int> frames_of(size_t(mirrors), 0);
      qint64 bytes = 0;
      for (const auto& [screen, ns, size] : screens.mirror_frames) {
        if (ns < rounds_start_ns || ns > rounds_end_ns || screen < 0 || screen >= mirrors) continue;
        ++frames_of[size_t(screen)];
        bytes += size;
      }
      const double seconds = double(rounds_end_ns - rounds_start_ns) / 1e9;
      QByteArray fps;
      int frames = 0;
      for (const int n : frames_of) {
        fps += (fps.isEmpty() ? "" : ",") + QByteArray::number(double(n) / seconds, 'f', 1);
        frames += n;
      }
      std::printf(
          "wifi=%s phones=%d mirrors=%d p50_ms=%.2f p99_ms=%.2f mirror_fps=%s mirror_kb=%.0f missed=%lld "
          "dropped=%d from_handoff_p99_ms=%.2f cpu_percent server=%.1f mirror=%.1f gui=%.1f\n",
          options_.wifi.constData(), phones, mirrors, percentile(latencies, 0.50), percentile(latencies, 0.99),
          fps.isEmpty() ? "-" : fps.constData(), frames > 0 ? double(bytes) / frames / 1024.0 : 0.0,
          static_cast<long long>(expected - qint64(latencies.size())), dropped + screens.dropped,
          percentile(server_latencies, 0.99), double(rounds_threads.value("guest server")) / 1e7 / seconds,
          double(rounds_threads.value("tv mirror")) / 1e7 / seconds,
          double(rounds_threads.value("gui")) / 1e7 / seconds);
      std::fflush(stdout);
    } else if (cards) {
      // What working out every phone's cards frame costs the GUI thread
      // alone: setting the cap again has the desk do it, and send nothing
      // that did not change.
      std::vector<double> refresh_ms;
      for (int i = 0; i < 5; ++i) {
        const qint64 start = monotonic_ns();
        app_->phone_cards->set_per_phone_cap(1);
        refresh_ms.push_back(double(monotonic_ns() - start) / 1e6);
      }
      std::sort(refresh_ms.begin(), refresh_ms.end());
      // The cards frames each kind of step made, and the squares the cards
      // of the reveals' frames had marked.
      int frames_by_kind[5] = {};
      int steps_by_kind[5] = {};
      qint64 reveal_hits = 0;
      // By reveal: its first and last cards frame's arrival.
      QHash<qint64, std::pair<qint64, qint64>> reveal_span;
      for (const int kind : std::as_const(step_kind)) ++steps_by_kind[kind];
      for (const Client& client : clients)
        for (const auto& [seq, hits, ns] : client.card_frames) {
          const auto kind = step_kind.constFind(seq);
          if (kind == step_kind.constEnd()) continue;
          ++frames_by_kind[*kind];
          if (*kind != 3) continue;
          reveal_hits += hits;
          auto span = reveal_span.find(seq);
          if (span == reveal_span.end()) span = reveal_span.insert(seq, {ns, ns});
          span->first = std::min(span->first, ns);
          span->second = std::max(span->second, ns);
        }
      std::vector<double> first_cards_ms, last_cards_ms;
      for (auto it = reveal_span.cbegin(); it != reveal_span.cend(); ++it) {
        first_cards_ms.push_back(double(it->first - step_ns.value(it.key())) / 1e6);
        last_cards_ms.push_back(double(it->second - step_ns.value(it.key())) / 1e6);
      }
      std::sort(first_cards_ms.begin(), first_cards_ms.end());
      std::sort(last_cards_ms.begin(), last_cards_ms.end());
      const auto per_step = [&](int kind) {
        return steps_by_kind[kind] > 0 ? double(frames_by_kind[kind]) / steps_by_kind[kind] : 0.0;
      };
      std::printf("%s p50_ms=%.2f p99_ms=%.2f max_ms=%.2f issue_all_ms=%.1f\n", label.constData(),
                  percentile(latencies, 0.50), percentile(latencies, 0.99), latencies.empty() ? NAN : latencies.back(),
                  issue_all_ms);
      std::printf(
          "%s reveal p50_ms=%.2f p99_ms=%.2f max_ms=%.2f cards_frames_per_step question=%.1f clue1=%.1f "
          "clue2=%.1f reveal=%.1f gap=%.1f reveal_frames_missed=%d marks_per_revealed_card=%.1f "
          "first_cards_frame_ms=%.2f last_cards_frame_ms=%.2f\n",
          label.constData(), percentile(reveal_latencies, 0.50), percentile(reveal_latencies, 0.99),
          reveal_latencies.empty() ? NAN : reveal_latencies.back(), per_step(0), per_step(1), per_step(2), per_step(3),
          per_step(4), reveal_frames_due - frames_by_kind[3],
          frames_by_kind[3] > 0 ? double(reveal_hits) / frames_by_kind[3] : 0.0, percentile(first_cards_ms, 0.5),
          percentile(last_cards_ms, 0.5));
      std::printf("%s from_handoff p50_ms=%.2f p99_ms=%.2f max_ms=%.2f missed=%lld dropped=%d\n", label.constData(),
                  percentile(server_latencies, 0.50), percentile(server_latencies, 0.99),
                  server_latencies.empty() ? NAN : server_latencies.back(),
                  static_cast<long long>(expected - qint64(latencies.size())), dropped);
      std::printf("%s host_cpu_ms_per_step=%.3f server_thread=%.3f gui_thread=%.3f desk_pass_ms=%.2f\n",
                  label.constData(), host_cpu_per_step, server_cpu_per_step, gui_cpu_per_step,
                  percentile(refresh_ms, 0.5));
      std::printf("%s gui_max_gap_ms=%s step_max_ms question=%.2f clue1=%.2f clue2=%.2f reveal=%.2f gap=%.2f\n",
                  label.constData(), step_gaps.constData(), longest_step_ms[0], longest_step_ms[1], longest_step_ms[2],
                  longest_step_ms[3], longest_step_ms[4]);
      std::fflush(stdout);
    } else {
      std::printf("phones=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f host_cpu_ms_per_step=%.3f rss_growth_mb=%.2f\n",
                  phones, percentile(latencies, 0.50), percentile(latencies, 0.99),
                  latencies.empty() ? NAN : latencies.back(), host_cpu_per_step, rss_with - rss_before);
      std::printf("phones=%d host_cpu_ms_per_step server_thread=%.3f gui_thread=%.3f\n", phones, server_cpu_per_step,
                  gui_cpu_per_step);
      std::printf("phones=%d from_handoff p50_ms=%.2f p99_ms=%.2f max_ms=%.2f missed=%lld dropped=%d\n", phones,
                  percentile(server_latencies, 0.50), percentile(server_latencies, 0.99),
                  server_latencies.empty() ? NAN : server_latencies.back(),
                  static_cast<long long>(expected - qint64(latencies.size())), dropped);
      std::printf(
          "phones=%d gui_max_gap_ms=%s gui_max_gap_join_ms=%s step_max_ms question=%.2f clue1=%.2f clue2=%.2f "
          "reveal=%.2f gap=%.2f\n",
          phones, step_gaps.constData(), join_gaps.constData(), longest_step_ms[0], longest_step_ms[1],
          longest_step_ms[2], longest_step_ms[3], longest_step_ms[4]);
      std::fflush(stdout);
    }

    // The clients end with their input; any that lingers is stopped.
    std::vector<Client*> all;
    all.reserve(clients.size() + 1);
    for (Client& client : clients) all.push_back(&client);
    if (options_.room_line) {
      app_->heartbeat_timer->stop();
      app_->auto_advance.set(true);
    }
    if (mirrors > 0) all.push_back(&screens);
    for (Client* client : all) client->process->closeWriteChannel();
    for (Client* client : all)
      if (!client->process->waitForFinished(5000)) {
        client->process->kill();
        client->process->waitForFinished(1000);
      }
    app_->stop_phone_server();
    app_->phone_room.reset();
    if (cards) app_->phone_cards->set_offer_digital(false);
    return true;
  }

  Options options_;
  QTemporaryDir home_;
  QMainWindow window_;
  std::unique_ptr<trivora::TrivoraApp> app_;
};

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const auto has = [&args](const char* start) {
    return std::any_of(args.begin(), args.end(), [start](const QString& a) { return a.startsWith(start); });
  };
  if (has("--client=")) {
    QCoreApplication application(argc, argv);
    return run_client(args);
  }
  if (has("--mirror-client=")) {
    QCoreApplication application(argc, argv);
    return run_mirror_client(args);
  }

  Options options;
  for (const QString& arg : args)
    if (arg.startsWith(QLatin1String("--phones="))) {
      options.phones.clear();
      for (const QString& n : arg.mid(9).split(QLatin1Char(',')))
        if (n.toInt() > 0) options.phones.append(std::min(n.toInt(), MAX_PHONES));
    }
  if (args.contains(QStringLiteral("--cards"))) options.cards = 300;
  options.cards = int_option(args, QStringLiteral("--cards"), options.cards, 0, MAX_PHONES);
  options.steps = int_option(args, QStringLiteral("--steps"), options.steps, 5, 500);
  options.rounds = int_option(args, QStringLiteral("--rounds"), options.rounds, 1, 50);
  options.step_ms = int_option(args, QStringLiteral("--step-ms"), options.step_ms, 50, 2000);
  options.idle_seconds = int_option(args, QStringLiteral("--idle-seconds"), options.idle_seconds, 0, 300);
  options.per_client = int_option(args, QStringLiteral("--per-client"), options.per_client, 10, MAX_PHONES);
  for (const QString& arg : args)
    if (arg.startsWith(QLatin1String("--wifi="))) options.wifi = arg.mid(7).toLatin1();
  const bool on_wifi = options.wifi != "off";
  options.mirrors = int_option(args, QStringLiteral("--mirrors"), on_wifi ? 2 : 0, 0, 8);
  options.room_line = on_wifi || options.mirrors > 0;
  if (options.room_line) {
    // One room, 300 phones unless told, and nothing else.
    if (!has("--phones=")) options.phones = {300};
    options.cards = 0;
  }

  // On a Wi-Fi: the same run again, inside a namespace of its own whose
  // loopback carries that rate, for a bounded time.
  if (on_wifi && !args.contains(QStringLiteral("--in-namespace"))) {
    std::vector<std::string> inner;
    for (int i = 1; i < argc; ++i) inner.emplace_back(argv[i]);
    inner.emplace_back("--in-namespace");
    const int limit_s =
        int(options.phones.size()) * (240 + 3 * (options.steps + options.rounds) * options.step_ms / 1000);
    return wifi::run_in_namespace(options.wifi.toStdString(),
                                  QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toStdString(), inner,
                                  limit_s);
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  raise_file_limit();
  QApplication application(argc, argv);
  HostBench bench(options);
  return bench.run();
}
