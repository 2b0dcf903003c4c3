/*
 * Converts display text to the single-byte codes of two font encodings, CP1252 (WinAnsi) and
 * CP1250. The two high-half tables are inverted once into lookup arrays indexed by code point.
 * choose_encoding counts how many visible characters each array can encode, and encode_text turns
 * the NFC-normalised text into bytes through the chosen array. Both functions apply the same
 * invisibility rule, so the encoding is chosen on exactly the characters that will be printed.
 */
#include "cards/pdf_text.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <array>
#include <cstdint>

namespace trivora::cards {
namespace {

// Unicode code points of the bytes 0x80..0xFF; 0 marks an unused byte.
// clang-format off
constexpr std::array<char16_t, 128> kCp1252High = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Same layout as the table above, for CP1250; its zero entries are bytes the reverse lookup never
// produces.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

// Every code point of both tables lies below this bound.
constexpr char32_t kTableBound = 0x2200;

// Reverse lookup: code point -> byte, 0 where the encoding has no byte.
struct ReverseTable {
  // Zero-initialised, so any code point not set below reads as "no byte".
  std::array<std::uint8_t, kTableBound> byte_of{};
  explicit ReverseTable(const std::array<char16_t, 128>& high) {
    // Printable ASCII maps to itself; controls 0x00..0x1F and 0x7F stay 0, so a tab or newline
    // never gets a byte.
    for (char32_t c = 0x20; c < 0x7F; ++c) byte_of[c] = static_cast<std::uint8_t>(c);
    for (int i = 0; i < 128; ++i)
      if (high[i] != 0) byte_of[high[i]] = static_cast<std::uint8_t>(0x80 + i);
  }
  // Code points at or above the bound, such as emoji, get 0 without indexing the array.
  std::uint8_t lookup(char32_t c) const { return c < kTableBound ? byte_of[c] : 0; }
};

// Each table is built once, on first use, and then shared; any encoding other than WinAnsi gets
// the CP1250 table.
const ReverseTable& reverse_table(FontEncoding encoding) {
  static const ReverseTable win_ansi(kCp1252High);
  static const ReverseTable cp1250(kCp1250High);
  return encoding == FontEncoding::WinAnsi ? win_ansi : cp1250;
}

// Characters that draw nothing by themselves: dropping them loses nothing a
// reader would see. The soft hyphen is among them (it shows only at a break).
bool is_invisible(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing: return true;
    default: return false;
  }
}

bool is_visible_encodable(char32_t c, const ReverseTable& table) { return !is_invisible(c) && table.lookup(c) != 0; }

template <typename Fn>
void for_each_code_point(const QString& text, Fn&& fn) {
  // Surrogate pairs arrive as one code point, so a character outside the BMP is counted and
  // replaced once, not twice.
  for (const char32_t c : QStringView(text).toUcs4()) fn(c);
}

}  // namespace

FontEncoding choose_encoding(const QString& text) {
  // Normalised as encode_text does, so the counts describe the code points that will actually be
  // encoded.
  const QString composed = text.normalized(QString::NormalizationForm_C);
  const ReverseTable& win_ansi = reverse_table(FontEncoding::WinAnsi);
  const ReverseTable& cp1250 = reverse_table(FontEncoding::Cp1250);
  qsizetype visible = 0, in_win_ansi = 0, in_cp1250 = 0;
  for_each_code_point(composed, [&](char32_t c) {
    if (is_invisible(c)) return;
    ++visible;
    if (is_visible_encodable(c, win_ansi)) ++in_win_ansi;
    if (is_visible_encodable(c, cp1250)) ++in_cp1250;
  });
  // An empty or all-invisible text has visible == 0 and gets WinAnsi. Example: 4 visible
  // characters, 3 encodable in WinAnsi and 4 in CP1250, give CP1250. With 2 each out of 3, the tie
  // gives WinAnsi.
  if (in_win_ansi == visible) return FontEncoding::WinAnsi;
  if (in_cp1250 == visible) return FontEncoding::Cp1250;
  return in_cp1250 > in_win_ansi ? FontEncoding::Cp1250 : FontEncoding::WinAnsi;
}

QByteArray encode_text(const QString& text, FontEncoding encoding) {
  const ReverseTable& table = reverse_table(encoding);
  // Pure printable ASCII is the common case and needs no normalisation.
  bool ascii = true;
  // Iterates UTF-16 units; any surrogate is at or above 0x7F, so a text containing one always
  // takes the slow path.
  for (const QChar ch : text)
    if (ch.unicode() < 0x20 || ch.unicode() >= 0x7F) {
      ascii = false;
      break;
    }
  // Printable ASCII maps to itself in both tables, so Latin-1 conversion yields the same bytes; an
  // empty text returns empty bytes.
  if (ascii) return text.toLatin1();

  QByteArray bytes;
  // Each code point yields at most one byte and takes at least one unit, so the input size is an
  // upper bound.
  bytes.reserve(text.size());
  for_each_code_point(text.normalized(QString::NormalizationForm_C), [&](char32_t c) {
    // The soft hyphen is excluded even where the table has a byte for it; being a format
    // character, it is then dropped rather than replaced with "?".
    if (const std::uint8_t b = table.lookup(c); b != 0 && c != 0xAD) {
      bytes.append(static_cast<char>(b));
    } else if (!is_invisible(c)) {
      bytes.append('?');
    }
  });
  return bytes;
}

EncodedText encode_for_font(const QString& text) {
  const FontEncoding encoding = choose_encoding(text);
  return {encoding, encode_text(text, encoding)};
}

}  // namespace trivora::cards
