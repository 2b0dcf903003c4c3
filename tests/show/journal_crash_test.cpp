// Kill -9 at random moments while a show writes its journal and the data
// files. The show runs in a child process (this test program in a child
// role) that plays and writes in a loop and reports, before and after each
// change a card check depends on, how every card would verify. After each
// kill a fresh application starts in the same home: every file parses, and
// the resume offer gives back a state that verifies the cards the way the
// child last did, or the way it was about to.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <unistd.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "packs/safe_file.h"
#include "show/settings_file.h"
#include "show/show_fixture.h"
#include "show/show_journal.h"
#include "support/child_role.h"
#include "text/text_rules.h"

namespace trivora::testing {
namespace {

const QString kPack = QStringLiteral("Crash Night.csv");
const QString kSpare = QStringLiteral("Spare.csv");
constexpr char kRole[] = "journal_show_writer";
const QString kNone = QStringLiteral("none");  // nothing to resume

Pack crash_pack() { return numbered_pack(30); }

// The verdicts a resume must reproduce, on one line; "none" when the show
// has no current question and so nothing would be offered.
QString verdict_line(const HitContext& hits, const QString& mode) {
  if (!hits.current_answer) return kNone;
  return mode + QLatin1Char('|') + card_verdicts(numbered_cards(crash_pack(), 6), hits, mode).join(QLatin1Char('|'));
}

void report(const char* kind, const QString& line) {
  const QByteArray text = QByteArray(kind) + ' ' + line.toUtf8() + '\n';
  // Unbuffered: whatever was reported is in the pipe when the kill comes.
  if (::write(STDOUT_FILENO, text.constData(), size_t(text.size())) != text.size()) std::_Exit(4);
}

// ---- the child ----

class ShowWriter {
 public:
  explicit ShowWriter(unsigned seed) : random_(seed) {
    AppServices services;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->yes_no_answers.assign(1000000, true);
    services.dialogs = std::move(dialogs);
    services.audio = std::make_unique<RecordingAudio>();
    app_ = std::make_unique<TrivoraApp>(&window_, std::move(services));
    app_->heartbeat_timer->stop();
  }

  [[noreturn]] void run() {
    arm();
    report("V", now());
    report("ready", QString());
    QElapsedTimer alive;
    alive.start();
    // A parent that never kills (it failed or died) must not leave a writer behind.
    while (alive.elapsed() < 30000) step();
    std::_Exit(3);
  }

 private:
  QString now() const { return verdict_line(hit_context(*app_), app_->current_game_mode.get()); }

  void arm() {
    const QSignalBlocker quiet(app_->quiz_selector);
    app_->quiz_selector->setCurrentIndex(app_->quiz_selector->findText(kPack));
    app_->on_quiz_selected();
  }

  // One change of the show, announced with its expected verdicts first.
  template <typename Change>
  void change(const QString& expected, Change act) {
    report("P", expected);
    act();
    const QString after = now();
    if (after != expected) std::_Exit(5);  // the prediction is the test's own fault
    report("V", after);
  }

  void step() {
    switch (std::uniform_int_distribution<int>(0, 9)(random_)) {
      case 0:
      case 1:
      case 2:
      case 3: return next_question();
      case 4: return change_pattern();
      case 5: return change(kNone, [this] { app_->stop_game(); });
      case 6: return change(kNone, [this] { arm(); });
      case 7: return rewrite_cards();
      case 8: return rewrite_library();
      default: return app_->total_timer_input.set(std::uniform_int_distribution<int>(10, 90)(random_));
    }
  }

  void next_question() {
    if (app_->play_queue.isEmpty()) return change(kNone, [this] { arm(); });
    const QString answer = normalised_answer(app_->questions.at(app_->play_queue.first()).a);
    HitContext expected = hit_context(*app_);
    expected.played_answers.insert(answer);
    expected.current_answer = answer;
    change(verdict_line(expected, app_->current_game_mode.get()), [this] { app_->next_question(); });
  }

  void change_pattern() {
    static const QString modes[] = {MODE_SINGLE, MODE_DOUBLE, MODE_BLACKOUT};
    const QString mode = modes[std::uniform_int_distribution<int>(0, 2)(random_)];
    change(verdict_line(hit_context(*app_), mode), [this, mode] { app_->set_mode(mode); });
  }

  // Data-file writes beside the journal's: another pack's cards and a spare
  // pack come and go; the crash pack and its cards never change.
  void rewrite_cards() {
    PackCards spare;
    const int count = std::uniform_int_distribution<int>(1, 40)(random_);
    for (int card = 1; card <= count; ++card) spare.insert(QString::number(card), QStringList(25, "spare"));
    app_->card_database.insert(kSpare, spare);
    app_->save_cards();
  }
  void rewrite_library() {
    if (app_->library.contains(kSpare))
      app_->library.remove(kSpare);
    else
      app_->library.insert(kSpare, numbered_pack(std::uniform_int_distribution<int>(1, 400)(random_)));
    app_->save_library();
  }

