#include "show/show_journal.h"

#include <QCryptographicHash>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cards/card_check.h"
#include "packs/ascii_json.h"
#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

// Far above any pack a host could play in an evening, and low enough that
// the checks below never allocate much for a hand-edited count.
constexpr qsizetype MAX_JOURNAL_PACK_SIZE = qsizetype(1) << 24;

// Exactly as written: a text that starts with U+FEFF keeps it.
QString exact_utf8(const std::string& bytes) {
  return exact_from_utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

void append_member(QByteArray& out, const char* name) {
  if (out.size() > 1) out.append(", ");
  out.append('"').append(name).append("\": ");
}

void append_texts(QByteArray& out, const QStringList& texts) {
  out.append('[');
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (i > 0) out.append(", ");
    append_ascii_json_string(out, texts.at(i));
  }
  out.append(']');
}

void append_numbers(QByteArray& out, const QList<int>& numbers) {
  out.append('[');
  for (qsizetype i = 0; i < numbers.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(QByteArray::number(numbers.at(i)));
  }
  out.append(']');
}

void append_optional_number(QByteArray& out, const std::optional<int>& number) {
  out.append(number ? QByteArray::number(*number) : QByteArray("null"));
}

void append_bool(QByteArray& out, bool value) { out.append(value ? "true" : "false"); }

// The members in the order they are written. Each of a version's members
// must appear exactly once; the first version has those up to Pattern.
enum Member {
  Version,
  PackName,
  PackSize,
  Digest,
  PlayOrder,
  Current,
  History,
  Log,
  Pattern,
  State,
  Shown,
  PhaseLength,
  BreakLeft,
  Verifying,
  Card,
  Pace,
  Delay,
  QuestionTime,
  Clue1Time,
  Clue2Time,
  RevealTime,
  AutoAdvance,
  AutoRun,
  Muted,
  Claims,
  MemberCount
};
constexpr const char* MEMBER_NAMES[MemberCount] = {"version",     "pack",          "questions",  "digest",
                                                   "play_order",  "current",       "history",    "log",
                                                   "pattern",     "state",         "shown",      "phase_length",
                                                   "break_left",  "verifying",     "card",       "pace",
                                                   "delay",       "question_time", "clue1_time", "clue2_time",
                                                   "reveal_time", "auto_advance",  "auto_run",   "muted",
                                                   "claims"};
static_assert(MEMBER_NAMES[MemberCount - 1] != nullptr, "a name for every member");
constexpr unsigned FIRST_VERSION_MEMBERS = (1u << (Pattern + 1)) - 1;
constexpr unsigned MOMENT_MEMBERS = (1u << (Muted + 1)) - 1;
constexpr unsigned ALL_MEMBERS = (1u << MemberCount) - 1;

// A claim is kept as four texts in a row: the card, "printed" or
// "digital", the time and the guest key.
constexpr int CLAIM_TEXTS = 4;
const QString PRINTED = QStringLiteral("printed");
const QString DIGITAL = QStringLiteral("digital");
QString claim_time_text(const QDateTime& when) { return when.toUTC().toString(Qt::ISODateWithMs); }

bool is_timing(Member member) { return member >= Pace && member <= RevealTime; }

// The timing value a member names, in a settings record const or not.
template <typename Settings>
auto& timing_of(Settings& settings, Member member) {
  switch (member) {
    case Pace: return settings.total_pace;
    case Delay: return settings.gap_delay;
    case QuestionTime: return settings.question_time;
    case Clue1Time: return settings.clue1_time;
    case Clue2Time: return settings.clue2_time;
    default: return settings.reveal_time;
  }
}

// Builds the journal while nlohmann's parser reads: one flat object whose
// lists hold only numbers or only texts. Anything else stops the parse at
// once, so no input can make it nest, allocate a tree or read on.
class JournalHandler {
 public:
  ShowJournal journal;
  ShowMoment moment;  // kept only for a journal of the second or third version
  QStringList claim_texts;
  int version = 0;
  unsigned seen = 0;
  bool failed = false;

