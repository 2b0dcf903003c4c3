#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

#include "show/hit_rule.h"

namespace trivora {

inline constexpr int CARD_SQUARES = 25;

// Five square numbers (5 x row + column) that make one line.
using CardLine = std::array<int, 5>;

// The five rows, the five columns, then the diagonal from the top left and
// the one from the top right.
const std::array<CardLine, 12>& card_lines();

// Lines whose five squares are all hits. A square beyond the end of `hits`
// counts as no hit, so a short list never reads out of range.
int complete_line_count(const QList<bool>& hits);

// The win rule of a GameMode over one flag per square. Crossing lines count
// separately; blackout needs every one of the 25 squares. A list that is
// not exactly 25 squares long, or a mode the show does not know, never wins.
bool wins_under(const QList<bool>& hits, const QString& game_mode);

struct CardVerdict {
  QList<bool> hits;  // one per square the card holds
  int complete_lines = 0;
  // Most hits in one line that is not complete yet (0 when every line is).
  int best_open_line = 0;
  bool wins = false;
};

// Lines whose squares are all hits, and the most hits in any other line.
struct LineProgress {
  int complete = 0;
  int best_open = 0;
};
LineProgress line_progress(const QList<bool>& hits);

// Judges a card as it is stored. A card entry of any length other than 25
// can only come from a hand-edited registry file: its squares are still
// judged one by one for the overlay, but it is never declared a winner,
// because nobody holds a printed card that matches it.
CardVerdict judge_card(const QStringList& squares, const HitContext& context, const QString& game_mode);

// What the verification center tells the host about a judged card, in
// words: the headline ("BINGO! " and the pattern, or "NOT YET") and how far
// the card is under that pattern ("Card 7: 4 of 5 in its best line").
struct VerdictText {
  QString headline;
  QString progress;
  bool wins = false;
};
VerdictText verdict_text(const QString& card_id, const CardVerdict& verdict, const QString& game_mode);

// Whether a text is a card number in the form print runs give them: digits
// only, no leading zero, at most nine of them.
bool is_plain_card_number(const QString& text);

// The squares the overlay shows: exactly 25, the extra ones of an
// over-long entry left out and the missing ones of a short entry blank.
QStringList overlay_squares(const QStringList& squares);

}  // namespace trivora
