/*
 * Reads the library and card files with nlohmann::json::sax_parse, so the hand-written readers can
 * be checked against it input for input. The parser calls the handler's hooks in document order.
 * Each handler tracks its depth, refuses any event that doesn't fit the expected shape by
 * returning false, and fills its result as it goes. ShapeHandler refuses every scalar but strings,
 * and the two subclasses say which objects, arrays, keys and strings each depth may hold.
 * run_parse caps the input size, parses strictly and reports success only when neither the parser
 * nor the handler failed.
 */
#pragma once

// The data files' readers as they were on nlohmann's SAX parser: the
// reference the hand-written readers must agree with, input for input.

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "packs/ascii_json.h"

namespace trivora::reference {

// Keeps a leading U+FEFF, which QString::fromUtf8 would drop.
inline QString from_utf8(const std::string& s) {
  // Stateless keeps nothing between calls, so each key or string is decoded on its own.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  return decoder.decode(QByteArrayView(s.data(), qsizetype(s.size())));
}

// A SAX handler that accepts only the expected nesting and builds the result
// as it goes: no DOM is held, and the shape check costs nothing extra.
// Subclasses say what each depth may hold.
class ShapeHandler {
 public:
  // Set by every refusal; run_parse checks it as well as the parser's own result.
  bool failed = false;

  // Only strings, objects and arrays can fit either shape, so null, booleans, numbers and binary
  // all refuse the document, as does a syntax error.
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

  // Objects fit only at depth 0, the whole file, and at depth 2 inside a pack's array, where each
  // one is a record that starts blank with no members seen.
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
      // seen_ has one bit per member (q=1, a=2, c1=4, c2=8), so a record needs all four: q, a and
      // c1 alone give 0x7 and refuse. A repeated member sets its bit again, and its later value
      // replaces the earlier one.
      if (seen_ != 0xF) return fail();
      pack_.append(record_);
    }
    return leave();
  }
  // Arrays fit only as a pack, right after a top-level key; this keeps depth at most 3, the size
  // of level_.
  bool start_array(std::size_t) {
    if (depth_ == 1 && have_key_) {
      pack_.clear();
      return enter(Level::Pack);
    }
    return fail();
  }
  bool end_array() {
    // A pack name met a second time replaces the earlier pack through insert.
    library.insert(pack_name_, pack_);
    have_key_ = false;
    return leave();
  }
  bool key(std::string& k) {
    // At the top every key is a pack name; arrays hold no keys, so any other key is a record
    // member.
    if (current() == Level::Top) {
      pack_name_ = from_utf8(k);
      have_key_ = true;
      return true;
    }
    // Record members: exactly the four known names.
    if (k == "q")
      field_ = 0;
    else if (k == "a")
      field_ = 1;
    else if (k == "c1")
      field_ = 2;
    else if (k == "c2")
      field_ = 3;
    else
      return fail();
    return true;
  }
  bool string(std::string& s) {
    // field_ was set by the key just before, so the text lands in the member that key named.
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
  // Depth 0 reads as Top, so nothing indexes level_[-1].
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
    // Depth 0 is the file's object; depth 1 after a pack name is that pack's cards object, started
    // empty.
    if (depth_ == 0 || (depth_ == 1 && have_key_)) {
      if (depth_ == 1) pack_cards_ = PackCards();
      ++depth_;
      have_key_ = false;
      return true;
    }
    return fail();
  }
  bool end_object() {
    // Closing at depth 2 ends a pack's object and stores its cards; closing at depth 1 ends the
    // file.
    if (depth_ == 2) cards.insert(pack_name_, pack_cards_);
    --depth_;
    have_key_ = false;
    return true;
  }
  bool start_array(std::size_t) {
    // Only a card number's value at depth 2 may be an array, which holds that card's answers.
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
  // Depth 1 keys name packs and depth 2 keys number cards; arrays hold no keys, so none arrives at
  // depth 3.
  bool key(std::string& k) {
    if (depth_ == 1)
      pack_name_ = from_utf8(k);
    else
      card_number_ = from_utf8(k);
    have_key_ = true;
    return true;
  }
  bool string(std::string& s) {
    // Strings are accepted only as answers inside a card's array.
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
inline bool run_parse(const QByteArray& text, Handler& handler) {
  // Larger inputs are refused before any parsing.
  if (text.size() > MAX_DATA_FILE_BYTES) return false;
  // The final true asks for strict parsing, so text after the top value, as in {"p": []} trailing,
  // is an error.
  const bool ok = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &handler,
                                            nlohmann::json::input_format_t::json, true);
  return ok && !handler.failed;
}

inline std::optional<PackLibrary> library_from_json(const QByteArray& text) {
  LibraryHandler handler;
  // A refusal drops whatever was built so far; no partial library is returned.
  if (!run_parse(text, handler)) return std::nullopt;
  return std::move(handler.library);
}

inline std::optional<CardRegistry> cards_from_json(const QByteArray& text) {
  CardsHandler handler;
  if (!run_parse(text, handler)) return std::nullopt;
  return std::move(handler.cards);
}

}  // namespace trivora::reference
