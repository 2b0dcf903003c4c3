#include "cards/card_check.h"

#include "show/show_texts.h"

namespace trivora {

const std::array<CardLine, 12>& card_lines() {
  static const std::array<CardLine, 12> lines = {{
      {0, 1, 2, 3, 4},
      {5, 6, 7, 8, 9},
      {10, 11, 12, 13, 14},
      {15, 16, 17, 18, 19},
      {20, 21, 22, 23, 24},
      {0, 5, 10, 15, 20},
      {1, 6, 11, 16, 21},
      {2, 7, 12, 17, 22},
      {3, 8, 13, 18, 23},
      {4, 9, 14, 19, 24},
      {0, 6, 12, 18, 24},
      {4, 8, 12, 16, 20},
  }};
  return lines;
}

int complete_line_count(const QList<bool>& hits) {
  const auto hit = [&hits](int square) { return square < hits.size() && hits.at(square); };
  int complete = 0;
  for (const auto& line : card_lines()) {
    bool all = true;
    for (const int square : line) all = all && hit(square);
    if (all) ++complete;
  }
  return complete;
}

bool wins_under(const QList<bool>& hits, const QString& game_mode) {
  if (hits.size() != CARD_SQUARES) return false;
  if (game_mode == MODE_SINGLE) return complete_line_count(hits) >= 1;
  if (game_mode == MODE_DOUBLE) return complete_line_count(hits) >= 2;
  if (game_mode == MODE_BLACKOUT) return !hits.contains(false);
  return false;
}

CardVerdict judge_card(const QStringList& squares, const HitContext& context, const QString& game_mode) {
  CardVerdict verdict;
  verdict.hits = hit_squares(squares, context);
  verdict.complete_lines = complete_line_count(verdict.hits);
  verdict.wins = wins_under(verdict.hits, game_mode);
  return verdict;
}

QStringList overlay_squares(const QStringList& squares) {
  QStringList shown = squares.mid(0, CARD_SQUARES);
  while (shown.size() < CARD_SQUARES) shown.append(QString());
  return shown;
}

}  // namespace trivora
