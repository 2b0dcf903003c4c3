// Kill -9 at random moments while a show writes its journal and the data
// files. The show runs in a child process (this test program in a child
// role) that plays and writes in a loop and reports, before and after each
// change a card check depends on, how every card would verify. After each
// kill a fresh application starts in the same home: every file parses, and
// the resume offer gives back a state that verifies the cards the way the
// child last did, or the way it was about to.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <unistd.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "packs/safe_file.h"
#include "show/clock_rules.h"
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

// ---- kill -9 in each phase: the child ----

constexpr char kPhaseRole[] = "journal_phase_holder";
const QString kCard = QStringLiteral("3");

void clock_steps(TrivoraApp& app, int count) {
  for (int i = 0; i < count; ++i) app.heartbeat_step();
}

// Where the show stands at the kill, from three questions played with the
// host's settings. Each ends a few clock steps into its phase.
const struct PhaseCase {
  const char* name;
  void (*reach)(TrivoraApp&);
  QString state_after_step;  // the state the host's next step leads to
  bool takes_next_question;
} kPhaseCases[] = {
    {"question",
     [](TrivoraApp& app) {
       app.next_question();
       clock_steps(app, 7);
     },
     STATE_CLUE1, false},
    {"clue 1",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_CLUE1);
       clock_steps(app, 7);
     },
     STATE_CLUE2, false},
    {"clue 2",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_CLUE2);
       clock_steps(app, 7);
     },
     STATE_REVEAL, false},
    {"reveal",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_REVEAL);
       clock_steps(app, 3);
     },
     STATE_QUESTION, true},
    {"gap",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_BETWEEN);
       clock_steps(app, 7);
     },
     STATE_QUESTION, true},
    {"intermission",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_CLUE2);
       clock_steps(app, 3);
       app.trigger_break();
       for (int i = 0; i < 1234; ++i) app.break_step();
     },
     STATE_QUESTION, true},
    {"verification open",
     [](TrivoraApp& app) {
       app.set_game_state(STATE_CLUE1);
       clock_steps(app, 4);
       app.open_bingo_menu();
       app.ent_verify_menu->setText(kCard);
       app.verify_in_menu();
     },
     STATE_CLUE1, false},
};

// The host's settings for the evening, none of them the start-up default.
void set_up_production(TrivoraApp& app) {
  app.auto_interval.set(5);
  app.total_timer_input.set(12);  // 4, 3, 2 and 1 s
  app.auto_advance.set(false);
  app.auto_run_active.set(true);
  app.sounds_muted.set(true);
  app.set_mode(MODE_DOUBLE);
}

// Everything the host and the room see of the show, and the settings. The
// countdown is the phase's full length: that is what a resume gives back.
QJsonObject show_as_seen(const TrivoraApp& app) {
  QStringList log;
  for (int row = 0; row < app.host_log->count(); ++row) log << app.host_log->item(row)->text();
  QStringList queue;
  for (const int index : app.play_queue) queue << QString::number(index);
  const bool phase = is_phase_or_gap(app.game_state);
  return {
      {"state", app.game_state},
      {"question", app.current_q_index},
      {"prompter", app.display_box->text()},
      {"prompter colour", text_colour(app.display_box).name()},
      {"log", log.join(QLatin1Char('|'))},
      {"history", app.history_list.join(QLatin1Char('|'))},
      {"play order", queue.join(QLatin1Char(' '))},
      {"full countdown", phase ? app.max_countdown : 0.0},
      {"intermission second", app.game_state == STATE_BREAK ? break_second(app.break_timer_remaining) : -1},
      {"pace", app.total_timer_input.text()},
      {"delay", app.auto_interval.text()},
      {"phase lengths",
       QStringList{app.t_question.text(), app.t_clue1.text(), app.t_clue2.text(), app.t_reveal.text()}.join(' ')},
      {"auto-advance", app.auto_advance.get()},
      {"auto-run", app.auto_run_active.get()},
      {"muted", app.sounds_muted.get()},
      {"pattern", app.current_game_mode.get()},
      {"center open", !app.bingo_menu_window.isNull()},
      {"card shown", app.verification_active ? app.verification_cid : QString()},
      {"overlay", app.verification_active ? app.verification_items.join(QLatin1Char('|')) : QString()},
  };
}

int hold_a_phase() {
  if (init_folders(qEnvironmentVariable("TRIVORA_CRASH_RESOURCES"))) return 6;
  const QString name = qEnvironmentVariable("TRIVORA_CRASH_PHASE");
  const PhaseCase* phase = nullptr;
  for (const PhaseCase& c : kPhaseCases)
    if (name == QLatin1String(c.name)) phase = &c;
  if (!phase) return 7;

  QMainWindow window;
  const std::unique_ptr<TrivoraApp> show = child_show(window, kPack);
  TrivoraApp& app = *show;
  set_up_production(app);
  for (int i = 0; i < 3; ++i) {
    app.next_question();
    clock_steps(app, 5);
  }
  phase->reach(app);
  // The last change is a phase length typed by hand, written once the event
  // loop has run, as in the running program.
  app.t_reveal.set(5);
  const auto journaled = [] {
    const auto bytes = read_whole_file(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE), MAX_JOURNAL_BYTES);
    const auto journal = bytes ? journal_from_json(*bytes) : std::nullopt;
    return journal && journal->moment && journal->moment->settings.reveal_time == 5;
  };
  if (!QTest::qWaitFor(journaled)) return 8;

  report("moment", QString::fromUtf8(QJsonDocument(show_as_seen(app)).toJson(QJsonDocument::Compact)));
  // Nothing runs on from here: the kill finds the show exactly as reported.
  QElapsedTimer alive;
  alive.start();
  while (alive.elapsed() < 30000) ::usleep(10000);
  std::_Exit(3);
}