  std::mt19937 random_;
  QMainWindow window_;
  std::unique_ptr<TrivoraApp> app_;
};

int play_until_killed() {
  if (init_folders(qEnvironmentVariable("TRIVORA_CRASH_RESOURCES"))) return 6;
  ShowWriter(qEnvironmentVariable("TRIVORA_CRASH_SEED").toUInt()).run();
}

const bool registered = register_child_role(kRole, &play_until_killed);

// ---- the parent ----

struct ChildReport {
  QString last_done = kNone;           // the verdicts after the last finished change
  std::optional<QString> about_to_be;  // those of a change under way at the kill
  bool ready = false;
};

ChildReport read_report(const QByteArray& output) {
  ChildReport parsed;
  for (const QByteArray& line : output.split('\n')) {
    const QString text = QString::fromUtf8(line.mid(2));
    if (line.startsWith("V ")) {
      parsed.last_done = text;
      parsed.about_to_be.reset();
    } else if (line.startsWith("P ")) {
      parsed.about_to_be = text;
    } else if (line.startsWith("ready")) {
      parsed.ready = true;
    }
  }
  return parsed;
}

class JournalCrashTest : public ShowTest {
 protected:
  // Starts the writer in this test's home; gives its output up to `ready`.
  void start_writer(QProcess& child, unsigned seed) {
    QProcessEnvironment environment = child_role_environment(kRole);
    environment.insert(QStringLiteral("HOME"), harness->home.path());
    environment.insert(QStringLiteral("TRIVORA_CRASH_RESOURCES"), harness->resource_dir);
    environment.insert(QStringLiteral("TRIVORA_CRASH_SEED"), QString::number(seed));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child.waitForStarted(20000));
    QElapsedTimer waited;
    waited.start();
    while (!child.peek(1 << 20).contains("ready") && waited.elapsed() < 30000) child.waitForReadyRead(100);
    ASSERT_TRUE(child.peek(1 << 20).contains("ready")) << "the writer did not start";
  }

  // Lets the writer run for `ms`, reading as it goes, then kills it.
  QByteArray kill_after(QProcess& child, int ms) {
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < ms && child.state() == QProcess::Running)
      child.waitForReadyRead(int(std::max<qint64>(1, ms - running.elapsed())));
    EXPECT_EQ(child.state(), QProcess::Running)
        << "the writer ended by itself: " << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL
    child.waitForFinished(10000);
    return child.readAllStandardOutput();
  }

  void expect_files_parse() {
    const auto library = library_from_json(read_file(LIBRARY_FILE));
    ASSERT_TRUE(library) << "library file";
    EXPECT_EQ(library->value(kPack), crash_pack());
    const auto registry = cards_from_json(read_file(CARDS_FILE));
    ASSERT_TRUE(registry) << "cards file";
    EXPECT_EQ(registry->value(kPack), numbered_cards(crash_pack(), 6));
    EXPECT_TRUE(read_file(SETTINGS_FILE).startsWith("{\"total_timer\": ")) << read_file(SETTINGS_FILE).constData();
    if (QFileInfo::exists(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE)))
      EXPECT_TRUE(journal_from_json(read_file(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE)))) << "journal";
  }

  // What the fresh start offers and restores, as the child reported it.
  QString resumed_verdicts() {
    dialogs().yes_no_answers.push_back(true);
    app().after_console_shown();
    EXPECT_TRUE(dialogs().of_kind("warning").isEmpty()) << dialogs().of_kind("warning").first().text.toStdString();
    if (dialogs().of_kind("yes_no").isEmpty()) return kNone;
    return verdict_line(hit_context(app()), app().current_game_mode.get());
  }
};

TEST_F(JournalCrashTest, EveryKillLeavesFilesThatParseAndAShowThatVerifiesTheSame) {
  std::mt19937 random(20261215);
  int resumed = 0;
  for (int round = 0; round < 24; ++round) {
    const unsigned seed = random();
    const int run_ms = std::uniform_int_distribution<int>(5, 250)(random);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", seed " << seed << ", killed after " << run_ms
                                      << " ms");
    harness.reset();
    harness = std::make_unique<AppHarness>();
    app().library.insert(kPack, crash_pack());
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(crash_pack(), 6));
    app().save_cards();

    QProcess child;
    start_writer(child, seed);
    if (::testing::Test::HasFatalFailure()) return;
    const ChildReport report = read_report(kill_after(child, run_ms));
    ASSERT_TRUE(report.ready);

    harness->relaunch();
    expect_files_parse();
    const QString verdicts = resumed_verdicts();
    if (verdicts != kNone) ++resumed;
    if (report.about_to_be)
      EXPECT_TRUE(verdicts == report.last_done || verdicts == *report.about_to_be)
          << verdicts.toStdString() << "\nnot " << report.last_done.toStdString() << "\nnor "
          << report.about_to_be->toStdString();
    else
      EXPECT_EQ(verdicts, report.last_done);
  }
  EXPECT_GT(resumed, 0) << "no kill fell in the middle of a show";
}

}  // namespace
}  // namespace trivora::testing
