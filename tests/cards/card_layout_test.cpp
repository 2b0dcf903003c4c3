/*
 * Checks the card-square text pipeline against numbers worked out by hand. An answer is
 * upper-cased, wrapped into byte lines, measured with width tables that must agree with libharu,
 * and placed in a 5 by 5 grid, with its centre and baseline following from the cell rectangles.
 * Text is mapped into WinAnsi or CP1250 bytes. A pack name becomes the sheet's file name.
 */
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <hpdf.h>

#include <vector>

#include "cards/card_layout.h"
#include "cards/pdf_text.h"
#include "cards/sheet_name.h"
#include "text/text_rules.h"

namespace trivora::cards {
namespace {

// Runs the same two steps the layout uses, upper-casing and then wrapping, and keeps only the byte
// lines so each case can compare plain lists.
std::vector<QByteArray> wrapped_lines(const QString& answer) { return wrap_square_text(upper_text(answer)).lines; }

// The width tables must be libharu's own measurement, which is what a PDF
// reader uses to lay the glyphs out; a wrong entry would off-centre text.
TEST(CardLayout, WidthTablesAgreeWithLibharuForEveryByte) {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  ASSERT_NE(pdf, nullptr);
  const struct {
    const char* font;
    const char* encoding;
    FontFace face;
    FontEncoding ours;
  } fonts[] = {{"Helvetica", "WinAnsiEncoding", FontFace::Helvetica, FontEncoding::WinAnsi},
               {"Helvetica", "CP1250", FontFace::Helvetica, FontEncoding::Cp1250},
               {"Helvetica-Bold", "WinAnsiEncoding", FontFace::HelveticaBold, FontEncoding::WinAnsi},
               {"Helvetica-Bold", "CP1250", FontFace::HelveticaBold, FontEncoding::Cp1250}};
  for (const auto& f : fonts) {
    HPDF_Font font = HPDF_GetFont(pdf, f.font, f.encoding);
    ASSERT_NE(font, nullptr);
    // Every byte from space upward is compared, including the upper half where the two code pages
    // hold different letters; bytes below 0x20 are left out.
    for (int b = 0x20; b <= 0xFF; ++b) {
      const HPDF_BYTE text[2] = {static_cast<HPDF_BYTE>(b), 0};
      const QByteArray ours(1, static_cast<char>(b));
      // Both sides are whole numbers in the font's width units for a one-byte string, so a table
      // entry that is off by one unit fails here and names the font, encoding and byte.
      EXPECT_EQ(text_width_units(f.face, f.ours, ours), static_cast<int>(HPDF_Font_TextWidth(font, text, 1).width))
          << f.font << " " << f.encoding << " byte " << b;
    }
  }
  HPDF_Free(pdf);
}

TEST(CardLayout, WorkedExamplesWrapMeasureAndPlaceLikeThePrintedCard) {
  struct Line {
    const char* text;
    double width;
    double baseline;
  };
  // The long single word measures 206.13, about twice a cell's width, yet stays on one line, so a
  // word is never broken to fit.
  const struct {
    QString answer;
    std::vector<Line> lines;
  } cases[] = {
      {"Paris", {{"PARIS", 30.56, 584.8}}},
      {"Pacific Ocean", {{"PACIFIC OCEAN", 78.89, 584.8}}},
      {"The Phantom of the Opera", {{"THE PHANTOM OF", 90.00, 590.8}, {"THE OPERA", 58.34, 578.8}}},
      {"George Washington Carver", {{"GEORGE", 43.90, 596.8}, {"WASHINGTON", 69.44, 584.8}, {"CARVER", 42.22, 572.8}}},
      {"Supercalifragilisticexpialidocious", {{"SUPERCALIFRAGILISTICEXPIALIDOCIOUS", 206.13, 584.8}}},
  };
  for (const auto& c : cases) {
    // Every case goes into square 0, the top-left cell, whose middle is 527.6 + 114.4 / 2 = 584.8.
    // One line sits on it, two lines sit at 584.8 ± 6, and three lines at 584.8 + 12, 584.8 and
    // 584.8 - 12.
    const SquareLayout square = layout_square(c.answer, 0);
    ASSERT_EQ(square.lines.size(), c.lines.size()) << c.answer.toStdString();
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(square.lines[i].bytes, QByteArray(c.lines[i].text));
      EXPECT_NEAR(square.lines[i].width, c.lines[i].width, 0.005) << c.lines[i].text;
      EXPECT_NEAR(square.lines[i].baseline, c.lines[i].baseline, 1e-9) << c.lines[i].text;
      // Column 0 centre: 50 + 102.4 / 2 = 101.2, the same for every line of the square.
      EXPECT_NEAR(square.lines[i].centre_x, 101.2, 1e-9);
    }
  }
}

TEST(CardLayout, CellsTileTheGridBelowTheHeader) {
  // Columns step 102.4 to the right and rows step 114.4 down, so the cells span x 50 to 562 and y
  // 70 to 642.
  const double xs[] = {50, 152.4, 254.8, 357.2, 459.6};
  const double ys[] = {527.6, 413.2, 298.8, 184.4, 70};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const Rect cell = cell_rect(r, c);
      EXPECT_NEAR(cell.x, xs[c], 1e-9);
      EXPECT_NEAR(cell.y, ys[r], 1e-9);
      EXPECT_NEAR(cell.w, 102.4, 1e-9);
      EXPECT_NEAR(cell.h, 114.4, 1e-9);
    }
  // Answer 24 sits bottom right, its one line on the cell's middle.
  const SquareLayout last = layout_square("Paris", 24);
  // Column 4 centre: 459.6 + 51.2 = 510.8. Row 4 middle: 70 + 57.2 = 127.2.
  EXPECT_NEAR(last.lines.at(0).centre_x, 510.8, 1e-9);
  EXPECT_NEAR(last.lines.at(0).baseline, 127.2, 1e-9);
}

