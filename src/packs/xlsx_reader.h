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

// How the large parts (sheet, shared strings) are read. PlainFirst, what the
// program does: with XmlScanner while the part stays within plain producer
// XML, else again from the start with QXmlStreamReader. QtOnly reads them
// with QXmlStreamReader alone: the reference the fast path must agree with,
// result for result and refusal for refusal (tests and fuzz targets).
enum class XmlReading { PlainFirst, QtOnly };

// Every row of the active sheet that holds a cell in columns A to D, in row
// order. The extent comes from the cells themselves, never from the sheet's
// own dimension claim. Throws std::runtime_error describing what is wrong
// with the workbook.
QList<SheetRow> read_active_sheet(ZipArchive& archive, XmlReading reading = XmlReading::PlainFirst);

// The pack of a workbook: rows from 2 on whose A and B pass the empty test.
Pack xlsx_pack_from_rows(const QList<SheetRow>& rows);

}  // namespace trivora
