#pragma once

#include <QByteArray>
#include <QString>

namespace trivora::cards {

// The single-byte encodings the standard Helvetica fonts are drawn in.
// WinAnsiEncoding is CP1252; CP1250 covers Central European letters with
// the same base-14 fonts and correct widths.
enum class FontEncoding { WinAnsi, Cp1250 };

struct EncodedText {
  FontEncoding encoding = FontEncoding::WinAnsi;
  QByteArray bytes;
};

// Picks the encoding for a text: WinAnsi when it holds every visible
// character, else CP1250 when that does, else whichever of the two holds
// more of them (WinAnsi on a tie).
FontEncoding choose_encoding(const QString& text);

// Converts a text to the bytes the font is drawn with. The text is first
// brought to composed form (NFC), so a letter typed with a separate accent
// still finds its accented glyph. Invisible characters (controls, format
// characters such as zero-width joiners, accents the encoding cannot place)
// are left out; every other character the encoding lacks (Greek, Cyrillic,
// CJK, emoji, ...) becomes one "?". Measuring and drawing both use these
// bytes, so the width that centres and wraps a text is the width of what is
// printed.
QByteArray encode_text(const QString& text, FontEncoding encoding);

// choose_encoding and encode_text in one step.
EncodedText encode_for_font(const QString& text);

}  // namespace trivora::cards
