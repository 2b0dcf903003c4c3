#pragma once

// Workbook reading as the tests, benchmarks and fuzz targets want it: a
// file or bytes straight to a pack, either way of reading the XML. The
// program itself reads through LOAD PACK's own path (read_pack in
// src/packs/pack_import.cpp), with the import limits.

#include <QByteArray>
#include <QString>

#include "packs/xlsx_reader.h"
#include "packs/zip_archive.h"

namespace trivora::testing {

inline Pack read_xlsx_pack(const QString& path, XmlReading reading = XmlReading::PlainFirst) {
  ZipArchive zip = ZipArchive::open_file(path);
  return xlsx_pack_from_rows(read_active_sheet(zip, reading));
}

inline Pack xlsx_pack_from_bytes(const QByteArray& bytes, XmlReading reading = XmlReading::PlainFirst) {
  ZipArchive zip = ZipArchive::open_bytes(bytes);
  return xlsx_pack_from_rows(read_active_sheet(zip, reading));
}

}  // namespace trivora::testing
