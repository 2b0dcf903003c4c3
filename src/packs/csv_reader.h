#pragma once

#include <QByteArray>
#include <QString>

#include "packs/pack_types.h"

namespace trivora {

// The longest field a pack file may hold, in characters.
inline constexpr qsizetype CSV_FIELD_LIMIT = 131072;
// Pack files are small; anything larger is refused before decoding.
inline constexpr qint64 MAX_CSV_BYTES = qint64(256) << 20;

// The pack of a CSV file's bytes, strict UTF-8 (an optional byte-order mark
// skipped), split into records as scan_csv_records (packs/csv_scan.h) says:
// the first record is the heading; records with fewer than two fields are
// skipped; fields are trimmed. Throws std::runtime_error for text that is not
// UTF-8 or a field over CSV_FIELD_LIMIT characters.
Pack csv_pack_from_bytes(const QByteArray& bytes);

// Reads the file at path. Throws std::runtime_error with a description.
Pack read_csv_pack(const QString& path);

}  // namespace trivora
