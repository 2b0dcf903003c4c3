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
  bool wins = false;
};

// Judges a card as it is stored. A card entry of any length other than 25
// can only come from a hand-edited registry file: its squares are still
// judged one by one for the overlay, but it is never declared a winner,
// because nobody holds a printed card that matches it.
CardVerdict judge_card(const QStringList& squares, const HitContext& context, const QString& game_mode);

// The squares the overlay shows: exactly 25, the extra ones of an
// over-long entry left out and the missing ones of a short entry blank.
QStringList overlay_squares(const QStringList& squares);

}  // namespace trivora
