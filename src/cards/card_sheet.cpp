/*
 * Draws one bingo card on the PdfDocument's current page: a white, black-bordered header with the
 * title and the card's number and pack, then a 5 by 5 grid of wrapped, centred answers. The caller
 * ends the page afterwards.
 */
#include "app/trivora_app.h"
#include "cards/card_layout.h"
#include "cards/pdf_document.h"

namespace trivora {

void TrivoraApp::draw_card(PdfDocument& c, long long num, const QStringList& layout, cards::AnswerWraps* wraps) {
  using cards::FontFace;

  c.set_stroke_rgb(0, 0, 0);
  c.set_line_width(1);
  c.set_fill_rgb(1, 1, 1);
  c.fill_stroke_rect(cards::HEADER_X, cards::HEADER_Y, cards::HEADER_W, cards::HEADER_H);
  c.set_fill_rgb(0, 0, 0);  // the text colour from here on

  c.draw_centred_text(FontFace::HelveticaBold, cards::TITLE_SIZE, cards::CENTRE_X, cards::TITLE_BASELINE,
                      cards::CARD_TITLE);
  c.draw_centred_text(FontFace::Helvetica, cards::CARD_LINE_SIZE, cards::CENTRE_X, cards::CARD_LINE_BASELINE,
                      cards::card_line_text(num, current_quiz_name));

  for (int k = 0; k < cards::GRID_SIZE * cards::GRID_SIZE; ++k) {
    // Squares run row by row: k = 7 gives row 1, column 2.
    const cards::Rect cell = cards::cell_rect(k / cards::GRID_SIZE, k % cards::GRID_SIZE);
    c.stroke_rect(cell.x, cell.y, cell.w, cell.h);
    // A layout shorter than 25 answers leaves the remaining squares with an empty string.
    const QString answer = layout.value(k);
    const cards::SquareLayout square =
        wraps ? cards::place_square(*wraps->of(answer), k) : cards::layout_square(answer, k);
    std::vector<PdfDocument::CentredLine> lines;
    lines.reserve(square.lines.size());
    // The lines point into square's bytes, which live until the draw below returns.
    for (const cards::PlacedLine& line : square.lines) lines.push_back({line.centre_x, line.baseline, &line.bytes});
    c.draw_centred_lines(FontFace::HelveticaBold, square.encoding, cards::SQUARE_SIZE, lines);
  }

  // Recorded only now that every square is drawn: a card whose drawing
  // failed is never verifiable.
  card_database[current_quiz_name].insert(QString::number(num), layout);
}

}  // namespace trivora
