#include "packs/ascii_json.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "text/text_rules.h"

namespace trivora {

void append_ascii_json_string(QByteArray& out, const QString& text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.append('"');
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    switch (u) {
      case u'"': out.append("\\\""); continue;
      case u'\\': out.append("\\\\"); continue;
      case u'\b': out.append("\\b"); continue;
      case u'\f': out.append("\\f"); continue;
      case u'\n': out.append("\\n"); continue;
      case u'\r': out.append("\\r"); continue;
      case u'\t': out.append("\\t"); continue;
      default: break;
    }
    if (u >= 0x20 && u <= 0x7E) {
      out.append(static_cast<char>(u));
    } else {
      const char escape[6] = {'\\', 'u', hex[(u >> 12) & 0xF], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF],
                              hex[u & 0xF]};
      out.append(escape, 6);
    }
  }
  out.append('"');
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

// Stored texts come back exactly, a leading U+FEFF included.
QString from_utf8(const std::string& s) { return exact_from_utf8(QByteArrayView(s.data(), qsizetype(s.size()))); }

// A SAX handler that accepts only the expected nesting and builds the result
// as it goes: no DOM is held, and the shape check costs nothing extra.
// Subclasses say what each depth may hold.
class ShapeHandler {
 public:
  bool failed = false;

  bool null() { return fail(); }
  bool boolean(bool) { return fail(); }
  bool number_integer(std::int64_t) { return fail(); }
  bool number_unsigned(std::uint64_t) { return fail(); }
  bool number_float(double, const std::string&) { return fail(); }
  bool binary(nlohmann::json::binary_t&) { return fail(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

 protected:
  bool fail() {
    failed = true;
    return false;
  }
};

class LibraryHandler : public ShapeHandler {
 public:
  PackLibrary library;

  bool start_object(std::size_t) {
    if (depth_ == 0) return enter(Level::Top);
    if (depth_ == 2 && level_[1] == Level::Pack) {
      record_ = QuestionRecord();
      seen_ = 0;
      return enter(Level::Record);
    }
    return fail();
  }
  bool end_object() {
    if (current() == Level::Record) {
      if (seen_ != 0xF) return fail();
      pack_.append(record_);
    }
    return leave();
  }
  bool start_array(std::size_t) {
    if (depth_ == 1 && have_key_) {
      pack_.clear();
      return enter(Level::Pack);
    }
    return fail();
  }
  bool end_array() {
    library.insert(pack_name_, pack_);
    have_key_ = false;
    return leave();
  }
  bool key(std::string& k) {
    if (current() == Level::Top) {
      pack_name_ = from_utf8(k);
      have_key_ = true;
      return true;
    }
    // Record members: exactly the four known names.
    if (k == "q") field_ = 0;
    else if (k == "a") field_ = 1;
    else if (k == "c1") field_ = 2;
    else if (k == "c2") field_ = 3;
    else return fail();
    return true;
  }
  bool string(std::string& s) {
    if (current() != Level::Record) return fail();
    QString text = from_utf8(s);
    switch (field_) {
      case 0: record_.q = std::move(text); break;
      case 1: record_.a = std::move(text); break;
      case 2: record_.c1 = std::move(text); break;
      default: record_.c2 = std::move(text); break;
    }
    seen_ |= 1 << field_;
    return true;
  }

 private:
  enum class Level { Top, Pack, Record };
  bool enter(Level level) {
    level_[depth_++] = level;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  Level current() const { return depth_ > 0 ? level_[depth_ - 1] : Level::Top; }

  Level level_[3] = {};
  int depth_ = 0;
  bool have_key_ = false;
  QString pack_name_;
  Pack pack_;
  QuestionRecord record_;
  int field_ = 0;
  int seen_ = 0;
};

class CardsHandler : public ShapeHandler {
 public:
  CardRegistry cards;

  bool start_object(std::size_t) {
    if (depth_ == 0 || (depth_ == 1 && have_key_)) {
      if (depth_ == 1) pack_cards_ = PackCards();
      ++depth_;
      have_key_ = false;
      return true;
    }
    return fail();
  }
  bool end_object() {
    if (depth_ == 2) cards.insert(pack_name_, pack_cards_);
    --depth_;
    have_key_ = false;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ != 2 || !have_key_) return fail();
    card_.clear();
    ++depth_;
    return true;
  }
  bool end_array() {
    pack_cards_.insert(card_number_, card_);
    have_key_ = false;
    --depth_;
    return true;
  }
  bool key(std::string& k) {
    if (depth_ == 1) pack_name_ = from_utf8(k);
    else card_number_ = from_utf8(k);
    have_key_ = true;
    return true;
  }
  bool string(std::string& s) {
    if (depth_ != 3) return fail();
    card_.append(from_utf8(s));
    return true;
  }

 private:
  int depth_ = 0;
  bool have_key_ = false;
  QString pack_name_;
  QString card_number_;
  PackCards pack_cards_;
  QStringList card_;
};

template <typename Handler>
bool run_parse(const QByteArray& text, Handler& handler) {
  if (text.size() > MAX_DATA_FILE_BYTES) return false;
  const bool ok = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &handler,
                                            nlohmann::json::input_format_t::json, true);
  return ok && !handler.failed;
}

}  // namespace

std::optional<PackLibrary> library_from_json(const QByteArray& text) {
  LibraryHandler handler;
  if (!run_parse(text, handler)) return std::nullopt;
  return std::move(handler.library);
}

std::optional<CardRegistry> cards_from_json(const QByteArray& text) {
  CardsHandler handler;
  if (!run_parse(text, handler)) return std::nullopt;
  return std::move(handler.cards);
}

}  // namespace trivora
