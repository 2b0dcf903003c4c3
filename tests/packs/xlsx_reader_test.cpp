/*
 * Tests the xlsx reader end to end. Fixture workbooks must read to known packs, bad workbooks must
 * throw a runtime_error that names the problem, and every truncated copy of a good file must
 * throw. answer_both_ways builds a one-cell workbook with write_workbook, reads it with the
 * PlainFirst and QtOnly readings, and turns each outcome (answer, skip or error) into one string.
 * The cell and shared-string tests can then require both readings to give exactly the same
 * expected text.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include "packs/workbook_builder.h"
#include "packs/workbook_reading.h"
#include "packs/xlsx_reader.h"

namespace trivora {
namespace {

QString fixture(const QString& name) { return QStringLiteral(TRIVORA_FIXTURES_DIR "/packs/") + name; }

// expected holds the rows as q, a, c1, c2, in the order the loop below compares them.
struct BookCase {
  const char* file;
  Pack expected;
};

// The expected rows show how cells other than text come out, for example dates as "1969-07-20
// 00:00:00", logical values as "True" and formula errors as their text, such as "#DIV/0!".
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
  // ASSERT_EQ on the size returns from the whole test, so a row-count mismatch also skips the
  // fixtures after it.
  for (const BookCase& c : cases) {
    const Pack pack = testing::read_xlsx_pack(fixture(c.file));
    ASSERT_EQ(pack.size(), c.expected.size()) << c.file;
    for (qsizetype i = 0; i < pack.size(); ++i) {
      EXPECT_EQ(pack[i].q, c.expected[i].q) << c.file << " row " << i;
      EXPECT_EQ(pack[i].a, c.expected[i].a) << c.file << " row " << i;
      EXPECT_EQ(pack[i].c1, c.expected[i].c1) << c.file << " row " << i;
      EXPECT_EQ(pack[i].c2, c.expected[i].c2) << c.file << " row " << i;
    }
  }
}

// Each pair gives a fragment the error text must contain, case-insensitively, so the messages can
// be reworded around it.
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
      testing::read_xlsx_pack(fixture(file));
      // Reached only when nothing was thrown. An exception other than runtime_error is not caught
      // here and fails the test.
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
  // The prefixes are taken every 97 bytes, starting with the empty one at cut 0. Each must throw a
  // runtime_error rather than crash or return a pack.
  for (qsizetype cut = 0; cut < whole.size(); cut += 97) {
    QByteArray damaged = whole.left(cut);
    EXPECT_THROW(testing::xlsx_pack_from_bytes(damaged), std::runtime_error) << cut;
  }
  // The uncut bytes must still read to the 17 rows the fixture test lists for this workbook.
  EXPECT_EQ(testing::xlsx_pack_from_bytes(whole).size(), 17);
}

// The answer cell B2 of a sheet whose A2 is "Q", read with the scanner's
// fast path and with QXmlStreamReader alone: the answer, or the refusal.
std::pair<QString, QString> answer_both_ways(const QByteArray& b2, const QByteArray& shared_items = {}) {
  // The directory, and the workbook in it, are removed when dir goes out of scope, after both
  // readings.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cell.xlsx"));
  // b2 is inserted as raw XML after the question cell, so callers pass the whole <c> element.
  const QByteArray sheet = R"(<row r="2"><c r="A2" t="inlineStr"><is><t>Q</t></is></c>)" + b2 + "</row>";
  // A failed write returns two empty strings, which match no expected value, so the test reports
  // it.
  if (!testing::write_workbook(path, sheet, shared_items)) return {};
  QString outcomes[2];
  for (const XmlReading reading : {XmlReading::PlainFirst, XmlReading::QtOnly}) {
    // Slot 0 holds the PlainFirst outcome and slot 1 the QtOnly one.
    QString& outcome = outcomes[reading == XmlReading::PlainFirst ? 0 : 1];
    try {
      const Pack pack = testing::read_xlsx_pack(path, reading);
      // An empty pack means the row was dropped, for example because B2 held an empty value.
      outcome = pack.isEmpty() ? QStringLiteral("(skipped)") : pack[0].a;
    } catch (const std::runtime_error& e) {
      outcome = QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
  }
  return {outcomes[0], outcomes[1]};
}

// The cases cover entities, rich-text runs, phonetic rPh text that is left out, a second <v> that
// replaces the first, and stray text outside the value that is ignored. The error texts name the
// cell as B2, or as R2C2 when the cell has no r attribute.
TEST(XlsxReader, CellValuesReadInPlaceOrGatheredAgreeWithQt) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(<c r="B2" t="str"><v>a &amp; b</v></c>)", "a & b"},
      {R"(<c r="B2" t="inlineStr"><is><r><t>x&lt;</t></r><r><t>y</t></r></is></c>)", "x<y"},
      {R"(<c r="B2" t="inlineStr"><is><r><t>ab</t></r><r><t>&amp;c</t></r><r><t>d</t></r></is></c>)", "ab&cd"},
      {R"(<c r="B2" t="inlineStr"><is><t></t><t>late</t></is></c>)", "late"},
      {R"(<c r="B2" t="inlineStr"><is><t>kanji</t><rPh><t>kana</t></rPh></is></c>)", "kanji"},
      {R"(<c r="B2" t="str"><v>1<x/>2</v></c>)", "12"},
      {R"(<c r="B2" t="inlineStr"><is><t>first</t></is><v>9</v></c>)", "first"},
      {R"(<c r="B2"><v>1</v><v>2</v></c>)", "2"},
      {R"(<c r="B2" t="str"><v>a&amp;b</v>x&amp;y</c>)", "a&b"},
      {R"(<c r="B2" t="inlineStr"><is><t>a&amp;</t></is>z&lt;</c>)", "a&"},
      {R"(<c r="B2" t="inlineStr"><is><t>a&amp;</t></is>z&lt;<is><t>b</t></is></c>)", "b"},
      {R"(<c r="b2" t="str"><v>lower case reference</v></c>)", "lower case reference"},
      {R"(<c r="B2"><v></v></c>)", "(skipped)"},
      {R"(<c r="B2" t="zz"><v>1</v></c>)",
       "error: The sheet xl/worksheets/sheet1.xml holds a cell of unknown type zz in cell B2."},
      {R"(<c t="zz"><v>1</v></c>)",
       "error: The sheet xl/worksheets/sheet1.xml holds a cell of unknown type zz in cell R2C2."},
      {R"(<c r="B2" t="b"><v>x</v></c>)",
       "error: The sheet xl/worksheets/sheet1.xml holds an invalid logical value in cell B2."},
      {R"(<c r="B2" t="s"><v>0</v></c>)",
       "error: The sheet xl/worksheets/sheet1.xml refers to a missing shared string in cell B2."},
      {R"(<c r="B2"><v>1x</v></c>)",
       "error: The sheet xl/worksheets/sheet1.xml holds an invalid number in cell B2: 1x"},
  };
  for (const auto& [cell, expected] : cases) {
    const auto [fast, reference] = answer_both_ways(cell);
    EXPECT_EQ(fast.toStdString(), expected) << cell;
    EXPECT_EQ(reference.toStdString(), expected) << cell;
  }
}

// Index i selects the i-th si. Items 1 and 2 hold no text, so the row is skipped; item 5 keeps its
// t text and drops the rPh text.
TEST(XlsxReader, SharedStringsReadInPlaceOrGatheredAgreeWithQt) {
  const QByteArray items =
      "<si><t>Q</t></si><si></si><si><t/></si><si><t>lone &lt;</t></si>"
      "<si><r><t>a&amp;</t></r><r><t>b</t></r></si><si><t>x</t><rPh><t>y</t></rPh></si>";
  const std::pair<int, const char*> cases[] = {
      {0, "Q"}, {1, "(skipped)"}, {2, "(skipped)"}, {3, "lone <"}, {4, "a&b"}, {5, "x"},
  };
  for (const auto& [index, expected] : cases) {
    const auto [fast, reference] =
        answer_both_ways("<c r=\"B2\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>", items);
    EXPECT_EQ(fast.toStdString(), expected) << index;
    EXPECT_EQ(reference.toStdString(), expected) << index;
  }
}

}  // namespace
}  // namespace trivora
