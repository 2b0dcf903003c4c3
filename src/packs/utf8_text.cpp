/*
 * Checks bytes as strict UTF-8 and turns already checked UTF-8 into UTF-16. scan_utf8 passes over
 * ASCII runs and tests each longer sequence with sequence_length, stopping at the first bad one.
 * The decoders do no checking of their own and read past bounds on bad input, so they must only
 * get bytes that scan_utf8 found valid.
 */
#include "packs/utf8_text.h"

#include "packs/byte_words.h"

#include <cstdint>
#include <cstring>

namespace trivora {

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence at p (1 to 4), or 0 when it is not strict UTF-8.
int sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  const qsizetype left = end - p;
  // Second-byte ranges per lead byte exclude overlong forms, surrogates and
  // code points above U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
    // E0 with a second byte below A0 would encode a code point below U+0800, which two bytes
    // already reach.
    if (b == 0xE0 && p[1] < 0xA0) return 0;
    // ED followed by A0 to BF would give U+D800 to U+DFFF, the surrogates.
    if (b == 0xED && p[1] > 0x9F) return 0;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
    if (b == 0xF0 && p[1] < 0x90) return 0;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (b == 0xF4 && p[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

Utf8Scan scan_utf8(const char* bytes, qsizetype size) {
  Utf8Scan scan;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + size;
  while (p < end) {
    // Runs of ASCII go eight bytes at a time.
    const unsigned char* const ascii_end = byte_words::skip_while_none(p, end, byte_words::high);
    scan.characters += ascii_end - p;
    p = ascii_end;
    if (p == end) break;
    const int length = sequence_length(p, end);
    // Stops at once: characters then counts only what came before the bad sequence, and ascii may
    // still be true.
    if (length == 0) {
      scan.valid = false;
      return scan;
    }
    if (length > 1) scan.ascii = false;
    p += length;
    ++scan.characters;
  }
  return scan;
}

char32_t valid_utf8_character(const char* bytes, int& length) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  if (p[0] < 0x80) {
    length = 1;
    return p[0];
  }
  // A lead below E0 here is C2 to DF, since valid input never starts a character with a
  // continuation byte.
  if (p[0] < 0xE0) {
    length = 2;
    return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
  }
  if (p[0] < 0xF0) {
    length = 3;
    return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  }
  length = 4;
  return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

char16_t* write_utf16_from_valid_utf8(const char* bytes, qsizetype size, char16_t* out) {
  const char* const end = bytes + size;
  while (bytes < end) {
    if (static_cast<unsigned char>(*bytes) < 0x80) {
      *out++ = char16_t(static_cast<unsigned char>(*bytes++));
      continue;
    }
    int length = 0;
    const char32_t c = valid_utf8_character(bytes, length);
    bytes += length;
    // The high unit is 0xD7C0 + (c >> 10), which equals 0xD800 + ((c - 0x10000) >> 10). For
    // U+1F600, c >> 10 is 0x7D, giving 0xD83D, and the low unit is 0xDC00 | 0x200 = 0xDE00.
    if (c > 0xFFFF) {
      *out++ = char16_t(0xD7C0 + (c >> 10));
      *out++ = char16_t(0xDC00 | (c & 0x3FF));
    } else {
      *out++ = char16_t(c);
    }
  }
  return out;
}

QString utf16_from_valid_utf8(const char* bytes, qsizetype size) {
  // Each byte makes at most one UTF-16 unit (four bytes make two), so size units always suffice
  // before the truncate.
  QString text(size, Qt::Uninitialized);
  char16_t* const first = reinterpret_cast<char16_t*>(text.data());
  text.truncate(write_utf16_from_valid_utf8(bytes, size, first) - first);
  return text;
}

}  // namespace trivora
