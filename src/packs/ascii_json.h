#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "packs/pack_types.h"

namespace trivora {

// The data files are one line of pure ASCII JSON with ", " and ": " as the
// only white space, so they read the same under every ASCII-compatible
// encoding and diff cleanly.

// Appends text as a JSON string: \" \\ \b \f \n \r \t, every other code unit
// outside printable ASCII as \u plus four lower-case hex digits (characters
// above U+FFFF therefore come out as their surrogate pair).
void append_ascii_json_string(QByteArray& out, const QString& text);

QByteArray library_to_json(const PackLibrary& library);
QByteArray cards_to_json(const CardRegistry& cards);

// Larger files are refused unread: a real library is a few megabytes.
inline constexpr qint64 MAX_DATA_FILE_BYTES = qint64(256) << 20;

// Parses a library file. Gives nothing when the text is not JSON or does not
// have the library's shape (an object of arrays of records with exactly the
// string members q, a, c1 and c2).
std::optional<PackLibrary> library_from_json(const QByteArray& text);

// Parses a card registry file: an object of objects of arrays of strings.
// A card with other than 25 answers is kept as it stands; the card check
// copes with it and the host's data is not dropped.
std::optional<CardRegistry> cards_from_json(const QByteArray& text);

}  // namespace trivora