  bool null() {
    // A timing entry that held no number when the journal was written.
    if (depth_ == 1 && is_timing(member_)) return true;
    return fail();
  }
  bool boolean(bool value) {
    if (depth_ != 1) return fail();
    switch (member_) {
      case Verifying: moment.verifying = value; return true;
      case AutoAdvance: moment.settings.auto_advance = value; return true;
      case AutoRun: moment.settings.auto_run = value; return true;
      case Muted: moment.settings.muted = value; return true;
      default: return fail();
    }
  }
  bool number_float(double, const std::string&) { return fail(); }
  bool binary(nlohmann::json::binary_t&) { return fail(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

  // Beyond a 32-bit whole number is beyond what an entry can hold: refused.
  bool number_integer(std::int64_t value) { return integer(value); }
  bool number_unsigned(std::uint64_t value) {
    return value > std::uint64_t(std::numeric_limits<int>::max()) ? fail() : integer(std::int64_t(value));
  }

  bool start_object(std::size_t) {
    if (depth_ != 0) return fail();
    depth_ = 1;
    return true;
  }
  bool end_object() {
    depth_ = 0;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ != 1 || !(member_ == PlayOrder || member_ == History || member_ == Log || member_ == Claims))
      return fail();
    depth_ = 2;
    return true;
  }
  bool end_array() {
    depth_ = 1;
    return true;
  }
  bool key(std::string& name) {
    if (depth_ != 1) return fail();
    for (int m = 0; m < MemberCount; ++m) {
      if (name != MEMBER_NAMES[m]) continue;
      if (seen & (1u << m)) return fail();
      seen |= 1u << m;
      member_ = Member(m);
      return true;
    }
    return fail();
  }

  bool string(std::string& bytes) {
    if (depth_ == 2) {
      if (member_ == History)
        journal.history.append(exact_utf8(bytes));
      else if (member_ == Log)
        journal.log.append(exact_utf8(bytes));
      else if (member_ == Claims)
        claim_texts.append(exact_utf8(bytes));
      else
        return fail();
      return true;
    }
    if (depth_ != 1) return fail();
    switch (member_) {
      case PackName: journal.pack = exact_utf8(bytes); return true;
      case Digest: journal.pack_digest = QByteArray::fromStdString(bytes); return true;
      case Pattern: journal.game_mode = exact_utf8(bytes); return true;
      case State: moment.state = exact_utf8(bytes); return true;
      case Shown: moment.shown = exact_utf8(bytes); return true;
      case Card: moment.card = exact_utf8(bytes); return true;
      default: return fail();
    }
  }

  // Exactly the members of the version it names.
  bool complete() const {
    if (version == SHOW_JOURNAL_FIRST_VERSION) return seen == FIRST_VERSION_MEMBERS;
    if (version == SHOW_JOURNAL_VERSION) return seen == MOMENT_MEMBERS;
    return version == SHOW_JOURNAL_CLAIMS_VERSION && seen == ALL_MEMBERS;
  }

 private:
  bool integer(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fail();
    const int number = int(value);
    if (depth_ == 2) {
      if (member_ != PlayOrder) return fail();
      journal.play_queue.append(number);
      return true;
    }
    if (depth_ != 1) return fail();
    if (is_timing(member_)) {
      timing_of(moment.settings, member_) = number;
      return true;
    }
    switch (member_) {
      // Another version's journal is refused before anything else of it is read.
      case Version:
        if (number != SHOW_JOURNAL_FIRST_VERSION && number != SHOW_JOURNAL_VERSION &&
            number != SHOW_JOURNAL_CLAIMS_VERSION)
          return fail();
        version = number;
        return true;
      case PackSize: journal.pack_size = number; return true;
      case Current: journal.current_q_index = number; return true;
      case PhaseLength: moment.phase_length = number; return true;
      case BreakLeft: moment.break_seconds = number; return true;
      default: return fail();
    }
  }
  bool fail() {
    failed = true;
    return false;
  }

  int depth_ = 0;
  Member member_ = Version;
};

bool is_hex_digest(const QByteArray& digest) {
  if (digest.size() != 64) return false;
  for (const char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_game_mode(const QString& mode) { return mode == MODE_SINGLE || mode == MODE_DOUBLE || mode == MODE_BLACKOUT; }

// The prompter shows the phase the show is in; in the intermission, the one
// it was in when the break began (or the armed pack's name). Without a
// current question nothing of it is ever restored, and it is written empty.
bool could_be_a_moment(const ShowMoment& moment, bool question_current) {
  const QString& state = moment.state;
  if (!(is_phase_or_gap(state) || state == STATE_IDLE || state == STATE_BREAK)) return false;
  if (!(moment.shown.isEmpty() || is_phase_or_gap(moment.shown))) return false;
  if (!question_current || state == STATE_IDLE) {
    if (!moment.shown.isEmpty()) return false;
  } else if (state != STATE_BREAK && moment.shown != state) {
    return false;
  }
  if (moment.break_seconds < 0 || moment.break_seconds > BREAK_SECONDS) return false;
  if (state != STATE_BREAK && moment.break_seconds != 0) return false;
  if (moment.shown.isEmpty() && moment.phase_length != 0) return false;
  return moment.card.isEmpty() || moment.verifying;
}

// The claims of a third version's journal, each whole and of a form the
// card desk gives; nothing otherwise.
std::optional<QList<CardClaim>> claims_from_texts(const QStringList& texts) {
  if (texts.size() % CLAIM_TEXTS != 0) return std::nullopt;
  QList<CardClaim> claims;
  for (qsizetype i = 0; i < texts.size(); i += CLAIM_TEXTS) {
    CardClaim claim;
    claim.card = texts.at(i);
    claim.digital = texts.at(i + 1) == DIGITAL;
    claim.when = QDateTime::fromString(texts.at(i + 2), Qt::ISODateWithMs);
    claim.guest = texts.at(i + 3).toLatin1();
    if (!is_plain_card_number(claim.card) || !(claim.digital || texts.at(i + 1) == PRINTED) || !claim.when.isValid() ||
        claim_time_text(claim.when) != texts.at(i + 2) || !is_hex_digest(claim.guest))
      return std::nullopt;
    claims.append(claim);
  }
  // One claim a card: a second one for it waits with the first.
  QSet<QString> cards;
  for (const CardClaim& claim : claims) cards.insert(claim.card);
  if (cards.size() != claims.size()) return std::nullopt;
  return claims;
}

// Positions not yet taken, as flags over the pack; nothing when the play
// order names a question outside the pack or one twice.
std::optional<std::vector<bool>> waiting_flags(const ShowJournal& journal) {
  std::vector<bool> waiting(std::size_t(journal.pack_size), false);
  for (const int index : journal.play_queue) {
    if (index < 0 || index >= journal.pack_size || waiting[std::size_t(index)]) return std::nullopt;
    waiting[std::size_t(index)] = true;
  }
  return waiting;
}

// What the show itself can never produce, whatever the library holds.
bool could_be_a_show(const ShowJournal& journal) {
  if (journal.pack.isEmpty() || journal.pack_size < 0 || journal.pack_size > MAX_JOURNAL_PACK_SIZE) return false;
  if (!is_hex_digest(journal.pack_digest) || !is_game_mode(journal.game_mode)) return false;
  const auto waiting = waiting_flags(journal);
  if (!waiting) return false;
  const int current = journal.current_q_index;
  if (current < -1 || current >= journal.pack_size) return false;
  if (current >= 0 && (*waiting)[std::size_t(current)]) return false;
  // An answer is played when its question starts, and the played answers
  // are cleared exactly when the current question is: both or neither.
  if ((current >= 0) == journal.history.isEmpty()) return false;
  if (journal.moment && !could_be_a_moment(*journal.moment, current >= 0)) return false;
  return QSet<QString>(journal.history.begin(), journal.history.end()).size() == journal.history.size();
}

}  // namespace

QByteArray pack_digest(const Pack& pack) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const auto add_number = [&hash](qint64 number) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
  };
  const auto add_text = [&](const QString& text) {
    add_number(text.size());
    hash.addData(
        QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
  };
  add_number(pack.size());
  for (const QuestionRecord& record : pack) {
    add_text(record.q);
    add_text(record.a);
    add_text(record.c1);
    add_text(record.c2);
  }
  return hash.result().toHex();
}

QByteArray journal_to_json(const ShowJournal& journal) {
  QByteArray out("{");
  append_member(out, MEMBER_NAMES[Version]);
  const bool claims = journal.moment && !journal.claims.isEmpty();
  out.append(QByteArray::number(claims           ? SHOW_JOURNAL_CLAIMS_VERSION
                                : journal.moment ? SHOW_JOURNAL_VERSION
                                                 : SHOW_JOURNAL_FIRST_VERSION));
  append_member(out, MEMBER_NAMES[PackName]);
  append_ascii_json_string(out, journal.pack);
  append_member(out, MEMBER_NAMES[PackSize]);
  out.append(QByteArray::number(journal.pack_size));
  append_member(out, MEMBER_NAMES[Digest]);
  out.append('"').append(journal.pack_digest).append('"');
  append_member(out, MEMBER_NAMES[PlayOrder]);
  append_numbers(out, journal.play_queue);
  append_member(out, MEMBER_NAMES[Current]);
  out.append(QByteArray::number(journal.current_q_index));
  append_member(out, MEMBER_NAMES[History]);
  append_texts(out, journal.history);
  append_member(out, MEMBER_NAMES[Log]);
  append_texts(out, journal.log);
  append_member(out, MEMBER_NAMES[Pattern]);
  append_ascii_json_string(out, journal.game_mode);
  if (journal.moment) {
    const ShowMoment& moment = *journal.moment;
    append_member(out, MEMBER_NAMES[State]);
    append_ascii_json_string(out, moment.state);
    append_member(out, MEMBER_NAMES[Shown]);
    append_ascii_json_string(out, moment.shown);
    append_member(out, MEMBER_NAMES[PhaseLength]);
    out.append(QByteArray::number(moment.phase_length));
    append_member(out, MEMBER_NAMES[BreakLeft]);
    out.append(QByteArray::number(moment.break_seconds));
    append_member(out, MEMBER_NAMES[Verifying]);
    append_bool(out, moment.verifying);
    append_member(out, MEMBER_NAMES[Card]);
    append_ascii_json_string(out, moment.card);
    const ProductionSettings& settings = moment.settings;
    for (int m = Pace; m <= RevealTime; ++m) {
      append_member(out, MEMBER_NAMES[m]);
      append_optional_number(out, timing_of(settings, Member(m)));
    }
    append_member(out, MEMBER_NAMES[AutoAdvance]);
    append_bool(out, settings.auto_advance);
    append_member(out, MEMBER_NAMES[AutoRun]);
    append_bool(out, settings.auto_run);
    append_member(out, MEMBER_NAMES[Muted]);
    append_bool(out, settings.muted);
  }
  if (claims) {
    QStringList texts;
    for (const CardClaim& claim : journal.claims)
      texts << claim.card << (claim.digital ? DIGITAL : PRINTED) << claim_time_text(claim.when)
            << QString::fromLatin1(claim.guest);
    append_member(out, MEMBER_NAMES[Claims]);
    append_texts(out, texts);
  }
  out.append('}');
  return out;
}

std::optional<ShowJournal> journal_from_json(const QByteArray& text) {
  if (text.size() > MAX_JOURNAL_BYTES) return std::nullopt;
  JournalHandler handler;
  const bool parsed = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &handler,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed || handler.failed || !handler.complete()) return std::nullopt;
  if (handler.version != SHOW_JOURNAL_FIRST_VERSION) handler.journal.moment = std::move(handler.moment);
  if (handler.version == SHOW_JOURNAL_CLAIMS_VERSION) {
    auto claims = claims_from_texts(handler.claim_texts);
    if (!claims || claims->isEmpty()) return std::nullopt;
    handler.journal.claims = std::move(*claims);
  }
  if (!could_be_a_show(handler.journal)) return std::nullopt;
  return std::move(handler.journal);
}

