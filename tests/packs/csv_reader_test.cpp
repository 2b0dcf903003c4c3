/*
 * Tests the CSV reader. The record rules are run on decoded text through the reference
 * split_csv_records. The field limit counts characters. Decoding is strict UTF-8 with an optional
 * leading mark, and csv_pack_from_bytes turns records into questions. Two seeded random tests
 * compare csv_pack_from_bytes with the reference: one against the pack of the decoded text, the
 * other against csv_reference_pack's pack or exact error text for bytes with broken sequences.
 */
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "packs/csv_reader.h"
#include "packs/csv_reference.h"

namespace trivora {
namespace {

using testing::csv_reference_pack;
using testing::decode_utf8_strict;
using testing::pack_of_csv_records;
using testing::split_csv_records;

TEST(CsvReader, RecordRules) {
  struct Case {
    const char* name;
    QString text;
    QList<QStringList> records;
  };
  // CR, LF and CRLF each end a record, and a blank line is a record with no fields. A quote is
  // special only at the start of a field. After the closing quote, the rest of the field is taken
  // literally, quotes included, and an unclosed quote takes everything to the end.
  const Case cases[] = {
      {"line ends", "a,b\r\nc\nd\re", {{"a", "b"}, {"c"}, {"d"}, {"e"}}},
      {"no final line end", "a,b", {{"a", "b"}}},
      {"trailing comma", "a,\n", {{"a", ""}}},
      {"blank lines are empty records", "\n\r\n\r", {{}, {}, {}}},
      {"lone comma", ",", {{"", ""}}},
      {"quoted comma and breaks", "\"x,y\",\"1\r\n2\"\n", {{"x,y", "1\r\n2"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",z", {{"say \"hi\"", "z"}}},
      {"quote inside unquoted field", "ab\"c\"d,e", {{"ab\"c\"d", "e"}}},
      {"text after closing quote", "\"ab\"cd\"ef\",x", {{"abcd\"ef\"", "x"}}},
      {"spaces belong to the field", " \"a\" , b ", {{" \"a\" ", " b "}}},
      {"unclosed quote runs to the end", "a,\"b,c\nd", {{"a", "b,c\nd"}}},
      {"empty quoted field", "\"\"", {{""}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_csv_records(c.text), c.records) << c.name;
}

TEST(CsvReader, FieldLimitCountsCharacters) {
  const QString at_limit(CSV_FIELD_LIMIT, u'x');
  // A field of exactly CSV_FIELD_LIMIT characters passes.
  EXPECT_EQ(split_csv_records(at_limit + ",y").first().first().size(), CSV_FIELD_LIMIT);
  // Characters above U+FFFF count once although they take two code units.
  QString astral;
  for (int i = 0; i < CSV_FIELD_LIMIT; ++i) astral += QString::fromUcs4(U"\U0001F3B2");
  // A field of that many characters above U+FFFF is twice the limit in QString units and is still
  // accepted.
  EXPECT_EQ(split_csv_records(astral).first().first().size(), 2 * CSV_FIELD_LIMIT);
  // One character over the limit throws.
  EXPECT_THROW(split_csv_records(at_limit + "x"), std::runtime_error);
  // In the quoted case, the doubled quote adds one character, which makes the field limit + 1.
  EXPECT_THROW(split_csv_records("\"" + at_limit + "\"\"\""), std::runtime_error);
}

TEST(CsvReader, DecodingIsStrictUtf8WithOptionalMark) {
  EXPECT_EQ(decode_utf8_strict("\xEF\xBB\xBF"
                               "Caf\xC3\xA9"),
            QString::fromUtf8("Caf\xC3\xA9"));
  // Only the first mark is the byte-order mark; a second is text.
  EXPECT_EQ(decode_utf8_strict("\xEF\xBB\xBF\xEF\xBB\xBF"
                               "a"),
            QString(QChar(0xFEFF)) + "a");
  // Each of these malformed byte sequences throws rather than decoding to replacement characters.
  for (const QByteArray& bad :
       {QByteArray("Caf\xE9"), QByteArray("\xC3"), QByteArray("\xED\xA0\x80"), QByteArray("\xC0\xAF")})
    EXPECT_THROW(decode_utf8_strict(bad), std::runtime_error) << bad.toHex().toStdString();
}

TEST(CsvReader, PackRecords) {
  // The heading is dropped, the one-field record "only" and the blank line are skipped, the fifth
  // field "extra" is ignored, and ",\n" gives a record of empty fields.
  const Pack pack = csv_pack_from_bytes(
      "q,a\n"
      "\x1c Q1 \xe3\x80\x80,\xe2\x80\x8b"
      "A1\n"  // U+001C and U+3000 trim; U+200B does not
      "only\n"
      "\n"
      "Q2,A2,C1,C2,extra\n"
      ",\n");
  // Three records remain: Q1, Q2 and the empty one.
  ASSERT_EQ(pack.size(), 3);
  EXPECT_EQ(pack[0], (QuestionRecord{"Q1",
                                     QString::fromUtf8("\xe2\x80\x8b"
                                                       "A1"),
                                     "", ""}));
  EXPECT_EQ(pack[1], (QuestionRecord{"Q2", "A2", "C1", "C2"}));
  EXPECT_EQ(pack[2], (QuestionRecord{"", "", "", ""}));
  // Empty bytes give an empty pack without an error.
  EXPECT_TRUE(csv_pack_from_bytes("").isEmpty());
}

// The pack is built while the records are read; it must be what the
// records themselves give: heading skipped, two fields at least, first four
// fields trimmed.
TEST(CsvReader, PackAgreesWithTheRecordsOnRandomText) {
  // The alphabet holds one surrogate pair, whose high half is directly followed by its low half.
  const QString alphabet = QString::fromUtf8("ab ,\"\r\n\x1c\xc3\xa9\xe3\x80\x80\xf0\x9f\x8e\xb2");
  QRandomGenerator random(20240229);
  for (int round = 0; round < 3000; ++round) {
    QString text;
    const int length = random.bounded(40);
    for (int i = 0; i < length; ++i) {
      const QChar c = alphabet[random.bounded(alphabet.size())];
      text += c;
      // A drawn high surrogate gets its low partner appended, and a lone low surrogate is chopped
      // again. The text therefore stays well-formed UTF-16, and toUtf8 loses nothing.
      if (c.isHighSurrogate())
        text += alphabet[alphabet.indexOf(c) + 1];
      else if (c.isLowSurrogate())
        text.chop(1);
    }
    EXPECT_EQ(csv_pack_from_bytes(text.toUtf8()), pack_of_csv_records(text)) << text.toStdString();
  }
}

// The pack read straight from the bytes against the pack of the decoded text:
// the same questions, or the same error, for text with broken UTF-8, marks,
// quotes and line ends in every position.
QString pack_or_error(const std::function<Pack()>& read, Pack& pack) {
  try {
    pack = read();
    return {};
  } catch (const std::runtime_error& error) {
    return QString::fromStdString(error.what());
  }
}

TEST(CsvReader, BytesGiveWhatTheDecodedTextGives) {
  const QList<QByteArray> pieces = {"a",
                                    " ",
                                    ",",
                                    "\"",
                                    "\r",
                                    "\n",
                                    "\xc3\xa9",
                                    "\xe3\x80\x80",
                                    "\xc2\xa0",
                                    "\xef\xbb\xbf",
                                    "\xf0\x9f\x8e\xb2",
                                    "\xc3",
                                    "\xa9",
                                    "\xed\xa0\x80",
                                    "\xc0\xaf",
                                    "\xf4\x90\x80\x80",
                                    "\xe0\x80",
                                    "\x1c"};
  QRandomGenerator random(20261215);
  for (int round = 0; round < 5000; ++round) {
    QByteArray bytes;
    const int length = random.bounded(30);
    for (int i = 0; i < length; ++i) {
      // Broken sequences are rarer than good ones, so most rounds decode.
      const int pick = random.bounded(100) < 95 ? random.bounded(11) : random.bounded(pieces.size());
      bytes += pieces[pick];
    }
    Pack expected, actual;
    const QString expected_error = pack_or_error([&] { return csv_reference_pack(bytes); }, expected);
    const QString actual_error = pack_or_error([&] { return csv_pack_from_bytes(bytes); }, actual);
    // Errors are compared word for word, so both readers must refuse for the same reason.
    EXPECT_EQ(actual_error, expected_error) << bytes.toHex().toStdString();
    EXPECT_EQ(actual, expected) << bytes.toHex().toStdString();
  }
}

// The too-long field comes before the broken byte, yet the UTF-8 error is reported. The
// field-limit error appears only when every byte decodes.
TEST(CsvReader, BrokenUtf8AnywhereOutranksALongField) {
  const QByteArray too_long = "q,a\n" + QByteArray(CSV_FIELD_LIMIT + 1, 'x') + ",y\n";
  EXPECT_THROW(
      {
        try {
          csv_pack_from_bytes(too_long + "z,\xc3\n");
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "The file is not valid UTF-8 text.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(
      {
        try {
          csv_pack_from_bytes(too_long + "z,\xc3\xa9\n");
        } catch (const std::runtime_error& error) {
          EXPECT_NE(QString(error.what()).indexOf("field limit"), -1) << error.what();
          throw;
        }
      },
      std::runtime_error);
}

TEST(CsvReader, FieldsKeepAByteOrderMarkAfterTheFirst) {
  // Only the mark at the very start of the file is dropped. A mark opening a later field survives,
  // also inside quotes, where the doubled quote after it leaves a literal quote.
  const Pack pack = csv_pack_from_bytes("\xEF\xBB\xBFq,a\n\xEF\xBB\xBFQ,\"\xEF\xBB\xBF\"\"A\"\n");
  ASSERT_EQ(pack.size(), 1);
  EXPECT_EQ(pack[0].q, QString(QChar(0xFEFF)) + "Q");
  EXPECT_EQ(pack[0].a, QString(QChar(0xFEFF)) + "\"A");
}

}  // namespace
}  // namespace trivora
