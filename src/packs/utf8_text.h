#pragma once

#include <QString>

namespace trivora {

// What one pass over a stretch of bytes learnt about it as UTF-8.
struct Utf8Scan {
  bool valid = true;
  bool ascii = true;
  qsizetype characters = 0;
};

// Whether every byte is below 0x80.
inline bool all_ascii(const char* bytes, qsizetype size) {
  unsigned char any = 0;
  for (qsizetype i = 0; i < size; ++i) any |= static_cast<unsigned char>(bytes[i]);
  return any < 0x80;
}

// Checks bytes as strict UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short) and counts its characters.
Utf8Scan scan_utf8(const char* bytes, qsizetype size);

// The UTF-16 text of bytes that scan_utf8 found valid. Unlike
// QString::fromUtf8, a leading U+FEFF is kept: it is text, not a mark.
QString utf16_from_valid_utf8(const char* bytes, qsizetype size);

// Writes the UTF-16 of valid UTF-8 bytes at out; gives the end of what it
// wrote (at most size code units).
char16_t* write_utf16_from_valid_utf8(const char* bytes, qsizetype size, char16_t* out);

// The character starting at bytes[0] of valid UTF-8, and its length in bytes.
char32_t valid_utf8_character(const char* bytes, int& length);

}  // namespace trivora
