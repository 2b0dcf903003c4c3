/*
 * Measures and places the text of bingo card squares for the PDF cards. Widths come from fixed
 * per-byte tables for Helvetica and Helvetica-Bold in two encodings, summed over the bytes
 * encode_text produces. wrap_square_text uses them to break an upper-cased answer into lines that
 * fit a square, and place_square centres those lines in the grid cell of a square index.
 * AnswerWraps keeps wrapped answers so a run wraps each answer once; layout_square takes the same
 * two steps without the cache.
 */
#include "cards/card_layout.h"

#include <QList>
#include <QStringView>

#include <array>
#include <cstdint>

#include "text/text_rules.h"

namespace trivora::cards {
namespace {

// Widths as libharu reports them for each byte of each encoding; bytes the
// encodings leave unused are never produced by encode_text.
// clang-format off
// Helvetica WinAnsiEncoding, byte -> width in thousandths of the font size.
constexpr std::array<std::uint16_t, 256> kHelveticaWinAnsi = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 278,
    556, 278, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 278, 611, 278,
    278, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 278, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 278, 737, 333,
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};
// Helvetica CP1250, byte -> width in thousandths of the font size.
constexpr std::array<std::uint16_t, 256> kHelveticaCp1250 = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 278,
    556, 278, 222, 278, 333, 1000, 556, 556, 278, 1000, 667, 333, 667, 611, 611, 611,
    278, 222, 222, 333, 333, 350, 556, 1000, 278, 1000, 500, 333, 500, 316, 500, 500,
    278, 333, 333, 556, 556, 667, 260, 556, 333, 737, 667, 556, 584, 278, 737, 611,
    400, 584, 333, 222, 333, 556, 537, 278, 333, 556, 500, 556, 556, 333, 299, 500,
    722, 667, 667, 667, 667, 556, 722, 722, 722, 667, 667, 667, 667, 278, 278, 722,
    722, 722, 722, 778, 778, 778, 778, 584, 722, 722, 722, 722, 722, 667, 611, 611,
    333, 556, 556, 556, 556, 222, 500, 500, 500, 556, 556, 556, 556, 278, 278, 643,
    556, 556, 556, 556, 556, 556, 556, 584, 333, 556, 556, 556, 556, 500, 278, 333,
};
// Helvetica-Bold WinAnsiEncoding, byte -> width in thousandths of the font size.
constexpr std::array<std::uint16_t, 256> kHelveticaBoldWinAnsi = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 278,
    556, 278, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 278, 611, 278,
    278, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 278, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 278, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};
// Helvetica-Bold CP1250, byte -> width in thousandths of the font size.
constexpr std::array<std::uint16_t, 256> kHelveticaBoldCp1250 = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 278,
    556, 278, 278, 278, 500, 1000, 556, 556, 278, 1000, 667, 333, 667, 611, 611, 611,
    278, 278, 278, 500, 500, 350, 556, 1000, 278, 1000, 556, 333, 556, 389, 500, 500,
    278, 333, 333, 611, 556, 722, 280, 556, 333, 737, 667, 556, 584, 278, 737, 611,
    400, 584, 333, 278, 333, 611, 556, 278, 333, 556, 556, 556, 611, 333, 400, 500,
    722, 722, 722, 722, 722, 611, 722, 722, 722, 667, 667, 667, 667, 278, 278, 722,
    722, 722, 722, 778, 778, 778, 778, 584, 722, 722, 722, 722, 722, 667, 611, 611,
    389, 556, 556, 556, 556, 278, 556, 556, 556, 556, 556, 556, 556, 278, 278, 743,
    611, 611, 611, 611, 611, 611, 611, 584, 389, 611, 611, 611, 611, 556, 333, 333,
};
// clang-format on

const std::array<std::uint16_t, 256>& width_table(FontFace face, FontEncoding encoding) {
  // A face other than HelveticaBold gets the plain Helvetica tables, and an encoding other than
  // WinAnsi gets the CP1250 table.
  if (face == FontFace::HelveticaBold)
    return encoding == FontEncoding::WinAnsi ? kHelveticaBoldWinAnsi : kHelveticaBoldCp1250;
  return encoding == FontEncoding::WinAnsi ? kHelveticaWinAnsi : kHelveticaCp1250;
}

// The limit in thousandths of the square font size, so the wrap compares
// whole numbers and "at most 97.4" is exact.
constexpr int kWrapLimitUnits = 9740;

