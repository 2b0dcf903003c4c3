/*
 * Tests the JSON reader and writer for pack libraries and card registries. Texts must round-trip
 * exactly, including a leading U+FEFF. The reader must accept what strict JSON allows and refuse
 * the rest, and it treats a NUL byte after a complete document as the end of the text. A seeded
 * random test splices grammar pieces into real files through mutated and requires both readers to
 * match the reference readers on every mutated text, refusals and accepted files alike.
 */
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "packs/ascii_json.h"
#include "packs/json_reference.h"

namespace trivora {
namespace {

// U+FEFF is put at the start of names, questions and card texts to check that it stays text and is
// never dropped as a byte-order mark.
const QString kMark(QChar(0xFEFF));

TEST(AsciiJsonRead, TextsKeepALeadingByteOrderMark) {
  PackLibrary library;
  // The record's fields are q, a, c1 and c2: the question carries the mark, the answer is the mark
  // alone, the first clue lies above U+FFFF, and the second clue is two marks.
  library.insert(kMark + "Pack", {{kMark + "X", kMark, QStringLiteral("\U0001F3B2"), kMark + kMark}});
  const QByteArray json = library_to_json(library);
  EXPECT_TRUE(json.startsWith(R"({"\ufeffPack": [{"q": "\ufeffX", )")) << json.toStdString();
  EXPECT_EQ(library_from_json(json), library);
  // Hand-written JSON with an escaped mark must decode to the mark, not drop it.
  EXPECT_EQ(library_from_json(R"({"p": [{"q": "\ufeffX", "a": "", "c1": "", "c2": ""}]})")->value("p")[0].q,
            kMark + "X");
  // Raw UTF-8 (a hand-edited file) keeps it too.
  EXPECT_EQ(library_from_json("{\"p\": [{\"q\": \"\xEF\xBB\xBFX\", \"a\": \"\", \"c1\": \"\", \"c2\": \"\"}]}")
                ->value("p")[0]
                .q,
            kMark + "X");
  // The cards file gets the same check, with the mark in a pack name, a card key and a square.
  CardRegistry cards;
  cards[kMark + "Pack"].insert(kMark + "1", {kMark + "X"});
  EXPECT_EQ(cards_from_json(cards_to_json(cards)), cards);
}

TEST(AsciiJsonRead, AcceptsWhatStrictJsonAllows) {
  const char* texts[] = {
      "\xEF\xBB\xBF{}",
      " \t\r\n{ \"p\" : [ { \"c2\" : \"\" , \"c1\" : \"\" , \"a\" : \"\\/\" , \"q\" : \"\\ud83c\\udfb2\" } ] } \n",
      R"({"p": [{"\u0071": "x", "a": "y", "c1": "", "c2": "", "q": "z"}]})",
  };
  for (const char* text : texts) EXPECT_TRUE(library_from_json(text)) << text;
  // Refused: a mark after whitespace, a lone surrogate escape of either half, a trailing comma, a
  // raw tab inside a string and an unknown escape.
  for (const char* text :
       {" \xEF\xBB\xBF{}", "{\"p\": [{\"q\": \"\\ud83c\", \"a\": \"\", \"c1\": \"\", \"c2\": \"\"}]}",
        "{\"p\": [{\"q\": \"\\udfb2\", \"a\": \"\", \"c1\": \"\", \"c2\": \"\"}]}", "{\"p\": [],}",
        "{\"p\": [{\"q\": \"\t\", \"a\": \"\", \"c1\": \"\", \"c2\": \"\"}]}", "{\"\\x\": []}"})
    EXPECT_FALSE(library_from_json(text)) << text;
}

// A NUL byte after the document ends the file, as it always has; before the
// document is complete it is an error like any other.
TEST(AsciiJsonRead, ANulByteEndsTheText) {
  // After the complete document, the NUL and the junk behind it are ignored, so the result equals
  // that of the bare document.
  EXPECT_EQ(library_from_json(QByteArray("{\"p\": []}\n\0\"junk", 16)), library_from_json("{\"p\": []}"));
  EXPECT_TRUE(cards_from_json(QByteArray("{}\0{", 4)));
  // A NUL inside the array, or before anything, ends the text early and gives a refusal.
  EXPECT_FALSE(library_from_json(QByteArray("{\"p\": [\0]}", 10)));
  EXPECT_FALSE(library_from_json(QByteArray("\0{}", 3)));
}

// Bytes that make or break the files' grammar, spliced into real files.
QByteArray mutated(QByteArray text, QRandomGenerator& random) {
  // Pieces are structural tokens, escapes, the record keys, whole and broken UTF-8, the mark, a
  // control byte, non-string values and a NUL byte.
  static const QList<QByteArray> pieces = {"{",
                                           "}",
                                           "[",
                                           "]",
                                           ",",
                                           ":",
                                           "\"",
                                           " ",
                                           "\n",
                                           "\\",
                                           "\\u",
                                           "\\ud83c",
                                           "\\udfb2",
                                           "\\u00e9",
                                           "\\ufeff",
                                           "\\n",
                                           "\\/",
                                           "\\x",
                                           "0",
                                           "null",
                                           "\"q\"",
                                           "\"a\"",
                                           "\"c1\"",
                                           "\"c2\"",
                                           "\"\"",
                                           "\xC3\xA9",
                                           "\xC3",
                                           "\xED\xA0\x80",
                                           "\xEF\xBB\xBF",
                                           "\x01",
                                           "\"\\u0071\"",
                                           "[]",
                                           "{}",
                                           "12",
                                           QByteArray(1, '\0')};
  // One to three edits per text.
  const int edits = 1 + random.bounded(3);
  // An emptied text is returned as it stands, since no position remains to edit.
  for (int e = 0; e < edits && !text.isEmpty(); ++e) {
    // The position may equal the size, so an insert can append at the end.
    const qsizetype at = random.bounded(text.size() + 1);
    switch (random.bounded(3)) {
      case 0: text.insert(at, pieces[random.bounded(pieces.size())]); break;
      case 1: text.remove(at, 1 + random.bounded(3)); break;
      default: text.replace(at, 1, pieces[random.bounded(pieces.size())]); break;
    }
  }
  return text;
}

TEST(AsciiJsonRead, AgreesWithTheGenericParserOnMutatedFiles) {
  PackLibrary library;
  // The pack name is not ASCII, and the answers are a quote and a backslash, which need escapes.
  // Pack B is empty.
  library.insert(QStringLiteral("A\u00e9"), {{"q", "a", "", "c2"}, {QStringLiteral("\U0001F3B2"), "\"", "\\", kMark}});
  library.insert(QStringLiteral("B"), {});
  CardRegistry cards;
  cards["A"].insert("1", {"x", QStringLiteral("\u00e9"), ""});
  cards["B"].insert("2", {});
  // Pack C has no cards, so an empty object is covered.
  cards.insert("C", {});
  const QByteArray files[] = {library_to_json(library), cards_to_json(cards),
                              "{\"p\": [{\"q\": \"caf\xC3\xA9\", \"a\": \"\", \"c1\": \"\", \"c2\": \"\"}]}"};
  // A fixed seed keeps every failing text reproducible.
  QRandomGenerator random(20261215);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    // Rounds cycle through the three files in turn.
    const QByteArray text = mutated(files[round % 3], random);
    const auto expected_library = reference::library_from_json(text);
    // Both readers run on every text whatever its origin. ASSERT stops at the first disagreement
    // and prints the text.
    ASSERT_EQ(library_from_json(text), expected_library) << text.toStdString();
    ASSERT_EQ(cards_from_json(text), reference::cards_from_json(text)) << text.toStdString();
    accepted += expected_library.has_value();
  }
  EXPECT_GT(accepted, 100);  // the agreement covers accepted files, not only refusals
}

}  // namespace
}  // namespace trivora
