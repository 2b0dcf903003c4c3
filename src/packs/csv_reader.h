#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "packs/pack_types.h"

namespace trivora {

// The longest field a pack file may hold, in characters.
inline constexpr qsizetype CSV_FIELD_LIMIT = 131072;
// Pack files are small; anything larger is refused before decoding.
inline constexpr qint64 MAX_CSV_BYTES = qint64(256) << 20;

// Splits decoded text into records of fields: commas separate fields; CR LF,
// LF or CR end a record; a field opening with a double quote may hold commas,
// line breaks and doubled quotes; a quote inside an unquoted field is
// ordinary; text after a closing quote is appended; an unclosed quote runs to
// the end. A blank line is a record without fields. Throws
// std::runtime_error for a field over CSV_FIELD_LIMIT characters.
QList<QStringList> split_csv_records(QStringView text);

// Decodes UTF-8 (an optional byte-order mark skipped), refusing anything
// else with std::runtime_error.
QString decode_utf8_strict(const QByteArray& bytes);

// The pack of a CSV file's bytes: the first record is the heading; records
// with fewer than two fields are skipped; fields are trimmed.
Pack csv_pack_from_bytes(const QByteArray& bytes);

// Reads the file at path. Throws std::runtime_error with a description.
Pack read_csv_pack(const QString& path);

}  // namespace trivora
