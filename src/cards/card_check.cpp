/*
 * Judges bingo cards against the show's hit rule and words the result for the verification center.
 * judge_card takes one hit flag per square from hit_squares, counts complete and best open lines
 * over the twelve fixed lines, and applies the mode's win rule. verdict_text then turns that
 * verdict into a headline and a progress line.
 */
#include "cards/card_check.h"

#include <algorithm>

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

// A line adds to complete or to best_open, never both: with hits on squares 0 to 4 only, the top
// row makes complete 1, and the first column and both diagonals hold one hit each, so best_open is
// 1.
LineProgress line_progress(const QList<bool>& hits) {
  const auto hit = [&hits](int square) { return square < hits.size() && hits.at(square); };
  LineProgress progress;
  for (const auto& line : card_lines()) {
    int count = 0;
    for (const int square : line) count += hit(square) ? 1 : 0;
    if (count == static_cast<int>(line.size()))
      ++progress.complete;
    else
      progress.best_open = std::max(progress.best_open, count);
  }
  return progress;
}

int complete_line_count(const QList<bool>& hits) { return line_progress(hits).complete; }

bool wins_under(const QList<bool>& hits, const QString& game_mode) {
  // Any other length fails before a line is counted, even when it holds complete lines.
  if (hits.size() != CARD_SQUARES) return false;
  if (game_mode == MODE_SINGLE) return complete_line_count(hits) >= 1;
  if (game_mode == MODE_DOUBLE) return complete_line_count(hits) >= 2;
  // Blackout needs no line count: a single false flag among the 25 means no win.
  if (game_mode == MODE_BLACKOUT) return !hits.contains(false);
  return false;
}

CardVerdict judge_card(const QStringList& squares, const HitContext& context, const QString& game_mode) {
  CardVerdict verdict;
  verdict.hits = hit_squares(squares, context);
  const LineProgress lines = line_progress(verdict.hits);
  verdict.complete_lines = lines.complete;
  verdict.best_open_line = lines.best_open;
  verdict.wins = wins_under(verdict.hits, game_mode);
  return verdict;
}

namespace {

QString lines_complete(int count) {
  return count == 1 ? QStringLiteral("1 line complete") : QStringLiteral("%1 lines complete").arg(count);
}

// How far a card that has not won is under the pattern.
QString open_progress(const CardVerdict& verdict, const QString& game_mode) {
  const int line_size = static_cast<int>(card_lines().front().size());
  if (game_mode == MODE_SINGLE)
    return QStringLiteral("%1 of %2 in its best line").arg(verdict.best_open_line).arg(line_size);
  if (game_mode == MODE_DOUBLE)
    return QStringLiteral("%1 of 2 lines, %2 line %3 of %4")
        .arg(verdict.complete_lines)
        .arg(verdict.complete_lines == 0 ? QStringLiteral("best") : QStringLiteral("next best"))
        .arg(verdict.best_open_line)
        .arg(line_size);
  // Blackout, and any mode not matched above, counts hit squares out of 25.
  return QStringLiteral("%1 of %2 squares").arg(verdict.hits.count(true)).arg(CARD_SQUARES);
}

}  // namespace

VerdictText verdict_text(const QString& card_id, const CardVerdict& verdict, const QString& game_mode) {
  VerdictText text;
  text.wins = verdict.wins;
  const QString card = QStringLiteral("Card %1: ").arg(card_id);
  // The length branch is chosen first, so an odd-length card reads NOT YET with the reason, not a
  // line count.
  if (verdict.hits.size() != CARD_SQUARES) {
    text.headline = QStringLiteral("NOT YET");
    text.progress = card + QStringLiteral("stored with %1 squares, not %2").arg(verdict.hits.size()).arg(CARD_SQUARES);
  } else if (verdict.wins) {
    text.headline = QStringLiteral("BINGO! ") + game_mode;
    text.progress = card + (game_mode == MODE_BLACKOUT ? QStringLiteral("all %1 squares").arg(CARD_SQUARES)
                                                       : lines_complete(verdict.complete_lines));
  } else {
    text.headline = QStringLiteral("NOT YET");
    text.progress = card + open_progress(verdict, game_mode);
  }
  return text;
}

QStringList overlay_squares(const QStringList& squares) {
  QStringList shown = squares.mid(0, CARD_SQUARES);
  while (shown.size() < CARD_SQUARES) shown.append(QString());
  return shown;
}

bool is_plain_card_number(const QString& text) {
  // Empty text, more than nine characters or a leading zero are refused before any digit is looked
  // at.
  if (text.isEmpty() || text.size() > 9 || text.front() == QLatin1Char('0')) return false;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

}  // namespace trivora