// Splits at runs of the show's white space; ends produce no word.
QList<QStringView> split_words(QStringView piece) {
  // start holds where the current word began, or -1 between words: "  a  bc " yields "a" and "bc",
  // and an all-space piece yields nothing.
  QList<QStringView> words;
  qsizetype start = -1;
  for (qsizetype i = 0; i < piece.size(); ++i) {
    if (is_show_space(piece.at(i).unicode())) {
      if (start >= 0) words.append(piece.mid(start, i - start));
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
  // A word running to the end of the piece has no closing space, so it is added here.
  if (start >= 0) words.append(piece.mid(start));
  return words;
}

}  // namespace

int text_width_units(FontFace face, FontEncoding encoding, const QByteArray& bytes) {
  const auto& table = width_table(face, encoding);
  int units = 0;
  // Casting through unsigned char keeps bytes above 127 from indexing the table with a negative
  // value.
  for (const char b : bytes) units += table[static_cast<unsigned char>(b)];
  return units;
}

double text_width(FontFace face, FontEncoding encoding, const QByteArray& bytes, double size) {
  // Units are thousandths of the font size, so 1500 units at size 10 give 15.
  return text_width_units(face, encoding, bytes) * size / 1000.0;
}

Rect cell_rect(int row, int column) {
  // Columns step right from x 50 and rows step down from y PAGE_H - 150 - CELL_H, one cell each;
  // row 1, column 2 sits at x 50 + 2 * CELL_W, one CELL_H below row 0.
  return {50.0 + column * CELL_W, PAGE_H - 150.0 - CELL_H - row * CELL_H, CELL_W, CELL_H};
}

QString card_line_text(long long number, const QString& pack) {
  return QStringLiteral("Card #%1 | Pack: %2").arg(number).arg(pack);
}

WrappedText wrap_square_text(const QString& upper) {
  WrappedText wrapped;
  // One encoding serves the whole answer, so every word and the space width come from the same
  // table.
  wrapped.encoding = choose_encoding(upper);
  const auto& widths = width_table(FontFace::HelveticaBold, wrapped.encoding);
  const int space_units = widths[' '];

  // Each newline forces a break: every piece starts a fresh line, and a piece with no words adds
  // none.
  for (const QStringView piece : QStringView(upper).split(u'\n')) {
    QByteArray line;
    int line_units = 0;
    bool line_open = false;
    for (const QStringView word_text : split_words(piece)) {
      const QByteArray word = encode_text(word_text.toString(), wrapped.encoding);
      const int word_units = text_width_units(FontFace::HelveticaBold, wrapped.encoding, word);
      // A word joins the open line only while line, one space and word stay within
      // kWrapLimitUnits: a 9000-unit line never takes a 1000-unit word, since 9000 + 1000 already
      // exceeds 9740 before the space.
      if (line_open && line_units + space_units + word_units <= kWrapLimitUnits) {
        line += ' ';
        line += word;
        line_units += space_units + word_units;
        continue;
      }
      // The first word of a line begins it however wide it is.
      if (line_open) wrapped.lines.push_back(line);
      // An over-wide word is never split or shrunk, so its line can exceed kWrapLimitUnits.
      line = word;
      line_units = word_units;
      line_open = true;
    }
    // Closes the piece's last line; without it the final words of every piece would be lost.
    if (line_open) wrapped.lines.push_back(line);
  }
  return wrapped;
}

std::shared_ptr<const WrappedText> AnswerWraps::of(const QString& answer) {
  // A hit returns the wrap already made, with no encoding or measuring.
  if (const auto known = wrapped_.constFind(answer); known != wrapped_.constEnd()) return *known;
  // At kMaxAnswers the whole cache is dropped, not one entry, so it stays bounded; wraps already
  // handed out stay alive through shared ownership.
  if (wrapped_.size() >= kMaxAnswers) wrapped_.clear();
  // The key is the answer as given, before upper_text, so different spellings are separate
  // entries.
  auto wrapped = std::make_shared<const WrappedText>(wrap_square_text(upper_text(answer)));
  wrapped_.insert(answer, wrapped);
  return wrapped;
}

SquareLayout layout_square(const QString& answer, int index) {
  return place_square(wrap_square_text(upper_text(answer)), index);
}

SquareLayout place_square(const WrappedText& wrapped, int index) {
  // index / GRID_SIZE gives the row and the remainder the column, so squares fill row by row; were
  // GRID_SIZE 5, index 7 would be row 1, column 2.
  const Rect cell = cell_rect(index / GRID_SIZE, index % GRID_SIZE);
  SquareLayout layout;
  layout.encoding = wrapped.encoding;
  const double centre_x = cell.x + cell.w / 2.0;
  const auto n = static_cast<double>(wrapped.lines.size());
  // The first baseline rises 6 above the cell's middle per extra line, and each next one drops by
  // LINE_STEP: one line sits at the middle, three start 12 above it.
  double baseline = cell.y + cell.h / 2.0 + (n - 1.0) * 6.0;
  layout.lines.reserve(wrapped.lines.size());
  for (const QByteArray& line : wrapped.lines) {
    // Each line carries its width at SQUARE_SIZE with centre_x, so it can be centred without
    // measuring again.
    layout.lines.push_back(
        {line, text_width(FontFace::HelveticaBold, wrapped.encoding, line, SQUARE_SIZE), centre_x, baseline});
    baseline -= LINE_STEP;
  }
  return layout;
}

}  // namespace trivora::cards