bool is_phase_or_gap(const QString& state) {
  return state == STATE_QUESTION || state == STATE_CLUE1 || state == STATE_CLUE2 || state == STATE_REVEAL ||
         state == STATE_BETWEEN;
}

int break_second(double break_timer_remaining) {
  // The clock's last value lies a hair below zero; its whole part is 0.
  if (!(break_timer_remaining > 0.0)) return 0;
  return int(std::min(std::floor(break_timer_remaining), double(BREAK_SECONDS)));
}

bool interrupted_mid_show(const ShowJournal& journal) { return journal.current_q_index >= 0; }

qsizetype questions_taken(const ShowJournal& journal) { return journal.pack_size - journal.play_queue.size(); }

bool fits_library(const ShowJournal& journal, const PackLibrary& library) {
  if (!library.contains(journal.pack)) return false;
  const Pack pack = library.value(journal.pack);
  if (pack.size() != journal.pack_size || pack_digest(pack) != journal.pack_digest) return false;

  const auto waiting = waiting_flags(journal);
  if (!waiting) return false;
  QSet<QString> taken_answers;
  for (qsizetype i = 0; i < pack.size(); ++i)
    if (!(*waiting)[std::size_t(i)]) taken_answers.insert(normalised_answer(pack.at(i).a));
  for (const QString& answer : journal.history)
    if (!taken_answers.contains(answer)) return false;
  const int current = journal.current_q_index;
  return current < 0 || journal.history.contains(normalised_answer(pack.at(current).a));
}

QString resume_question_text(const ShowJournal& journal) {
  QString text = QStringLiteral("Resume the interrupted show? Pack: %1, question %2 of %3")
                     .arg(journal.pack)
                     .arg(questions_taken(journal))
                     .arg(journal.pack_size);
  // The claims the phones sent wait for the host's answer too.
  const qsizetype claims = journal.claims.size();
  if (claims == 1) text += QStringLiteral(" and 1 waiting claim");
  if (claims > 1) text += QStringLiteral(" and %1 waiting claims").arg(claims);
  return text + QLatin1Char('.');
}

QString journal_mismatch_notice(const QString& pack) {
  return QStringLiteral("The interrupted show of %1 cannot be resumed: the pack was changed or deleted.").arg(pack);
}

QString journal_unreadable_notice() {
  return QStringLiteral("The interrupted show cannot be resumed: its journal could not be read.");
}

}  // namespace trivora
