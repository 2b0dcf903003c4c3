#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "cards/pdf_text.h"

namespace trivora::cards {

// One US Letter page, in points, origin at the bottom-left corner.
inline constexpr double PAGE_W = 612.0;
inline constexpr double PAGE_H = 792.0;

inline constexpr double HEADER_X = 50.0;
inline constexpr double HEADER_Y = PAGE_H - 140.0;
inline constexpr double HEADER_W = PAGE_W - 100.0;
inline constexpr double HEADER_H = 90.0;

inline constexpr double TITLE_SIZE = 32.0;
inline constexpr double TITLE_BASELINE = PAGE_H - 100.0;
inline constexpr double CARD_LINE_SIZE = 11.0;
inline constexpr double CARD_LINE_BASELINE = PAGE_H - 125.0;
inline constexpr double CENTRE_X = PAGE_W / 2.0;

inline constexpr int GRID_SIZE = 5;
inline constexpr double CELL_W = (PAGE_W - 100.0) / 5.0;
inline constexpr double CELL_H = (PAGE_H - 220.0) / 5.0;
inline constexpr double SQUARE_SIZE = 10.0;
inline constexpr double LINE_STEP = 12.0;
// Wider than this, a line of a square is broken before its next word.
inline constexpr double WRAP_LIMIT = CELL_W - 5.0;

inline const QString CARD_TITLE = QStringLiteral("TRIVORA BINGO");

enum class FontFace { Helvetica, HelveticaBold };

// Width of encoded text in thousandths of the font size: the standard Adobe
// metrics of the base-14 fonts, without kerning.
int text_width_units(FontFace face, FontEncoding encoding, const QByteArray& bytes);
double text_width(FontFace face, FontEncoding encoding, const QByteArray& bytes, double size);

struct Rect {
  double x, y, w, h;
};

// Cell of row r (0 at the top) and column c (0 at the left).
Rect cell_rect(int row, int column);

// "Card #{number} | Pack: {pack}"
QString card_line_text(long long number, const QString& pack);

// Greedy wrap of a square's (already upper-cased) text in Helvetica-Bold 10:
// pieces at line feeds, words at runs of white space, a word joins the
// current line while line + space + word stays within WRAP_LIMIT. The lines
// come back encoded for the font.
struct WrappedText {
  FontEncoding encoding = FontEncoding::WinAnsi;
  std::vector<QByteArray> lines;
};
WrappedText wrap_square_text(const QString& upper);

// The wrapped lines of each answer met in one print run. A run draws the
// same few hundred answers thousands of times, and wrapping (upper-casing,
// splitting, encoding, measuring) is a pure function of the answer; what is
// kept is dropped when it grows past what one pack needs. Each caller holds
// its own share of the lines, so dropping them never pulls them away.
class AnswerWraps {
 public:
  std::shared_ptr<const WrappedText> of(const QString& answer);

 private:
  static constexpr qsizetype kMaxAnswers = 4096;
  QHash<QString, std::shared_ptr<const WrappedText>> wrapped_;
};

// A line placed on the page: its text, measured width, centre and baseline.
struct PlacedLine {
  QByteArray bytes;
  double width;
  double centre_x;
  double baseline;
};

struct SquareLayout {
  FontEncoding encoding = FontEncoding::WinAnsi;
  std::vector<PlacedLine> lines;
};

// Everything drawn for answer k (0..24) of a card: upper-cased, wrapped and
// placed with the lines spread evenly around the cell's middle.
SquareLayout layout_square(const QString& answer, int index);
// The same for an answer already wrapped (wrap_square_text of its upper case).
SquareLayout place_square(const WrappedText& wrapped, int index);

}  // namespace trivora::cards
