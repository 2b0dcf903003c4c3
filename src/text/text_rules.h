#pragma once

#include <QByteArrayView>
#include <QString>

namespace trivora {

// Decodes UTF-8 exactly as stored: a leading U+FEFF is part of the text,
// where QString::fromUtf8 would drop it as a byte-order mark. Invalid
// sequences become U+FFFD, as with fromUtf8.
QString exact_from_utf8(QByteArrayView utf8);

// True for exactly the 29 characters the show treats as white space.
bool is_show_space(char32_t c);

// Removes show white space from both ends (QString::trimmed misses U+001C..U+001F).
QString trim_text(const QString& text);

// Full Unicode upper-casing, independent of the locale (ß becomes SS).
QString upper_text(const QString& text);

// An answer as the show compares it: upper-cased, then trimmed.
QString normalised_answer(const QString& answer);

}  // namespace trivora