const bool phase_role_registered = register_child_role(kPhaseRole, &hold_a_phase);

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
  // Starts a child role in this test's home and waits until its output
  // holds `marker`.
  void start_child(QProcess& child, const char* role, const QString& name, const QString& value,
                   const QByteArray& marker) {
    QProcessEnvironment environment = child_role_environment(role);
    environment.insert(QStringLiteral("HOME"), harness->home.path());
    environment.insert(QStringLiteral("TRIVORA_CRASH_RESOURCES"), harness->resource_dir);
    environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child.waitForStarted(20000));
    QElapsedTimer waited;
    waited.start();
    while (!child.peek(1 << 20).contains(marker) && waited.elapsed() < 30000 && child.state() == QProcess::Running)
      child.waitForReadyRead(100);
    ASSERT_TRUE(child.peek(1 << 20).contains(marker))
        << role << " did not get there: " << child.readAllStandardError().toStdString();
  }

  // Starts the writer; gives its output up to `ready`.
  void start_writer(QProcess& child, unsigned seed) {
    start_child(child, kRole, QStringLiteral("TRIVORA_CRASH_SEED"), QString::number(seed), "ready");
  }

  // A home with the crash pack and its cards saved, as a print run leaves it.
  void save_crash_pack() {
    app().library.insert(kPack, crash_pack());
    app().save_library();
    app().card_database.insert(kPack, numbered_cards(crash_pack(), 6));
    app().save_cards();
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
    save_crash_pack();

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

// A kill -9 in each phase: after Yes the show stands exactly where it was,
// held, with the host's settings, and the host's next step goes on from there.
TEST_F(JournalCrashTest, AKillInEachPhaseResumesThatPhaseHeldWithTheSettings) {
  for (const PhaseCase& phase : kPhaseCases) {
    SCOPED_TRACE(phase.name);
    harness.reset();
    harness = std::make_unique<AppHarness>();
    save_crash_pack();

    QProcess child;
    start_child(child, kPhaseRole, QStringLiteral("TRIVORA_CRASH_PHASE"), QString::fromLatin1(phase.name), "moment ");
    if (::testing::Test::HasFatalFailure()) return;
    child.kill();
    child.waitForFinished(10000);
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf("moment ");
    const QJsonObject at_kill = QJsonDocument::fromJson(output.mid(at + 7, output.indexOf('\n', at) - at - 7)).object();
    ASSERT_FALSE(at_kill.isEmpty()) << output.constData();

    harness->relaunch();
    dialogs().yes_no_answers.push_back(true);
    app().after_console_shown();
    ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
    EXPECT_TRUE(dialogs().of_kind("warning").isEmpty());
    const QJsonObject resumed = show_as_seen(app());
    for (const QString& key : at_kill.keys())
      EXPECT_EQ(resumed.value(key).toVariant().toString().toStdString(),
                at_kill.value(key).toVariant().toString().toStdString())
          << key.toStdString();

    // Held: the phase's countdown full and still until the host moves on.
    // In the intermission the break clock runs on and the phase clock has
    // nothing to count.
    const double full = at_kill.value("full countdown").toDouble();
    EXPECT_EQ(app().is_paused, is_phase_or_gap(app().game_state) || app().bingo_menu_window);
    EXPECT_EQ(app().current_countdown, full);
    if (is_phase_or_gap(app().game_state)) EXPECT_EQ(display(), format_countdown(full));
    steps(30);
    EXPECT_EQ(app().current_countdown, full);
    EXPECT_EQ(show_as_seen(app()), resumed);

    // The host's next step: RESUME SHOW in the verification center, the
    // step key everywhere else.
    const QList<int> waiting = app().play_queue;
    clear_audio();
    if (app().bingo_menu_window) {
      app().resume_game();
    } else {
      harness->window->show();
      harness->window->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == harness->window.get(); }));
      QTest::keyClick(harness->window.get(), Qt::Key_Space);
    }
    EXPECT_EQ(app().game_state, phase.state_after_step);
    EXPECT_EQ(app().current_q_index, phase.takes_next_question ? waiting.first() : at_kill.value("question").toInt());
    if (phase.takes_next_question) EXPECT_TRUE(log_lines().first().startsWith(QStringLiteral("#4: ")));
    EXPECT_FALSE(app().is_paused);
    const double next_full = app().max_countdown;
    steps(1);
    EXPECT_EQ(app().current_countdown, next_full - 0.1) << "the clock counts again";
    EXPECT_TRUE(audio().events.filter(QStringLiteral("play:")).isEmpty()) << "the cues stay muted";
  }
}

}  // namespace
}  // namespace trivora::testing
