#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "packs/pack_types.h"

namespace trivora {

// The show journal: what a card check depends on, kept beside the data files
// so that a crash in the middle of an evening can be resumed. It is its own
// file; the data files and settings.json never carry any of it.
inline const QString SHOW_JOURNAL_FILE = QStringLiteral("show_journal.json");
inline constexpr int SHOW_JOURNAL_VERSION = 1;

// Larger files are refused unread. A real evening's journal is a few
// kilobytes; a show that would need more is not journaled at all rather
// than written in a form that could not be read back.
inline constexpr qint64 MAX_JOURNAL_BYTES = qint64(8) << 20;

struct ShowJournal {
  QString pack;              // the armed pack's name
  qsizetype pack_size = 0;   // its number of questions
  QByteArray pack_digest;    // pack_digest() of its questions
  QList<int> play_queue;     // the questions not yet taken, next first
  int current_q_index = -1;  // -1: no current question
  QStringList history;       // normalised answers, first played first
  QStringList log;           // the production log's lines, newest first
  QString game_mode;

  bool operator==(const ShowJournal&) const = default;
};

// Lower-case hex SHA-256 over every text of every record, each with its
// length, so a pack that differs in any character, in its order or in its
// size gives another digest.
QByteArray pack_digest(const Pack& pack);

// One line of ASCII JSON, in the style of the data files.
QByteArray journal_to_json(const ShowJournal& journal);

// Parses a journal strictly: this version only, exactly the known members
// once each with their types, at most MAX_JOURNAL_BYTES, and a state the show
// could have been in (every index inside the pack, no question both taken
// and waiting, a known pattern, the current answer among those played).
// Gives nothing otherwise.
std::optional<ShowJournal> journal_from_json(const QByteArray& text);

// A question had been taken: the room holds cards that need this state.
bool interrupted_mid_show(const ShowJournal& journal);

// The position of the current question in the pack's play order: 1 for the
// first question taken since arming.
qsizetype questions_taken(const ShowJournal& journal);

// The library still holds the journal's pack with exactly the same questions,
// and every played answer belongs to a question that was taken.
bool fits_library(const ShowJournal& journal, const PackLibrary& library);

// The texts the host sees at start-up.
QString resume_question_text(const ShowJournal& journal);
QString journal_mismatch_notice(const QString& pack);
QString journal_unreadable_notice();

}  // namespace trivora
