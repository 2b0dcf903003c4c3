/*
 * Builds small xlsx workbooks on disk for the reader tests. xml_text escapes cell text,
 * inline_string_rows turns rows into <row> elements of inline-string cells, and worksheet_xml
 * wraps them in a sheet part. write_workbook gathers the package parts (content types,
 * relationships, workbook, sheet and an optional shared strings part) and deflates them into a zip
 * through libzip. Callers pass it sheet data they wrote by hand, or data from inline_string_rows.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <zip.h>

#include "base/file_names.h"

namespace trivora::testing {

// The & replacement must come first; done last, it would turn the "&lt;" made for '<' into
// "&amp;lt;". Quotes are left alone, which is enough for element text.
inline QByteArray xml_text(const QString& text) {
  return text.toUtf8().replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
}

// The rows of a sheet as inline strings in columns A to D.
inline QByteArray inline_string_rows(const QList<QStringList>& rows) {
  QByteArray xml;
  for (qsizetype r = 0; r < rows.size(); ++r) {
    // Row numbers start at 1: rows[0] becomes row 1, and its cells become A1, B1 and so on.
    const QByteArray number = QByteArray::number(r + 1);
    xml += "<row r=\"" + number + "\">";
    // At most four cells a row; 'A' + c gives columns A to D for c from 0 to 3, and any further
    // cells are dropped.
    for (qsizetype c = 0; c < rows[r].size() && c < 4; ++c)
      xml += "<c r=\"" + QByteArray(1, char('A' + c)) + number + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
             xml_text(rows[r][c]) + "</t></is></c>";
    xml += "</row>";
  }
  return xml;
}

// The sheet part around the rows of its <sheetData>.
inline QByteArray worksheet_xml(const QByteArray& sheet_data) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         sheet_data + "</sheetData></worksheet>";
}

// A workbook of one sheet whose <sheetData> holds sheet_data, deflated,
// with a shared strings part holding shared_items (its si elements) when
// they are given.
inline bool write_workbook(const QString& path, const QByteArray& sheet_data, const QByteArray& shared_items = {}) {
  const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  QList<std::pair<const char*, QByteArray>> parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", worksheet_xml(sheet_data)},
  };
  // An empty shared_items adds no sharedStrings.xml part.
  if (!shared_items.isEmpty())
    parts.append({"xl/sharedStrings.xml", "<sst xmlns=\"" + ns + "\">" + shared_items + "</sst>"});
  int error = 0;
  // ZIP_TRUNCATE replaces whatever archive already exists at path.
  zip_t* archive = zip_open(c_library_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, bytes] : parts) {
    // The 0 tells libzip not to free the buffer; the QByteArray in parts keeps owning the bytes.
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    // When zip_file_add fails, the source still belongs to the caller, so it is freed here;
    // zip_discard then drops the archive without writing it.
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  // The buffers must outlive zip_close, which reads them.
  return zip_close(archive) == 0;
}

}  // namespace trivora::testing
