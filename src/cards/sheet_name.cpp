/*
 * Derives the PDF sheet's file name from a pack name. The stem is cut at the first dot, then
 * rebuilt piece by piece: each character or surrogate pair is kept or replaced with "_", and
 * appending stops before the UTF-8 size would pass the budget left after the fixed prefix and
 * suffix.
 */
#include "cards/sheet_name.h"

namespace trivora::cards {
namespace {

// Most file systems allow 255 bytes (ext4) or 255 UTF-16 units (NTFS) per
// name; UTF-8 bytes are never fewer than UTF-16 units, so this keeps both.
constexpr qsizetype kMaxNameBytes = 255;

bool refused_in_file_names(char16_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|': return true;
    default: return false;
  }
}

}  // namespace

QString sheet_stem(const QString& pack_name) {
  // Example: "Quiz.v2.json" gives "Quiz"; ".hidden" gives an empty stem.
  const qsizetype dot = pack_name.indexOf(u'.');
  return dot < 0 ? pack_name : pack_name.left(dot);
}

QString sheet_file_name(const QString& pack_name) {
  const QString prefix = QStringLiteral("Trivora_");
  const QString suffix = QStringLiteral(".pdf");
  const QString stem = sheet_stem(pack_name);

  // 255 − 8 − 4 leaves 243 bytes for the stem.
  const qsizetype budget = kMaxNameBytes - prefix.size() - suffix.size();
  QString safe;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < stem.size(); ++i) {
    QString piece(stem.at(i));
    // A valid pair is kept whole, so the cut never splits it; a lone surrogate becomes "_".
    if (stem.at(i).isHighSurrogate() && i + 1 < stem.size() && stem.at(i + 1).isLowSurrogate())
      piece += stem.at(++i);
    else if (stem.at(i).isSurrogate() || refused_in_file_names(stem.at(i).unicode()))
      piece = QStringLiteral("_");
    const qsizetype piece_bytes = piece.toUtf8().size();
    // Stops at the first piece that does not fit, so later, shorter pieces are never squeezed in
    // after a gap.
    if (bytes + piece_bytes > budget) break;
    safe += piece;
    bytes += piece_bytes;
  }
  return prefix + safe + suffix;
}

}  // namespace trivora::cards
