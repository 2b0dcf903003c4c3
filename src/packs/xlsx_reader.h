#pragma once

#include <QByteArray>
#include <QString>

#include "packs/pack_types.h"

namespace trivora {

class ZipArchive;

// One cell as the import sees it: whether it passes the empty test, and its
// text before trimming.
struct SheetCell {
  bool present = false;
  QString text;
};

// Columns A to D of one sheet row.
struct SheetRow {
  int row = 0;  // 1-based
  SheetCell cells[4];
};

// Every row of the active sheet that holds a cell in columns A to D, in row
// order. The extent comes from the cells themselves, never from the sheet's
// own dimension claim. Throws std::runtime_error describing what is wrong
// with the workbook.
QList<SheetRow> read_active_sheet(ZipArchive& archive);

// The pack of a workbook: rows from 2 on whose A and B pass the empty test.
Pack xlsx_pack_from_rows(const QList<SheetRow>& rows);

Pack read_xlsx_pack(const QString& path);
Pack xlsx_pack_from_bytes(const QByteArray& bytes);

// A test seam: with false, the sheet and shared strings are read with
// QXmlStreamReader alone, the reference that the scanner's fast path must
// agree with, result for result and refusal for refusal.
void set_plain_xml_scanning_for_testing(bool enabled);

}  // namespace trivora
