#include "show/show_journal.h"

#include <QCryptographicHash>
#include <QSet>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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

// The members in the order they are written. Each must appear exactly once.
enum Member { Version, PackName, PackSize, Digest, PlayOrder, Current, History, Log, Pattern, MemberCount };
constexpr const char* MEMBER_NAMES[MemberCount] = {"version", "pack",    "questions", "digest", "play_order",
                                                   "current", "history", "log",       "pattern"};
constexpr unsigned ALL_MEMBERS = (1u << MemberCount) - 1;

// Builds the journal while nlohmann's parser reads: one flat object whose
// lists hold only numbers or only texts. Anything else stops the parse at
// once, so no input can make it nest, allocate a tree or read on.
class JournalHandler {
 public:
  ShowJournal journal;
  unsigned seen = 0;
  bool failed = false;

  bool null() { return fail(); }
  bool boolean(bool) { return fail(); }
  bool number_float(double, const std::string&) { return fail(); }
  bool binary(nlohmann::json::binary_t&) { return fail(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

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
    if (depth_ != 1 || !(member_ == PlayOrder || member_ == History || member_ == Log)) return fail();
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
    if (depth_ == 1 && member_ == PackName)
      journal.pack = exact_utf8(bytes);
    else if (depth_ == 1 && member_ == Digest)
      journal.pack_digest = QByteArray::fromStdString(bytes);
    else if (depth_ == 1 && member_ == Pattern)
      journal.game_mode = exact_utf8(bytes);
    else if (depth_ == 2 && member_ == History)
      journal.history.append(exact_utf8(bytes));
    else if (depth_ == 2 && member_ == Log)
      journal.log.append(exact_utf8(bytes));
    else
      return fail();
    return true;
  }

 private:
  bool integer(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fail();
    const int number = int(value);
    // Another version's journal is refused before anything else of it is read.
    if (depth_ == 1 && member_ == Version) return number == SHOW_JOURNAL_VERSION || fail();
    if (depth_ == 1 && member_ == PackSize)
      journal.pack_size = number;
    else if (depth_ == 1 && member_ == Current)
      journal.current_q_index = number;
    else if (depth_ == 2 && member_ == PlayOrder)
      journal.play_queue.append(number);
    else
      return fail();
    return true;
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
  out.append(QByteArray::number(SHOW_JOURNAL_VERSION));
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
  out.append('}');
  return out;
}

std::optional<ShowJournal> journal_from_json(const QByteArray& text) {
  if (text.size() > MAX_JOURNAL_BYTES) return std::nullopt;
  JournalHandler handler;
  const bool parsed = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &handler,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed || handler.failed || handler.seen != ALL_MEMBERS) return std::nullopt;
  if (!could_be_a_show(handler.journal)) return std::nullopt;
  return std::move(handler.journal);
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
  return QStringLiteral("Resume the interrupted show? Pack: %1, question %2 of %3.")
      .arg(journal.pack)
      .arg(questions_taken(journal))
      .arg(journal.pack_size);
}

QString journal_mismatch_notice(const QString& pack) {
  return QStringLiteral("The interrupted show of %1 cannot be resumed: the pack was changed or deleted.").arg(pack);
}

QString journal_unreadable_notice() {
  return QStringLiteral("The interrupted show cannot be resumed: its journal could not be read.");
}

}  // namespace trivora