TEST(CardLayout, WrapHandlesWhiteSpaceLineFeedsAndCaseMapping) {
  const struct {
    QString answer;
    std::vector<QByteArray> lines;
  } cases[] = {
      {"", {}},
      {QStringLiteral(" \t\u00a0\u3000 "), {}},
      {"tea\t \t for   two", {"TEA FOR TWO"}},
      {"one\n\n\ntwo", {"ONE", "TWO"}},
      {"\n  \n", {}},
      {"left\r\nright", {"LEFT", "RIGHT"}},   // CR is white space, LF breaks
      {QStringLiteral("a\u001fb"), {"A B"}},  // the unit separator is white space too
      {QStringLiteral("Stra\u00dfe"), {"STRASSE"}},
      {QStringLiteral("\ufb01sh"), {"FISH"}},
      // 97.40 exactly still fits; 97.41 does not.
      {"@@@@@@@@ '|||+", {"@@@@@@@@ '|||+"}},
      {"@@@@@@@@ '''||*", {"@@@@@@@@", "'''||*"}},
  };
  // Empty or all-white-space answers give no lines, and a run of white space becomes one space.
  // Repeated line feeds give no empty line. Upper-casing is full case mapping, so one character
  // can become two.
  for (const auto& c : cases) EXPECT_EQ(wrapped_lines(c.answer), c.lines) << c.answer.toStdString();
}

TEST(CardLayout, OversizedWordsAndManyWordsAreNeverCutOrDropped) {
  // A single 20000-letter word, far wider than WRAP_LIMIT, must come back whole on one line.
  const QString enormous(20000, u'W');
  const auto single = wrapped_lines(enormous);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].size(), 20000);

  QStringList words;
  for (int i = 0; i < 300; ++i) words << "word";
  // Square 12 is row 2, column 2, whose middle is 298.8 + 114.4 / 2 = 356.0.
  const SquareLayout many = layout_square(words.join(' '), 12);
  QByteArray joined;
  for (const auto& line : many.lines) {
    EXPECT_LE(line.width, WRAP_LIMIT);
    joined += (joined.isEmpty() ? "" : " ") + line.bytes;
  }
  // Joining the lines with single spaces gives back the whole upper-cased text, so no word was
  // dropped or split.
  EXPECT_EQ(joined, upper_text(words.join(' ')).toLatin1());
  // Lines keep 12 points apart around the middle, running out of the cell.
  const double middle = 356.0;
  const auto n = static_cast<double>(many.lines.size());
  EXPECT_NEAR(many.lines.front().baseline, middle + (n - 1) * 6, 1e-6);
  EXPECT_NEAR(many.lines.back().baseline, middle - (n - 1) * 6, 1e-6);
}

