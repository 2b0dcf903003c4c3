#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include <exception>
#include <optional>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "packs/safe_file.h"
#include "show/prompter_texts.h"
#include "show/show_journal.h"
#include "show/show_texts.h"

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
  return journal;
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

// The show as the journal left it, resting: IDLE with the question still
// current and the countdown at zero. Nothing runs on by itself, the phase
// buttons work on the current question and TRIGGER NEXT ZORP takes the next
// one of the same play order, so the host picks up wherever the room is.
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
  if (app.display_box) {
    app.display_box->setTextFormat(Qt::PlainText);
    app.display_box->setText(active_pack_text(journal.pack));
  }
  app.set_mode(journal.game_mode);
}

}  // namespace

void TrivoraApp::journal_show() {
  // Nothing is armed: nothing a card check could need. This also keeps a
  // crashed evening's journal intact until the host has been asked.
  if (current_quiz_name.isEmpty()) return;
  if (!library_holds_armed_pack(*this)) {
    end_show_journal();
    return;
  }
  const QByteArray text = journal_to_json(journal_of(*this));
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

void TrivoraApp::end_show_journal() { QFile::remove(journal_path()); }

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
  if (!dialogs->ask_yes_no(QStringLiteral("Resume"), resume_question_text(*journal))) {
    end_show_journal();
    return;
  }
  restore_show(*this, *journal);
  journal_show();
}

}  // namespace trivora
