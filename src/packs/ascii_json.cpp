/*
 * Writes pack libraries and card registries as one-line ASCII JSON and parses them back. The
 * writers emit the text directly, names in the order keys() yields them and every string through
 * append_ascii_json_string. The readers walk a JsonCursor: read_file refuses oversized text and
 * read_named reads the outer object, handing each value to a reader for its shape. Any text
 * outside that shape makes the whole result empty. Strings of one pack, or of one pack's cards,
 * are read with a shared TextBlocks.
 */
#include "packs/ascii_json.h"

#include "packs/json_cursor.h"
#include "packs/text_blocks.h"

namespace trivora {

void append_ascii_json_string(QByteArray& out, const QString& text) {
  static constexpr char hex[] = "0123456789abcdef";
  // Characters gather in a small buffer and go out in blocks: the files
  // hold hundreds of thousands of short strings.
  char buffer[256];
  int used = 0;
  buffer[used++] = '"';
  for (const QChar ch : text) {
    if (used > int(sizeof buffer) - 8) {
      out.append(buffer, used);
      used = 0;
    }
    const char16_t u = ch.unicode();
    char escape = 0;
    switch (u) {
      case u'"': escape = '"'; break;
      case u'\\': escape = '\\'; break;
      case u'\b': escape = 'b'; break;
      case u'\f': escape = 'f'; break;
      case u'\n': escape = 'n'; break;
      case u'\r': escape = 'r'; break;
      case u'\t': escape = 't'; break;
      default: break;
    }
    if (escape) {
      buffer[used++] = '\\';
      buffer[used++] = escape;
    } else if (u >= 0x20 && u <= 0x7E) {
      buffer[used++] = static_cast<char>(u);
    } else {
      const char escaped[6] = {'\\', 'u', hex[(u >> 12) & 0xF], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF], hex[u & 0xF]};
      for (const char c : escaped) buffer[used++] = c;
    }
  }
  buffer[used++] = '"';
  out.append(buffer, used);
}

namespace {

void append_member_name(QByteArray& out, const QString& name) {
  append_ascii_json_string(out, name);
  out.append(": ");
}

void append_record(QByteArray& out, const QuestionRecord& record) {
  out.append('{');
  append_member_name(out, QStringLiteral("q"));
  append_ascii_json_string(out, record.q);
  out.append(", ");
  append_member_name(out, QStringLiteral("a"));
  append_ascii_json_string(out, record.a);
  out.append(", ");
  append_member_name(out, QStringLiteral("c1"));
  append_ascii_json_string(out, record.c1);
  out.append(", ");
  append_member_name(out, QStringLiteral("c2"));
  append_ascii_json_string(out, record.c2);
  out.append('}');
}

}  // namespace

// An empty library gives {} and a pack without records gives [].
QByteArray library_to_json(const PackLibrary& library) {
  QByteArray out;
  out.append('{');
  bool first_pack = true;
  for (const QString& name : library.keys()) {
    if (!first_pack) out.append(", ");
    first_pack = false;
    append_member_name(out, name);
    out.append('[');
    bool first_record = true;
    for (const QuestionRecord& record : library.value(name)) {
      if (!first_record) out.append(", ");
      first_record = false;
      append_record(out, record);
    }
    out.append(']');
  }
  out.append('}');
  return out;
}

QByteArray cards_to_json(const CardRegistry& cards) {
  QByteArray out;
  out.append('{');
  bool first_pack = true;
  for (const QString& name : cards.keys()) {
    if (!first_pack) out.append(", ");
    first_pack = false;
    append_member_name(out, name);
    out.append('{');
    const PackCards pack_cards = cards.value(name);
    bool first_card = true;
    for (const QString& number : pack_cards.keys()) {
      if (!first_card) out.append(", ");
      first_card = false;
      append_member_name(out, number);
      out.append('[');
      bool first_answer = true;
      for (const QString& answer : pack_cards.value(number)) {
        if (!first_answer) out.append(", ");
        first_answer = false;
        append_ascii_json_string(out, answer);
      }
      out.append(']');
    }
    out.append('}');
  }
  out.append('}');
  return out;
}

namespace {

// The library's and the card registry's readers walk the one shape each file
// has and refuse everything else, building the result as they go.

// {"q": "...", "a": "...", "c1": "...", "c2": "..."} in any order; a
// repeated member keeps its last value.
bool read_record(JsonCursor& json, TextBlocks& blocks, QuestionRecord& record) {
  // Members follow one another while a comma does; a name other than the four, a missing colon or
  // a value that is not a string refuses the record.
  if (!json.take('{')) return false;
  QString* fields[] = {&record.q, &record.a, &record.c1, &record.c2};
  int seen = 0;
  do {
    const int member = json.one_of({"q", "a", "c1", "c2"});
    if (member < 0 || !json.take(':') || !json.string(*fields[member], blocks)) return false;
    // One bit per member index, so all four present make 0xF; a record with only q and c2 leaves
    // 0b1001 and is refused.
    seen |= 1 << member;
  } while (json.take(','));
  return json.take('}') && seen == 0xF;
}

bool read_pack(JsonCursor& json, Pack& pack) {
  if (!json.take('[')) return false;
  // An empty array is accepted at once; otherwise a trailing comma fails, because the next record
  // must open with {.
  if (json.take(']')) return true;
  TextBlocks blocks;
  do {
    QuestionRecord record;
    if (!read_record(json, blocks, record)) return false;
    pack.append(std::move(record));
  } while (json.take(','));
  return json.take(']');
}

bool read_card(JsonCursor& json, TextBlocks& blocks, QStringList& card) {
  if (!json.take('[')) return false;
  if (json.take(']')) return true;
  do {
    QString answer;
    if (!json.string(answer, blocks)) return false;
    card.append(std::move(answer));
  } while (json.take(','));
  return json.take(']');
}

// An object of named values, each read by read_value; a repeated name keeps
// its first place and its last value.
template <typename Value, typename Map, typename ReadValue>
bool read_named(JsonCursor& json, Map& map, ReadValue read_value) {
  if (!json.take('{')) return false;
  // An empty object is accepted at once, so {} gives an empty library or registry.
  if (json.take('}')) return true;
  do {
    QString name;
    Value value;
    if (!json.string(name) || !json.take(':') || !read_value(json, value)) return false;
    map.insert(name, value);
  } while (json.take(','));
  return json.take('}');
}

template <typename Result, typename Value, typename ReadValue>
std::optional<Result> read_file(const QByteArray& text, ReadValue read_value) {
  if (text.size() > MAX_DATA_FILE_BYTES) return std::nullopt;
  JsonCursor json(text.constData(), text.size());
  Result result;
  // Anything left after the outer object makes the file refused.
  if (!read_named<Value>(json, result, read_value) || !json.at_end()) return std::nullopt;
  return result;
}

}  // namespace

std::optional<PackLibrary> library_from_json(const QByteArray& text) {
  return read_file<PackLibrary, Pack>(text, read_pack);
}

std::optional<CardRegistry> cards_from_json(const QByteArray& text) {
  // The inner lambda captures blocks by reference, so all cards of one pack share it and the next
  // pack starts a new one.
  return read_file<CardRegistry, PackCards>(text, [](JsonCursor& json, PackCards& cards) {
    TextBlocks blocks;
    return read_named<QStringList>(json, cards, [&](JsonCursor& cursor, QStringList& card) {
      return read_card(cursor, blocks, card);
    });
  });
}

}  // namespace trivora
