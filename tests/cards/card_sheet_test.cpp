/*
 * Draws single cards with draw_card into a PdfDocument, saves them and reads them back with
 * poppler. The checks cover where each title, card line and square's text lands, the header box
 * and grid rectangles, what the registry records, and how hostile input and failed saves behave.
 * Expected positions are the layout's worked numbers: cells 102.4 by 114.4 points starting at x
 * 50, rows from y 527.6 down to 70, and text centred on each cell's middle.
 */
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/folders.h"
#include "cards/pdf_document.h"
#include "pdf_readback.h"
#include "support/app_fixture.h"
#include "text/text_rules.h"

namespace trivora::testing {
namespace {

const QString kPack = QStringLiteral("Pub Night.xlsx");

// Worked examples spread over the grid, so every row and column is seen.
QStringList example_card() {
  // The five worked answers run down the diagonal, in squares 0, 6, 12, 18 and 24. Other squares
  // hold an empty and a blank answer, CP1250 letters, CP1252 accents, letters neither encoding
  // holds, and ß.
  QStringList answers;
  for (int i = 0; i < 25; ++i) answers << QStringLiteral("Square %1").arg(i);
  answers[0] = "Paris";
  answers[6] = "Pacific Ocean";
  answers[12] = "The Phantom of the Opera";
  answers[18] = "George Washington Carver";
  answers[24] = "Supercalifragilisticexpialidocious";
  answers[4] = "";
  answers[20] = "  \t ";
  answers[1] = QStringLiteral("\u0141\u00f3d\u017a");
  answers[2] = QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e");
  answers[3] = QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1 \U0001F389");
  answers[5] = QStringLiteral("Stra\u00dfe");
  return answers;
}

class CardSheet : public AppTest {
 protected:
  // Draws one card the way a print run does and writes it.
  QString print_one(long long number, const QStringList& answers) {
    app().current_quiz_name = kPack;
    // draw_card records the card in the pack's entry, so the entry is created first.
    app().card_database.insert(kPack, PackCards());
    const QString path = harness->home.file("sheet.pdf");
    PdfDocument sheet;
    app().draw_card(sheet, number, answers);
    sheet.end_page();
    sheet.save(path);
    return path;
  }
};

const ReadLine* find_line(const QList<ReadLine>& lines, const QString& text) {
  for (const auto& line : lines)
    if (line.text == text) return &line;
  return nullptr;
}

TEST_F(CardSheet, AReaderFindsTitleCardLineAndEverySquareWhereTheLayoutPutsThem) {
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  const QList<ReadLine> lines = read_lines(print_one(7, example_card()));

  // A width of -1 means the text is only located, not measured. For example, PACIFIC OCEAN is
  // square 6, at row 1 and column 1: x 152.4 + 51.2 = 203.6 and baseline 413.2 + 57.2 = 470.4.
  const struct {
    QString text;
    double centre_x, baseline, size, width;
  } expected[] = {
      {"TRIVORA BINGO", 306, 692, 32, -1},
      {"Card #7 | Pack: Pub Night.xlsx", 306, 667, 11, -1},
      {"PARIS", 101.2, 584.8, 10, 30.56},
      {"PACIFIC OCEAN", 203.6, 470.4, 10, 78.89},
      {"THE PHANTOM OF", 306, 362, 10, 90.00},
      {"THE OPERA", 306, 350, 10, 58.34},
      {"GEORGE", 408.4, 253.6, 10, 43.90},
      {"WASHINGTON", 408.4, 241.6, 10, 69.44},
      {"CARVER", 408.4, 229.6, 10, 42.22},
      {"SUPERCALIFRAGILISTICEXPIALIDOCIOUS", 510.8, 127.2, 10, 206.13},
      // Letters outside CP1252 come through CP1250; the rest print as "?".
      {QStringLiteral("\u0141\u00d3D\u0179"), 203.6, 584.8, 10, -1},
      {QStringLiteral("CR\u00c8ME BR\u00dbL\u00c9E"), 306, 584.8, 10, -1},
      {"????? ?", 408.4, 584.8, 10, -1},
      {"STRASSE", 101.2, 470.4, 10, -1},
      {"SQUARE 23", 408.4, 127.2, 10, -1},
  };
  for (const auto& e : expected) {
    const ReadLine* line = find_line(lines, e.text);
    ASSERT_NE(line, nullptr) << "missing " << e.text.toStdString();
    EXPECT_NEAR(line->centre_x(), e.centre_x, 0.1) << e.text.toStdString();
    EXPECT_NEAR(line->baseline, e.baseline, 0.1) << e.text.toStdString();
    EXPECT_NEAR(line->size, e.size, 0.05) << e.text.toStdString();
    if (e.width > 0) EXPECT_NEAR(line->width(), e.width, 0.01) << e.text.toStdString();
  }
  // Empty and blank answers leave their squares empty: 2 header lines plus
  // 23 squares, of which three wrap to more lines.
  EXPECT_EQ(lines.size(), 2 + 23 + 1 + 2);
}

TEST_F(CardSheet, GridCellsAndHeaderBoxSitAtTheirCorners) {
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  const QString path = print_one(1, example_card());
  // Rectangles come back in drawing order on page 0: first the filled header box, then the 25
  // stroked cells row by row.
  const QList<ReadRect> rects = read_rects(path, 0);
  ASSERT_EQ(rects.size(), 26);
  EXPECT_TRUE(rects[0].filled);
  EXPECT_NEAR(rects[0].x, 50, 0.1);
  // The header box spans y 652 to 742, ten points above the grid's top at 642, across the same
  // 512-point width.
  EXPECT_NEAR(rects[0].y, 652, 0.1);
  EXPECT_NEAR(rects[0].w, 512, 0.1);
  EXPECT_NEAR(rects[0].h, 90, 0.1);
  const double xs[] = {50, 152.4, 254.8, 357.2, 459.6};
  const double ys[] = {527.6, 413.2, 298.8, 184.4, 70};
  for (int k = 0; k < 25; ++k) {
    const ReadRect& cell = rects[k + 1];
    EXPECT_FALSE(cell.filled) << k;
    EXPECT_NEAR(cell.x, xs[k % 5], 0.1) << k;
    EXPECT_NEAR(cell.y, ys[k / 5], 0.1) << k;
    EXPECT_NEAR(cell.w, 102.4, 0.1) << k;
    EXPECT_NEAR(cell.h, 114.4, 0.1) << k;
  }
}

TEST_F(CardSheet, TheCardIsRecordedExactlyAsPassedUnderItsNumber) {
  QStringList answers = example_card();
  answers[7] = answers[8] = " Same answer ";
  // A number past the 32-bit range and answers with spaces and a repeat are stored exactly as
  // given, under the number's decimal text.
  print_one(12345678901234LL, answers);
  EXPECT_EQ(app().card_database.value(kPack).keys(), QList<QString>{"12345678901234"});
  EXPECT_EQ(app().card_database.value(kPack).value("12345678901234"), answers);
}

TEST_F(CardSheet, HostileTextsStillGiveAReadablePage) {
  QStringList answers = example_card();
  answers[0] = QString(70000, u'M');  // beyond libharu's string and number limits
  QStringList words;
  for (int i = 0; i < 400; ++i) words << QStringLiteral("w%1").arg(i);
  answers[1] = words.join(' ');
  answers[2] = QStringLiteral("\u0001\u0002\u007f\u200b");
  answers[3] = QStringLiteral("\U0001F469\u200d\U0001F469\u200d\U0001F467");
  app().current_quiz_name = QString(5000, u'/');
  app().card_database.insert(app().current_quiz_name, PackCards());
  const QString path = harness->home.file("hostile.pdf");
  PdfDocument sheet;
  app().draw_card(sheet, 1, answers);
  sheet.save(path);

  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(page_count(path), 1);
  const QList<ReadLine> lines = read_lines(path);
  ASSERT_NE(find_line(lines, "TRIVORA BINGO"), nullptr);
  EXPECT_NE(find_line(lines, "???"), nullptr);  // the family emoji: three people
  // Four hundred words run far above and below the page; what a reader
  // finds on it is an unbroken stretch of them, none lost or repeated.
  const QStringList all_words = upper_text(words.join(' ')).split(' ');
  QList<qsizetype> found;
  for (const auto& line : lines)
    for (const QString& word : line.text.split(' '))
      if (word.startsWith('W') && all_words.contains(word)) found << all_words.indexOf(word);
  std::sort(found.begin(), found.end());
  ASSERT_GT(found.size(), 100);
  // Sorted positions that span exactly as many places as were found, with no repeat, form one
  // unbroken run.
  EXPECT_EQ(found.back() - found.front() + 1, found.size());
  EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
}

TEST_F(CardSheet, ADocumentWithoutCardsStillOpensAndAFailedWriteKeepsTheOldFile) {
  const QString path = harness->home.file("empty.pdf");
  // A document saved with no card drawn must still read as one page.
  PdfDocument empty;
  empty.save(path);

  // A folder in the file's place cannot be replaced: the error names it.
  const QString blocked = harness->home.file("blocked.pdf");
  QDir().mkpath(blocked + "/inside");
  PdfDocument doc;
  // save throws a PdfError naming the path, and the folder in the way is left in place.
  try {
    doc.save(blocked);
    FAIL() << "save into a folder succeeded";
  } catch (const PdfError& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains("blocked.pdf")) << error.what();
  }
  EXPECT_TRUE(QFileInfo(blocked + "/inside").isDir());

  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(page_count(path), 1);
}

}  // namespace
}  // namespace trivora::testing
