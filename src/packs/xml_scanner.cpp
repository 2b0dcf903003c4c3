#include "packs/xml_scanner.h"

#include <QStringDecoder>

#include <array>

namespace trivora {

namespace {

// The reserved names, measured once rather than at every comparison.
constexpr QStringView XMLNS = u"xmlns";
constexpr QStringView XML = u"xml";

// Names are short: compared inline, without a call into Qt per name.
bool same(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// One table lookup per character on the paths every token takes: what an
// ASCII character may be in a name, in text content and in an attribute
// value. Names are kept to ASCII: every producer writes them so, and the
// full XML name rules are QXmlStreamReader's business.
enum CharClass : unsigned char { NAME_START = 1, NAME_CHAR = 2, PLAIN_TEXT = 4, PLAIN_VALUE = 8 };

constexpr std::array<unsigned char, 128> make_char_classes() {
  std::array<unsigned char, 128> classes{};
  for (int c = 0; c < 128; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    // '<' and '&' end or interrupt a run of text, '>' may close "]]>",
    // control characters other than tab and line feed are refused.
    const bool plain = (c >= 0x20 || c == '\t' || c == '\n') && c != '<' && c != '&' && c != '>';
    // In attribute values line breaks and tabs would need normalisation,
    // and either quote may end the value.
    const bool value = c >= 0x20 && c != '<' && c != '&' && c != '"' && c != '\'';
    classes[size_t(c)] =
        (start ? NAME_START : 0) | (name ? NAME_CHAR : 0) | (plain ? PLAIN_TEXT : 0) | (value ? PLAIN_VALUE : 0);
  }
  return classes;
}

constexpr std::array<unsigned char, 128> CHAR_CLASSES = make_char_classes();

bool has_class(char16_t u, CharClass c) { return u < 128 && (CHAR_CLASSES[u] & c); }

bool is_name_start(QChar c) { return has_class(c.unicode(), NAME_START); }

bool is_name_char(QChar c) { return has_class(c.unicode(), NAME_CHAR); }

// Text that needs no further look: ASCII plain text, or any character
// outside ASCII but the two non-characters U+FFFE and U+FFFF.
bool is_plain_text(char16_t u) { return u < 128 ? (CHAR_CLASSES[u] & PLAIN_TEXT) != 0 : u < 0xFFFE; }

// Likewise inside an attribute value.
bool is_plain_value(char16_t u) { return u < 128 ? (CHAR_CLASSES[u] & PLAIN_VALUE) != 0 : u < 0xFFFE; }

// Namespace names that only the reserved prefixes may be bound to.
bool is_reserved_namespace(QStringView uri) {
  return uri == u"http://www.w3.org/XML/1998/namespace" || uri == u"http://www.w3.org/2000/xmlns/";
}

// Leaves the document to QXmlStreamReader: it is outside the plain subset.
[[noreturn]] void give_up() { throw XmlScanner::Unsupported{}; }

// The character of the reference at the start of raw ("&...;") and the
// reference's length. Only the predefined entities and character references
// to printable characters are taken.
char32_t reference_at(QStringView raw, qsizetype& length) {
  const qsizetype semicolon = raw.first(std::min<qsizetype>(raw.size(), 12)).indexOf(u';');
  if (semicolon < 2) give_up();
  const QStringView body = raw.sliced(1, semicolon - 1);
  length = semicolon + 1;
  if (body == u"lt") return U'<';
  if (body == u"gt") return U'>';
  if (body == u"amp") return U'&';
  if (body == u"quot") return U'"';
  if (body == u"apos") return U'\'';
  if (body[0] != u'#') give_up();
  const bool hex = body.size() > 1 && body[1] == u'x';
  const QStringView digits = body.sliced(hex ? 2 : 1);
  if (digits.isEmpty() || digits.size() > (hex ? 6 : 7)) give_up();
  char32_t value = 0;
  for (const QChar d : digits) {
    const char16_t u = d.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
      digit = u - u'0';
    else if (hex && u >= u'a' && u <= u'f')
      digit = u - u'a' + 10;
    else if (hex && u >= u'A' && u <= u'F')
      digit = u - u'A' + 10;
    if (digit < 0) give_up();
    value = value * (hex ? 16 : 10) + char32_t(digit);
  }
  if (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF || value > 0x10FFFF)
    give_up();
  return value;
}

// raw with its references resolved; raw was checked when it was scanned.
void resolve_into(QString& out, QStringView raw) {
  out.clear();
  out.reserve(raw.size());
  qsizetype i = 0;
  while (i < raw.size()) {
    const qsizetype amp = raw.indexOf(u'&', i);
    if (amp < 0) {
      out += raw.sliced(i);
      break;
    }
    out += raw.sliced(i, amp - i);
    qsizetype length = 0;
    const char32_t c = reference_at(raw.sliced(amp), length);
    if (c > 0xFFFF) {
      const char32_t ucs4[] = {c};
      out += QString::fromUcs4(ucs4, 1);
    } else {
      out += QChar(char16_t(c));
    }
    i = amp + length;
  }
}

}  // namespace

XmlScanner::XmlScanner(const QByteArray& utf8) {
  if (utf8.startsWith("\xEF\xBB\xBF")) give_up();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  doc_ = decoder.decode(utf8);
  if (decoder.hasError()) give_up();
  data_ = doc_.constData();
  size_ = doc_.size();
  open_.reserve(16);
}

std::optional<QStringView> XmlScanner::attribute(QStringView local) const {
  for (qsizetype i = 0; i < attribute_count_; ++i) {
    const Attribute& a = attributes_[i];
    // A default namespace declaration is not an attribute.
    if (a.prefix.isEmpty() && same(a.local, local) && !same(local, XMLNS)) return a.value;
  }
  return std::nullopt;
}

QXmlStreamReader::TokenType XmlScanner::readNext() {
  text_ = {};
  if (pending_end_) {
    pending_end_ = false;
    close_element();
    return QXmlStreamReader::EndElement;
  }
  switch (stage_) {
    case Stage::Start:
      xml_declaration();
      stage_ = Stage::Prolog;
      return QXmlStreamReader::StartDocument;
    case Stage::Prolog:
      skip_space();
      if (peek() != u'<') give_up();
      ++pos_;
      return start_element();
    case Stage::Content:
      if (at_end()) give_up();
      if (peek() != u'<') return characters();
      if (peek(1) == u'/') {
        pos_ += 2;
        return end_element();
      }
      ++pos_;
      return start_element();
    case Stage::Epilog:
      skip_space();
      if (!at_end()) give_up();
      stage_ = Stage::Done;
      return QXmlStreamReader::EndDocument;
    case Stage::Done: break;
  }
  return QXmlStreamReader::EndDocument;
}

QStringView XmlScanner::qualified_name(QStringView& prefix, QStringView& local) {
  const qsizetype from = pos_;
  const auto name_part = [this] {
    if (!is_name_start(peek())) give_up();
    ++pos_;
    while (pos_ < size_ && is_name_char(data_[pos_])) ++pos_;
  };
  name_part();
  qsizetype colon = -1;
  if (peek() == u':') {
    colon = pos_++;
    name_part();
  }
  const QStringView whole(data_ + from, pos_ - from);
  prefix = colon < 0 ? QStringView() : whole.first(colon - from);
  local = colon < 0 ? whole : whole.sliced(colon - from + 1);
  return whole;
}

QStringView XmlScanner::quoted_value(bool& has_references) {
  const QChar quote = peek();
  if (quote != u'"' && quote != u'\'') give_up();
  const qsizetype from = ++pos_;
  has_references = false;
  while (true) {
    while (pos_ < size_ && is_plain_value(data_[pos_].unicode())) ++pos_;
    if (at_end()) give_up();
    const QChar c = data_[pos_];
    if (c == quote) break;
    const char16_t u = c.unicode();
    // Line breaks and tabs would need attribute-value normalisation.
    if (u < 0x20 || u == u'<' || u >= 0xFFFE) give_up();
    if (u == u'&') {
      qsizetype length = 0;
      reference_at(QStringView(data_ + pos_, size_ - pos_), length);
      has_references = true;
      pos_ += length;
    } else {
      ++pos_;
    }
  }
  const QStringView value(data_ + from, pos_ - from);
  ++pos_;  // the closing quote
  return value;
}

void XmlScanner::xml_declaration() {
  if (!QStringView(doc_).startsWith(u"<?xml") || !is_space(peek(5))) return;
  pos_ = 5;
  // version, then optionally encoding (UTF-8 only) and standalone, in that order.
  int seen = 0;
  while (true) {
    const bool spaced = skip_space();
    if (peek() == u'?' && peek(1) == u'>') {
      pos_ += 2;
      break;
    }
    if (!spaced) give_up();
    QStringView prefix, local;
    qualified_name(prefix, local);
    skip_space();
    if (!prefix.isEmpty() || peek() != u'=') give_up();
    ++pos_;
    skip_space();
    bool references = false;
    const QStringView value = quoted_value(references);
    if (references) give_up();
    if (seen == 0 && local == u"version" && value == u"1.0")
      seen = 1;
    else if (seen == 1 && local == u"encoding" && value.compare(u"utf-8", Qt::CaseInsensitive) == 0)
      seen = 2;
    else if ((seen == 1 || seen == 2) && local == u"standalone" && (value == u"yes" || value == u"no"))
      seen = 3;
    else
      give_up();
  }
  if (seen == 0) give_up();
}

bool XmlScanner::prefix_declared(QStringView prefix) const {
  for (const Namespace& ns : namespaces_)
    if (same(ns.prefix, prefix)) return true;
  return false;
}

QXmlStreamReader::TokenType XmlScanner::start_element() {
  QStringView prefix, local;
  const QStringView qualified = qualified_name(prefix, local);
  attribute_count_ = 0;
  bool empty = false;
  while (true) {
    const bool spaced = skip_space();
    if (at_end()) give_up();
    if (peek() == u'>') {
      ++pos_;
      break;
    }
    if (peek() == u'/') {
      if (peek(1) != u'>') give_up();
      pos_ += 2;
      empty = true;
      break;
    }
    if (!spaced) give_up();
    if (attribute_count_ == attributes_.size()) attributes_.emplace_back();
    Attribute& a = attributes_[attribute_count_];
    qualified_name(a.prefix, a.local);
    skip_space();
    if (peek() != u'=') give_up();
    ++pos_;
    skip_space();
    bool references = false;
    a.value = quoted_value(references);
    if (references) {
      resolve_into(a.decoded, a.value);
      a.value = a.decoded;
    }
    ++attribute_count_;
  }

  const qsizetype depth = qsizetype(open_.size()) + 1;
  for (qsizetype i = 0; i < attribute_count_; ++i) {
    const Attribute& a = attributes_[i];
    if (a.prefix.isEmpty() && same(a.local, XMLNS)) {
      if (is_reserved_namespace(a.value)) give_up();
    } else if (same(a.prefix, XMLNS)) {
      if (a.local == u"xml" || a.local == u"xmlns" || a.value.isEmpty() || is_reserved_namespace(a.value)) give_up();
      namespaces_.append({a.local, depth});
    }
  }
  for (qsizetype i = 0; i < attribute_count_; ++i) {
    const Attribute& a = attributes_[i];
    // Two attributes with one local name might be one attribute under two
    // prefixes; that judgement is left to QXmlStreamReader.
    for (qsizetype j = 0; j < i; ++j)
      if (same(attributes_[j].local, a.local)) give_up();
    if (!a.prefix.isEmpty() && !same(a.prefix, XMLNS) && !same(a.prefix, XML) && !prefix_declared(a.prefix)) give_up();
  }
  if (!prefix.isEmpty() && !prefix_declared(prefix)) give_up();

  open_.push_back({qualified, local});
  name_ = local;
  pending_end_ = empty;
  stage_ = Stage::Content;
  return QXmlStreamReader::StartElement;
}

QXmlStreamReader::TokenType XmlScanner::end_element() {
  // The end tag must repeat the open element's name, which was checked when
  // it was opened: comparing the characters (and that the name ends there)
  // is the same test as scanning the name again.
  const QStringView open = open_.back().qualified;
  if (size_ - pos_ <= open.size() || !same(QStringView(data_ + pos_, open.size()), open)) give_up();
  pos_ += open.size();
  if (is_name_char(data_[pos_]) || data_[pos_] == u':') give_up();
  skip_space();
  if (peek() != u'>') give_up();
  ++pos_;
  close_element();
  return QXmlStreamReader::EndElement;
}

void XmlScanner::close_element() {
  name_ = open_.back().local;
  open_.pop_back();
  while (!namespaces_.isEmpty() && namespaces_.last().depth > qsizetype(open_.size())) namespaces_.removeLast();
  if (open_.empty()) stage_ = Stage::Epilog;
}

QXmlStreamReader::TokenType XmlScanner::characters() {
  const qsizetype from = pos_;
  bool references = false;
  while (pos_ < size_) {
    const char16_t u = data_[pos_].unicode();
    if (is_plain_text(u)) {
      ++pos_;
      continue;
    }
    if (u == u'<') break;
    if (u == u'&') {
      qsizetype length = 0;
      reference_at(QStringView(data_ + pos_, size_ - pos_), length);
      references = true;
      pos_ += length;
      continue;
    }
    // Carriage returns would need line-end normalisation; "]]>" is not
    // allowed in text.
    if ((u < 0x20 && u != u'\t' && u != u'\n') || u >= 0xFFFE) give_up();
    if (u == u'>' && pos_ - from >= 2 && data_[pos_ - 1] == u']' && data_[pos_ - 2] == u']') give_up();
    ++pos_;
  }
  if (pos_ >= size_) give_up();  // the document ends inside an element
  const QStringView raw(data_ + from, pos_ - from);
  if (references) {
    resolve_into(text_buffer_, raw);
    text_ = text_buffer_;
  } else {
    text_ = raw;
  }
  text_resolved_ = references;
  return QXmlStreamReader::Characters;
}

}  // namespace trivora
