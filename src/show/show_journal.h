#pragma once

#include <QByteArray>
#include <QDateTime>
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
// Version 1 holds the pack, the play order, the answers played and the
// pattern; version 2 adds where the show stood (ShowMoment); version 3 adds
// the BINGO claims from phones that wait for the host, and is written only
// while one waits. All three are read.
inline constexpr int SHOW_JOURNAL_VERSION = 2;
inline constexpr int SHOW_JOURNAL_FIRST_VERSION = 1;
inline constexpr int SHOW_JOURNAL_CLAIMS_VERSION = 3;

// Larger files are refused unread. A real evening's journal is a few
// kilobytes; a show that would need more is not journaled at all rather
// than written in a form that could not be read back.
inline constexpr qint64 MAX_JOURNAL_BYTES = qint64(8) << 20;

// The production settings as the host had set them. A timing entry that
// held no number at the moment of writing (the host was retyping it) is
// recorded as such and comes back empty.
struct ProductionSettings {
  std::optional<int> total_pace;
  std::optional<int> gap_delay;
  std::optional<int> question_time;
  std::optional<int> clue1_time;
  std::optional<int> clue2_time;
  std::optional<int> reveal_time;
  bool auto_advance = true;
  bool auto_run = false;
  bool muted = false;

  bool operator==(const ProductionSettings&) const = default;
};

// The intermission clock runs 600 s from each INTERMISSION press.
inline constexpr int BREAK_SECONDS = 600;

// Where the show stood: the state, what the prompter showed and the full
// length of that phase or gap, the intermission clock to the second, an open
// verification center and its card, and the settings.
struct ShowMoment {
  QString state;           // the ShowState
  QString shown;           // the phase (or the gap) the prompter shows; empty: the armed pack's name
  int phase_length = 0;    // the full length of that phase or gap as it started; 0 without one
  int break_seconds = 0;   // whole seconds left on the intermission clock, in BREAK; else 0
  bool verifying = false;  // the verification center was open
  QString card;            // the card on the TV's overlay; empty: none
  ProductionSettings settings;

  bool operator==(const ShowMoment&) const = default;
};

// A BINGO claim a phone sent, waiting for the host to verify or dismiss it.
struct CardClaim {
  QString card;  // a card number of the armed pack
  bool digital = false;
  QDateTime when;    // UTC, to the millisecond
  QByteArray guest;  // the claiming phone's guest key
  bool operator==(const CardClaim&) const = default;
};

struct ShowJournal {
  QString pack;              // the armed pack's name
  qsizetype pack_size = 0;   // its number of questions
  QByteArray pack_digest;    // pack_digest() of its questions
  QList<int> play_queue;     // the questions not yet taken, next first
  int current_q_index = -1;  // -1: no current question
  QStringList history;       // normalised answers, first played first
  QStringList log;           // the production log's lines, newest first
  QString game_mode;
  // Absent only in a journal of the first version: such a show resumes
  // resting in IDLE with the settings of the new start.
  std::optional<ShowMoment> moment;
  // The claims waiting, oldest first; kept only with a moment.
  QList<CardClaim> claims;

  bool operator==(const ShowJournal&) const = default;
};

// Lower-case hex SHA-256 over every text of every record, each with its
// length, so a pack that differs in any character, in its order or in its
// size gives another digest.
QByteArray pack_digest(const Pack& pack);

// One line of ASCII JSON, in the style of the data files: the current
// version, or the first one for a journal without a moment.
QByteArray journal_to_json(const ShowJournal& journal);

// Parses a journal strictly: one of the two versions, exactly that
// version's members once each with their types, at most MAX_JOURNAL_BYTES,
// and a state the show could have been in (every index inside the pack, no
// question both taken and waiting, a known pattern, the current answer among
// those played, a known state with the prompter's phase it allows, the
// intermission clock within 0 to 600 s, a card only in an open verification
// center, every timing value a whole number an entry can hold, switches
// true or false). Gives nothing otherwise.
std::optional<ShowJournal> journal_from_json(const QByteArray& text);

// The four phases of a question and the gap: each has a countdown and a
// prompter text of its own.
bool is_phase_or_gap(const QString& state);

// The intermission clock's whole seconds, as the journal keeps them.
int break_second(double break_timer_remaining);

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
