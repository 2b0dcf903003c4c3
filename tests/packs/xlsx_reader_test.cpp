#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

#include "packs/xlsx_reader.h"

namespace trivora {
namespace {

QString fixture(const QString& name) { return QStringLiteral(TRIVORA_FIXTURES_DIR "/packs/") + name; }

struct BookCase {
  const char* file;
  Pack expected;
};

TEST(XlsxReader, FixtureWorkbooksFromThreeProducers) {
  const BookCase cases[] = {
      {"openpyxl_table.xlsx",
       {{"Year of the first moon landing?", "1969", "Apollo 11", ""},
        {"Pi to two places?", "3.14", "", ""},
        {"Date of the first moon landing?", "1969-07-20 00:00:00", "", ""},
        {"", "Ghost", "", ""},
        {"Two point oh", "2", "spaced clue", "7"},
        {"Big", "1e+16", "", ""},
        {"Small", "1.5e-05", "", ""},
        {"Negative", "-5", "", ""},
        {"Logical", "True", "", ""},
        {"Tea time", "14:30:00", "", ""},
        {"Half second", "14:30:00.500000", "", ""},
        {"Text zero", "0", "FALSE", ""},
        {QString::fromUtf8("Caf\xc3\xa9 \xf0\x9f\x8e\xb2"),
         QString::fromUtf8("Stra\xc3\x9f"
                           "e"),
         "", ""}}},
      {"xlsxwriter_table.xlsx",
       {{"Year of the first moon landing?", "1969", "Apollo 11", ""},
        {"Pi to two places?", "3.14", "", ""},
        {"Date of the first moon landing?", "1969-07-20 00:00:00", "", ""},
        {"", "Ghost", "", ""},
        {"Formula number", "42", "", ""},
        {"Formula text", "abcd", "", ""},
        {"Formula bool", "True", "", ""},
        {"Formula error", "#DIV/0!", "", ""},
        {"Rich question", "Bold answer", "", ""},
        {"Stamp", "2024-02-29 18:45:30", "", ""},
        {"Clock", "09:05:07", "", ""},
        {"Elapsed", "1 day, 2:03:00", "", ""},
        {"Quoted days", "12", "", ""},
        {"Red number", "2.5", "", ""},
        {"Built-in date", "1900-02-28 00:00:00", "", ""},
        {"Before the phantom day", "1900-01-01 00:00:00", "", ""},
        {"Boolean", "True", "", ""}}},
      {"xlsxwriter_1904.xlsx", {{"Day zero", "12:00:00", "", ""}, {"Moon", "1969-07-20 00:00:00", "", ""}}},
      {"handmade_suite.xlsx",
       {{"Shared q", "Rich", "True", ""}, {"Q4", "1970-01-01 00:00:00", "", "#N/A"}, {"Inline", "1000.0", "", ""}}},
  };
  for (const BookCase& c : cases) {
    const Pack pack = read_xlsx_pack(fixture(c.file));
    ASSERT_EQ(pack.size(), c.expected.size()) << c.file;
    for (qsizetype i = 0; i < pack.size(); ++i) {
      EXPECT_EQ(pack[i].q, c.expected[i].q) << c.file << " row " << i;
      EXPECT_EQ(pack[i].a, c.expected[i].a) << c.file << " row " << i;
      EXPECT_EQ(pack[i].c1, c.expected[i].c1) << c.file << " row " << i;
      EXPECT_EQ(pack[i].c2, c.expected[i].c2) << c.file << " row " << i;
    }
  }
}

TEST(XlsxReader, BadWorkbooksFailWithADescription) {
  const std::pair<const char*, const char*> cases[] = {
      {"bad_not_zip.xlsx", "zip"},
      {"bad_no_workbook.xlsx", "no workbook"},
      {"bad_missing_sheet.xlsx", "no sheet part"},
      {"bad_malformed_sheet.xlsx", "not well-formed"},
      {"bad_doctype.xlsx", "document type"},
      {"bad_reference.xlsx", "out of range"},
      {"bad_row_number.xlsx", "out of range"},
      {"bad_shared_index.xlsx", "shared string"},
      {"bad_bomb_ratio.xlsx", "compressed suspiciously"},
      {"bad_bomb_lying.xlsx", "quiz.xml"},
      {"does_not_exist.xlsx", "No such file"},
  };
  for (const auto& [file, words] : cases) {
    try {
      read_xlsx_pack(fixture(file));
      ADD_FAILURE() << file << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(words, Qt::CaseInsensitive)) << file << ": " << e.what();
    }
  }
}

TEST(XlsxReader, TruncatedWorkbooksNeverCrash) {
  QFile file(fixture("xlsxwriter_table.xlsx"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  for (qsizetype cut = 0; cut < whole.size(); cut += 97) {
    QByteArray damaged = whole.left(cut);
    EXPECT_THROW(xlsx_pack_from_bytes(damaged), std::runtime_error) << cut;
  }
  EXPECT_EQ(xlsx_pack_from_bytes(whole).size(), 17);
}

}  // namespace
}  // namespace trivora
