#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>

#include <exception>
#include <optional>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "packs/safe_file.h"
#include "show/clock_rules.h"
#include "show/hit_rule.h"
#include "show/prompter_texts.h"
#include "show/show_journal.h"
#include "show/show_texts.h"
#include "text/text_rules.h"
#include "ui/palette.h"
#include "ui/widget_colours.h"

namespace trivora {

namespace {

QString journal_path() { return join_path(DATA_FOLDER, SHOW_JOURNAL_FILE); }

QStringList log_lines(const QListWidget* log) {
  QStringList lines;
  if (!log) return lines;
  lines.reserve(log->count());
  for (int row = 0; row < log->count(); ++row) lines.append(log->item(row)->text());
  return lines;
}

// The armed pack's digest, hashed once per arming rather than at every
// question start. The cache shares the hashed list, so its storage cannot be
// freed and reused by another list while the cache names it.
QByteArray armed_pack_digest(const Pack& questions) {
  static Pack hashed;
  static std::optional<QByteArray> digest;
  if (!digest || hashed.constData() != questions.constData() || hashed.size() != questions.size()) {
    hashed = questions;
    digest = pack_digest(questions);
  }
  return *digest;
}

ProductionSettings settings_of(const TrivoraApp& app) {
  ProductionSettings settings;
  settings.total_pace = app.total_timer_input.read();
  settings.gap_delay = app.auto_interval.read();
  settings.question_time = app.t_question.read();
  settings.clue1_time = app.t_clue1.read();
  settings.clue2_time = app.t_clue2.read();
  settings.reveal_time = app.t_reveal.read();
  settings.auto_advance = app.auto_advance.get();
  settings.auto_run = app.auto_run_active.get();
  settings.muted = app.sounds_muted.get();
  return settings;
}

ShowMoment moment_of(const TrivoraApp& app) {
  ShowMoment moment;
  moment.state = app.game_state;
  if (app.current_q_index >= 0) {
    if (is_phase_or_gap(app.game_state))
      moment.shown = app.game_state;
    else if (app.game_state == STATE_BREAK)
      moment.shown = app.prompter_phase;
  }
  // An intermission leaves the interrupted phase's length in place.
  if (!moment.shown.isEmpty()) moment.phase_length = int(app.max_countdown);
  if (app.game_state == STATE_BREAK) moment.break_seconds = break_second(app.break_timer_remaining);
  moment.verifying = !app.bingo_menu_window.isNull();
  if (moment.verifying && app.verification_active) moment.card = app.verification_cid;
  moment.settings = settings_of(app);
  return moment;
}

ShowJournal journal_of(const TrivoraApp& app) {
  ShowJournal journal;
  journal.pack = app.current_quiz_name;
  journal.pack_size = app.questions.size();
  journal.pack_digest = armed_pack_digest(app.questions);
  journal.play_queue = app.play_queue;
  journal.current_q_index = app.current_q_index;
  journal.history = app.history_list;
  journal.log = log_lines(app.host_log);
  journal.game_mode = app.current_game_mode.get();
  journal.moment = moment_of(app);
  journal.claims = app.waiting_claims();
  return journal;
}

// Where the show stands is written once the event that changed it is done,
// in the same turn of the event loop: a clock step that starts a clue arms
// its successor before the file is synced, and one keystroke in the total
// pace, which changes five values, is one write. What a card check depends
// on is written at once.
void watch_for_journal(TrivoraApp& app) {
  app.journal_soon_timer = std::make_unique<QTimer>();
  app.journal_soon_timer->setSingleShot(true);
  app.journal_soon_timer->setInterval(0);
  QObject::connect(app.journal_soon_timer.get(), &QTimer::timeout, [&app] { app.journal_show(); });
  QTimer* timer = app.journal_soon_timer.get();
  const auto soon = [timer] { timer->start(); };
  for (BoundBase* value : std::initializer_list<BoundBase*>{&app.total_timer_input, &app.auto_interval, &app.t_question,
                                                            &app.t_clue1, &app.t_clue2, &app.t_reveal,
                                                            &app.auto_advance, &app.auto_run_active, &app.sounds_muted})
    value->add_listener(soon);
}

void journal_soon(TrivoraApp& app) {
  if (app.current_quiz_name.isEmpty()) return;
  if (!app.journal_soon_timer) watch_for_journal(app);
  app.journal_soon_timer->start();
}

// A show can be given back only while the library still holds the armed
// pack as it was armed (deleting it or wiping the library leaves the show
// running on its own copy).
bool library_holds_armed_pack(const TrivoraApp& app) {
  return app.library.contains(app.current_quiz_name) && app.library.value(app.current_quiz_name) == app.questions;
}

std::optional<ShowJournal> read_journal(const QString& path) {
  const auto bytes = read_whole_file(path, MAX_JOURNAL_BYTES);
  if (!bytes) return std::nullopt;
  return journal_from_json(*bytes);
}

void show_pack_in_selector(QComboBox* selector, const QString& pack) {
  if (!selector) return;
  // Showing the pack is not a pick by the host: it must not arm anew.
  const QSignalBlocker hold(selector);
  selector->setCurrentIndex(selector->findText(pack, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void fill_log(QListWidget* log, const QStringList& lines) {
  if (!log) return;
  log->clear();
  log->addItems(lines);
}

void put_entry(BoundInt& entry, const std::optional<int>& value) {
  if (value)
    entry.set(*value);
  else
    entry.set_text(QString());
}

void restore_settings(TrivoraApp& app, const ProductionSettings& settings) {
  // The delay first: a change of the total writes settings.json with it.
  put_entry(app.auto_interval, settings.gap_delay);
  put_entry(app.total_timer_input, settings.total_pace);
  // The total re-splits the phases; a length the host typed by hand comes
  // back as typed.
  put_entry(app.t_question, settings.question_time);
  put_entry(app.t_clue1, settings.clue1_time);
  put_entry(app.t_clue2, settings.clue2_time);
  put_entry(app.t_reveal, settings.reveal_time);
  app.auto_advance.set(settings.auto_advance);
  app.auto_run_active.set(settings.auto_run);
  app.sounds_muted.set(settings.muted);
}

void show_on_prompter(TrivoraApp& app, const QString& text, std::optional<QColor> colour) {
  if (!app.display_box) return;
  app.display_box->setTextFormat(Qt::PlainText);
  app.display_box->setText(text);
  if (colour) set_text_colour(app.display_box, *colour);
}

// Where the show stood, held: the prompter as it was, the phase's countdown
// full and still until the host's next step, the intermission clock in the
// second it was in, the verification center open on its card.
void restore_moment(TrivoraApp& app, const ShowJournal& journal) {
  const ShowMoment& moment = *journal.moment;
  restore_settings(app, moment.settings);
  app.game_state = moment.state;
  app.prompter_phase = moment.shown;
  const QuestionRecord question = app.questions.at(journal.current_q_index);
  if (moment.shown == STATE_BETWEEN)
    show_on_prompter(app, gap_prompter_text(moment.phase_length), QColor(ORVANE_YELLOW));
  else if (!moment.shown.isEmpty())
    show_on_prompter(app, phase_prompter_text(moment.shown, question), QColor(QStringLiteral("white")));

  if (!moment.shown.isEmpty()) app.max_countdown = moment.phase_length;
  if (is_phase_or_gap(moment.state)) {
    app.current_countdown = app.max_countdown;
    if (app.lbl_countdown_main) app.lbl_countdown_main->setText(format_countdown(app.current_countdown));
    app.is_paused = true;  // the host's next step lets it run (journal_phase_change)
  }
  if (moment.state == STATE_BREAK) {
    // Where the clock stood as that second began: 599.9 for 599.
    app.break_timer_remaining = std::min(moment.break_seconds + 0.9, double(BREAK_SECONDS));
    app.journaled_break_second = moment.break_seconds;
    app.start_break_music();
    app.break_step_timer->start();
  }
}

void reopen_verification(TrivoraApp& app, const ShowJournal& journal) {
  const ShowMoment& moment = *journal.moment;
  if (!moment.verifying) return;
  app.open_bingo_menu();
  // A card the registry no longer holds is not shown: the center waits for a number.
  if (moment.card.isEmpty() || !app.card_database.value(journal.pack).contains(moment.card)) return;
  if (!app.ent_verify_menu) return;
  app.ent_verify_menu->setText(moment.card);
  // The room heard a winner's cue when the card was checked: showing it
  // again is no new call, so it comes back silent.
  const bool muted = app.sounds_muted.get();
  app.sounds_muted.set(true);
  app.verify_in_menu();
  app.sounds_muted.set(muted);
}

// The journal keeps no reveals. The answers of the questions before the
// current one count as shown, as they almost always were; the current one
// only where the show stood in its reveal, or in an intermission after it,
// since its reveal may have been skipped and nothing reaches the phones
// before the TV showed it.
void restore_revealed(TrivoraApp& app, const ShowJournal& journal) {
  app.revealed_answers = app.played_answers;
  if (app.current_q_index < 0 || app.current_q_index >= app.questions.size()) return;
  const bool shown = journal.moment && journal.moment->shown == STATE_REVEAL;
  if (!shown && !answer_played_before(app.questions, app.play_queue, app.current_q_index))
    app.revealed_answers.remove(normalised_answer(app.questions.at(app.current_q_index).a));
}

// The show as the journal left it. Nothing runs on by itself: the phase's
// countdown waits for the host, the phase buttons work on the current
// question and TRIGGER NEXT ZORP takes the next one of the same play order,
// so the host picks up wherever the room is. A journal of the first version
// knows no phase: that show rests in IDLE, the countdown at zero, the
// prompter on the pack, the settings those of this start.
void restore_show(TrivoraApp& app, const ShowJournal& journal) {
  app.current_quiz_name = journal.pack;
  app.questions = app.library.value(journal.pack);
  app.play_queue = journal.play_queue;
  app.current_q_index = journal.current_q_index;
  app.history_list = journal.history;
  app.played_answers = QSet<QString>(journal.history.begin(), journal.history.end());
  app.game_state = STATE_IDLE;
  app.current_countdown = 0.0;
  fill_log(app.host_log, journal.log);
  show_pack_in_selector(app.quiz_selector, journal.pack);
  app.update_tree();
  show_on_prompter(app, active_pack_text(journal.pack), std::nullopt);
  app.prompter_phase.clear();
  if (journal.moment) restore_moment(app, journal);
  restore_revealed(app, journal);
  app.set_mode(journal.game_mode);
  app.restore_waiting_claims(journal.claims);
  if (journal.moment) reopen_verification(app, journal);
}

// What the phones and screens see of the show, kept aside while they are
// shown where the interrupted show stood.
struct SeenShow {
  QString pack;
  Pack questions;
  QList<int> play_queue;
  int current_q_index = -1;
  QStringList history;
  QSet<QString> played;
  QSet<QString> revealed;
  QString state;
  double countdown = 0.0;
  double max_countdown = 1.0;
  double break_remaining = 0.0;
  bool paused = false;
  QString mode;
};

SeenShow seen_show(const TrivoraApp& app) {
  return {app.current_quiz_name,
          app.questions,
          app.play_queue,
          app.current_q_index,
          app.history_list,
          app.played_answers,
          app.revealed_answers,
          app.game_state,
          app.current_countdown,
          app.max_countdown,
          app.break_timer_remaining,
          app.is_paused,
          app.current_game_mode.get()};
}

void put_seen_show(TrivoraApp& app, const SeenShow& seen) {
  app.current_quiz_name = seen.pack;
  app.questions = seen.questions;
  app.play_queue = seen.play_queue;
  app.current_q_index = seen.current_q_index;
  app.history_list = seen.history;
  app.played_answers = seen.played;
  app.revealed_answers = seen.revealed;
  app.game_state = seen.state;
  app.current_countdown = seen.countdown;
  app.max_countdown = seen.max_countdown;
  app.break_timer_remaining = seen.break_remaining;
  app.is_paused = seen.paused;
  app.current_game_mode.set(seen.mode);
}

// While the host is asked, the phones and screens show where the show
// stood, held: the pack, the question, its phase or the intermission and
// the pattern, the phones' cards marked as they were. Only what they read
// is set, nothing the console shows: the answer decides the rest.
void show_where_it_stood(TrivoraApp& app, const ShowJournal& journal) {
  SeenShow seen = seen_show(app);
  seen.pack = journal.pack;
  seen.questions = app.library.value(journal.pack);
  seen.play_queue = journal.play_queue;
  seen.current_q_index = journal.current_q_index;
  seen.history = journal.history;
  seen.played = QSet<QString>(journal.history.begin(), journal.history.end());
  seen.paused = true;  // the clock holds until the host answers
  seen.mode = journal.game_mode;
  if (journal.moment) {
    const ShowMoment& moment = *journal.moment;
    seen.state = moment.state;
    if (!moment.shown.isEmpty()) seen.max_countdown = moment.phase_length;
    if (is_phase_or_gap(moment.state)) seen.countdown = seen.max_countdown;
    if (moment.state == STATE_BREAK) seen.break_remaining = moment.break_seconds;
  }
  put_seen_show(app, seen);
  restore_revealed(app, journal);
  // They see it before the host is asked, which waits on the host.
  app.show_feed.tell(ShowFeed::Step);
  app.show_feed.deliver_now();
}

}  // namespace

void TrivoraApp::journal_show() {
  // Nothing is armed: nothing a card check could need. This also keeps a
  // crashed evening's journal intact until the host has been asked.
  if (current_quiz_name.isEmpty() || asking_to_resume) return;
  // The settings are watched from the first write on; a write now makes a
  // pending one needless.
  if (journal_soon_timer)
    journal_soon_timer->stop();
  else
    watch_for_journal(*this);
  if (!library_holds_armed_pack(*this)) {
    end_show_journal();
    return;
  }
  const ShowJournal journal = journal_of(*this);
  journaled_break_second = journal.moment->break_seconds;
  const QByteArray text = journal_to_json(journal);
  if (text.size() > MAX_JOURNAL_BYTES) {
    end_show_journal();
    return;
  }
  try {
    write_whole_file(journal_path(), text);
  } catch (const std::exception& failure) {
    qCWarning(log_show) << "Show journal not written, so it ends:" << failure.what();
    // The show goes on. An older journal must not survive to restore a
    // state the room has moved past.
    end_show_journal();
  }
}

void TrivoraApp::journal_phase_change() {
  if (is_phase_or_gap(game_state)) prompter_phase = game_state;
  // The pause flag without a verification center is a resume's hold: the
  // host has moved the show on, so the clock counts again.
  if (is_paused && !bingo_menu_window) is_paused = false;
  if (game_state == STATE_QUESTION)
    journal_show();
  else
    journal_soon(*this);
}

void TrivoraApp::journal_break_clock() {
  if (game_state != STATE_BREAK) return;
  const int second = break_second(break_timer_remaining);
  if (second == journaled_break_second) return;
  journaled_break_second = second;
  journal_soon(*this);
}

void TrivoraApp::end_show_journal() {
  if (journal_soon_timer) journal_soon_timer->stop();
  QFile::remove(journal_path());
}

void TrivoraApp::resume_interrupted_show() {
  const QString path = journal_path();
  if (!QFileInfo::exists(path)) return;
  const std::optional<ShowJournal> journal = read_journal(path);
  if (!journal) {
    end_show_journal();
    dialogs->warning(QStringLiteral("Warning"), journal_unreadable_notice());
    return;
  }
  if (!interrupted_mid_show(*journal)) {
    end_show_journal();
    return;
  }
  if (!fits_library(*journal, library)) {
    end_show_journal();
    dialogs->warning(QStringLiteral("Warning"), journal_mismatch_notice(journal->pack));
    return;
  }
  // The room's screens come back before the host is asked: the server
  // starts again where it served, and the phones show where the show stood
  // while the question is open.
  const bool room_back = start_remembered_phone_server();
  const SeenShow fresh = seen_show(*this);
  if (room_back) show_where_it_stood(*this, *journal);
  asking_to_resume = true;
  const bool resume = dialogs->ask_yes_no(QStringLiteral("Resume"), resume_question_text(*journal));
  asking_to_resume = false;
  if (!resume) {
    put_seen_show(*this, fresh);
    end_show_journal();
    // An idle show; the claims sent while the question was open belonged to
    // the game that ended.
    show_feed.tell(ShowFeed::GameEnded);
    return;
  }
  put_seen_show(*this, fresh);
  restore_show(*this, *journal);
  restore_phone_room();
  journal_show();
}

}  // namespace trivora
