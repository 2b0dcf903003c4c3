// Mutated workbook XML in a fixed package. The input is the sheet, the
// shared strings, the styles and the workbook part, separated by NUL bytes
// (which no XML part may hold); a part the input does not reach is a small
// valid default. Parts are stored uncompressed, so every input reaches the
// XML readers instead of ending at the container. Each package is read with
// the scanner's fast path and with QXmlStreamReader alone, and the two must
// agree.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xlsx_agreement.h"

namespace {

const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

const QByteArray kDefaults[] = {
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>A</t></is></c></row>)"
    R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" s="1"><v>25000</v></c></row></sheetData></worksheet>)",
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Q</t></si><si><t>Why?</t></si></sst>)",
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="2">)"
    R"(<xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)",
    QByteArray(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")") + kRel +
        R"("><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)",
};
const char* const kNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml"};

void put16(QByteArray& out, std::uint16_t v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
void put32(QByteArray& out, std::uint32_t v) {
  put16(out, std::uint16_t(v & 0xFFFF));
  put16(out, std::uint16_t(v >> 16));
}

// A zip archive of stored entries.
QByteArray stored_zip(const QList<std::pair<QByteArray, QByteArray>>& entries) {
  QByteArray out, directory;
  for (const auto& entry : entries) {
    const QByteArray& name = entry.first;
    const QByteArray& data = entry.second;
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const auto offset = std::uint32_t(out.size());
    const auto header = [&](QByteArray& to, bool central) {
      put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(to, 20);
      put16(to, 20);    // version needed
      put16(to, 0);     // flags
      put16(to, 0);     // stored
      put16(to, 0);     // time
      put16(to, 0x21);  // 1980-01-01
      put32(to, crc);
      put32(to, std::uint32_t(data.size()));
      put32(to, std::uint32_t(data.size()));
      put16(to, std::uint16_t(name.size()));
      put16(to, 0);  // extra
      if (central) {
        put16(to, 0);  // comment
        put16(to, 0);  // disk
        put16(to, 0);  // internal attributes
        put32(to, 0);  // external attributes
        put32(to, offset);
      }
      to.append(name);
    };
    header(out, false);
    out.append(data);
    header(directory, true);
  }
  const auto directory_at = std::uint32_t(out.size());
  out.append(directory);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, std::uint16_t(entries.size()));
  put16(out, std::uint16_t(entries.size()));
  put32(out, std::uint32_t(directory.size()));
  put32(out, directory_at);
  put16(out, 0);
  return out;
}

QByteArray package(const QByteArray& input) {
  const QByteArray rel(kRel);
  QList<std::pair<QByteArray, QByteArray>> entries = {
      {"[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                      R"(<Relationship Id="rId1" Type=")" +
                          rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type=")" +
           rel +
           R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId2" Type=")" +
           rel +
           R"(/sharedStrings" Target="sharedStrings.xml"/>)"
           R"(<Relationship Id="rId3" Type=")" +
           rel + R"(/styles" Target="styles.xml"/></Relationships>)"},
  };
  const QList<QByteArray> parts = input.split('\0');
  for (int i = 0; i < 4; ++i) entries.append({kNames[i], i < parts.size() ? parts[i] : kDefaults[i]});
  return stored_zip(entries);
}

}  // namespace

// The scanner's fast path must give what QXmlStreamReader alone gives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray workbook = package(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  const fuzz::Outcome fast = fuzz::outcome(workbook, trivora::XmlReading::PlainFirst);
  const fuzz::Outcome reference = fuzz::outcome(workbook, trivora::XmlReading::QtOnly);
  if (!fuzz::readings_agree(fast, reference)) std::abort();
  return 0;
}