TEST(PdfText, EachTextGetsAnEncodingThatHoldsItOrAQuestionMarkPerMissingCharacter) {
  const struct {
    QString text;
    FontEncoding encoding;
    QByteArray bytes;
  } cases[] = {
      {"PARIS", FontEncoding::WinAnsi, "PARIS"},
      {QStringLiteral("CAF\u00c9 \u00d1AND\u00da \u20ac"), FontEncoding::WinAnsi,
       "CAF\xC9 \xD1"
       "AND\xDA \x80"},
      {QStringLiteral("\u0141\u00d3D\u0179"), FontEncoding::Cp1250,
       "\xA3\xD3"
       "D\x8F"},
      {QStringLiteral("\u0158E\u0147"), FontEncoding::Cp1250,
       "\xD8"
       "E\xD2"},
      // A decomposed accent is composed first.
      {QStringLiteral("CAFE\u0301"), FontEncoding::WinAnsi, "CAF\xC9"},
      // Greek, Cyrillic, CJK and emoji: one "?" per character, emoji included.
      {QStringLiteral("\u0391\u0398\u0397\u039d\u0391"), FontEncoding::WinAnsi, "?????"},
      {QStringLiteral("\u041c\u0418\u0420"), FontEncoding::WinAnsi, "???"},
      {QStringLiteral("\u6771\u4eac"), FontEncoding::WinAnsi, "??"},
      {QStringLiteral("GO \U0001F389!"), FontEncoding::WinAnsi, "GO ?!"},
      // Invisible characters draw nothing and measure nothing.
      {QStringLiteral("A\u200dB\u0001C\u00adD\ufe0f"), FontEncoding::WinAnsi, "ABCD"},
      // Mixed: the encoding that holds most of the text wins.
      {QStringLiteral("\u0141\u00d3D\u0179 \u0391"), FontEncoding::Cp1250,
       "\xA3\xD3"
       "D\x8F ?"},
  };
  for (const auto& c : cases) {
    // encode_for_font picks one encoding for the whole text. Each character that encoding lacks
    // becomes one "?", including a character outside the Basic Multilingual Plane.
    const EncodedText encoded = encode_for_font(c.text);
    EXPECT_EQ(encoded.encoding, c.encoding) << c.text.toStdString();
    EXPECT_EQ(encoded.bytes, c.bytes) << c.text.toStdString();
  }
}

TEST(SheetName, StemEndsAtTheFirstDotAndTheNameStaysInTheFolder) {
  const struct {
    QString pack;
    QString file;
  } cases[] = {
      {"Trivia Night.xlsx", "Trivora_Trivia Night.pdf"},
      {"Pub.Quiz.csv", "Trivora_Pub.pdf"},
      {"NoExtension", "Trivora_NoExtension.pdf"},
      {"", "Trivora_.pdf"},
      {"...", "Trivora_.pdf"},
      {"../../etc/passwd", "Trivora_.pdf"},
      {R"(a/b\c:d*e?f"g<h>i|j.csv)", "Trivora_a_b_c_d_e_f_g_h_i_j.pdf"},
      {"/abs/path.csv", "Trivora__abs_path.pdf"},
      {QStringLiteral("tab\there\u0001.csv"), "Trivora_tab_here_.pdf"},
      {"CON.csv", "Trivora_CON.pdf"},
      {"NUL", "Trivora_NUL.pdf"},
      {QStringLiteral("Caf\u00e9 \U0001F389.csv"), QStringLiteral("Trivora_Caf\u00e9 \U0001F389.pdf")},
      {QString(QChar(0xD800)) + "x.csv", "Trivora__x.pdf"},
  };
  // The name is "Trivora_", then the pack name up to its first dot, then ".pdf". A leading dot
  // gives an empty stem, which is how "../../etc/passwd" loses its path. Separators, the listed
  // marks, control characters and a lone surrogate each become one underscore. CON and NUL are
  // kept as they stand.
  for (const auto& c : cases) EXPECT_EQ(sheet_file_name(c.pack), c.file) << c.pack.toStdString();

  // An overlong name is cut to what file systems take, never inside a character.
  const QString long_name = sheet_file_name(QString(300, QChar(0x00e9)) + ".csv");
  // Each é is two UTF-8 bytes, so 300 of them exceed the 255-byte limit and must be cut.
  EXPECT_LE(long_name.toUtf8().size(), 255);
  EXPECT_TRUE(long_name.endsWith(".pdf"));
  EXPECT_FALSE(long_name.contains(QChar(0xFFFD)));
  const QString emoji_name = sheet_file_name(QString("\U0001F389").repeated(100));
  EXPECT_LE(emoji_name.toUtf8().size(), 255);
  // "Trivora_" and ".pdf" take 8 + 4 = 12 bytes, and each emoji is 4 UTF-8 bytes, so (255 - 12) /
  // 4 = 60 whole emoji fit.
  EXPECT_EQ(emoji_name.toUcs4().count(0x1F389), (255 - 12) / 4);
}

}  // namespace
}  // namespace trivora::cards
