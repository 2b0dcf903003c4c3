#include "packs/json_cursor.h"

#include "packs/byte_words.h"
#include "packs/text_blocks.h"
#include "packs/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace trivora {

namespace {

// Printable ASCII other than the quote and the backslash.
bool plain(char c) { return c >= 0x20 && c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p (p + 4 <= end checked by the caller), or -1.
int hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(p[i]);
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

// A string of its own, for text that is not one of a pack's many.
class OwnString {
 public:
  char16_t* reserve(qsizetype units) {
    text_ = QString(units, Qt::Uninitialized);
    return reinterpret_cast<char16_t*>(text_.data());
  }
  QString finish(qsizetype units) {
    text_.truncate(units);
    return std::move(text_);
  }
  QString latin1(const char* bytes, qsizetype size) { return QString::fromLatin1(bytes, size); }

 private:
  QString text_;
};

}  // namespace

JsonCursor::JsonCursor(const char* text, qsizetype size) : at_(text), end_(text + size) {
  if (size >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') at_ += 3;
}

// The first byte at or after p that is not plain, or the end.
const char* JsonCursor::plain_end(const char* p) const {
  // Eight bytes at a time while all are plain.
  using namespace byte_words;
  p = skip_while_none(p, end_, [](std::uint64_t word) {
    return high(word) | below(word, 0x20) | equal_to(word, '"') | equal_to(word, '\\');
  });
  while (p < end_ && plain(*p)) ++p;
  return p;
}

int JsonCursor::one_of(std::initializer_list<QByteArrayView> names) {
  skip_space();
  if (at_ == end_ || *at_ != '"') return -1;
  const char* const begin = at_ + 1;
  const char* const p = plain_end(begin);
  int index = 0;
  if (p < end_ && *p == '"') {
    at_ = p + 1;
    for (const QByteArrayView name : names) {
      if (name == QByteArrayView(begin, p - begin)) return index;
      ++index;
    }
    return -1;
  }
  QString text;
  if (!string(text)) return -1;
  for (const QByteArrayView name : names) {
    if (text == QLatin1StringView(name)) return index;
    ++index;
  }
  return -1;
}

bool JsonCursor::at_end() {
  skip_space();
  return at_ == end_ || *at_ == '\0';
}

bool JsonCursor::string(QString& out) {
  OwnString own;
  return read_string(out, own);
}

bool JsonCursor::string(QString& out, TextBlocks& blocks) { return read_string(out, blocks); }

template <typename Writer>
bool JsonCursor::read_string(QString& out, Writer& writer) {
  if (!take('"')) return false;
  const char* const begin = at_;
  const char* const p = plain_end(begin);
  if (p < end_ && *p == '"') {
    out = writer.latin1(begin, p - begin);
    at_ = p + 1;
    return true;
  }
  return escaped_string(begin, p, out, writer);
}

// The string at begin holds escapes, control characters or bytes above
// ASCII from plain on. Its UTF-16 is never longer than its bytes.
template <typename Writer>
bool JsonCursor::escaped_string(const char* begin, const char* plain, QString& out, Writer& writer) {
  const char* close = plain;
  while (close < end_ && *close != '"') close = *close == '\\' ? close + 2 : plain_end(close + 1);
  if (close >= end_) return false;
  char16_t* const first = writer.reserve(close - begin);
  char16_t* out_at = first;
  const char* p = begin;
  while (p < close) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      // A plain run; it may hold quotes that were escaped.
      const char* const run_end = std::min(plain_end(p + 1), close);
      while (p < run_end) *out_at++ = char16_t(*p++);
    } else if (c >= 0x80) {
      const char* run_end = p;
      while (run_end < close && static_cast<unsigned char>(*run_end) >= 0x80) ++run_end;
      if (!scan_utf8(p, run_end - p).valid) return false;
      out_at = write_utf16_from_valid_utf8(p, run_end - p, out_at);
      p = run_end;
    } else if (c < 0x20) {
      return false;
    } else {
      switch (p[1]) {
        case '"': *out_at++ = u'"'; break;
        case '\\': *out_at++ = u'\\'; break;
        case '/': *out_at++ = u'/'; break;
        case 'b': *out_at++ = u'\b'; break;
        case 'f': *out_at++ = u'\f'; break;
        case 'n': *out_at++ = u'\n'; break;
        case 'r': *out_at++ = u'\r'; break;
        case 't': *out_at++ = u'\t'; break;
        case 'u': {
          if (close - p < 6) return false;
          const int unit = hex4(p + 2);
          if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
          *out_at++ = char16_t(unit);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate only with its low half, as one more escape.
            if (close - p < 12 || p[6] != '\\' || p[7] != 'u') return false;
            const int low = hex4(p + 8);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            *out_at++ = char16_t(low);
            p += 6;
          }
          p += 4;
          break;
        }
        default: return false;
      }
      p += 2;
    }
  }
  out = writer.finish(out_at - first);
  at_ = close + 1;
  return true;
}

}  // namespace trivora
