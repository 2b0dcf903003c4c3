#include "cards/card_check.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "show/show_texts.h"

namespace trivora {
namespace {

QList<bool> hits_on(std::initializer_list<int> squares, int size = CARD_SQUARES) {
  QList<bool> hits(size, false);
  for (const int square : squares) hits[square] = true;
  return hits;
}

QList<bool> all_but(int missing) {
  QList<bool> hits(CARD_SQUARES, true);
  hits[missing] = false;
  return hits;
}

TEST(CardLines, RowsThenColumnsThenBothDiagonals) {
  const auto& lines = card_lines();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[i], (CardLine{5 * i, 5 * i + 1, 5 * i + 2, 5 * i + 3, 5 * i + 4})) << "row " << i;
    EXPECT_EQ(lines[5 + i], (CardLine{i, i + 5, i + 10, i + 15, i + 20})) << "column " << i;
  }
  EXPECT_EQ(lines[10], (CardLine{0, 6, 12, 18, 24}));
  EXPECT_EQ(lines[11], (CardLine{4, 8, 12, 16, 20}));
}

struct WinCase {
  const char* name;
  QList<bool> hits;
  int lines;
  bool single, dbl, blackout;
};

TEST(CardCheck, LineCountAndWinRulePerMode) {
  const QList<WinCase> cases = {
      {"nothing", hits_on({}), 0, false, false, false},
      {"four of row 1 and the centre", hits_on({0, 1, 2, 3, 12}), 0, false, false, false},
      {"row 1 and one more", hits_on({0, 1, 2, 3, 4, 11}), 1, true, false, false},
      {"column 5", hits_on({4, 9, 14, 19, 24}), 1, true, false, false},
      {"diagonal from the top right", hits_on({4, 8, 12, 16, 20}), 1, true, false, false},
      {"row 1 crossing column 1", hits_on({0, 1, 2, 3, 4, 5, 10, 15, 20}), 2, true, true, false},
      {"the two diagonals crossing", hits_on({0, 6, 12, 18, 24, 4, 8, 16, 20}), 2, true, true, false},
      {"every square but the centre", all_but(12), 8, true, true, false},
      {"every square but a corner", all_but(0), 9, true, true, false},
      {"every square but an edge", all_but(7), 10, true, true, false},
      {"every square", QList<bool>(CARD_SQUARES, true), 12, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete_line_count(c.hits), c.lines);
    EXPECT_EQ(wins_under(c.hits, MODE_SINGLE), c.single);
    EXPECT_EQ(wins_under(c.hits, MODE_DOUBLE), c.dbl);
    EXPECT_EQ(wins_under(c.hits, MODE_BLACKOUT), c.blackout);
  }
}

TEST(CardCheck, UnknownModeNeverWins) {
  const QList<bool> full(CARD_SQUARES, true);
  for (const char* mode : {"", "single bingo", "BLACKOUT", "TRIPLE BINGO"})
    EXPECT_FALSE(wins_under(full, QString::fromUtf8(mode))) << mode;
}

// A registry entry of the wrong length comes only from a hand-edited file:
// it never wins and never reads beyond its end.
TEST(CardCheck, CardOfTheWrongLengthIsJudgedSafelyAndNeverWins) {
  HitContext context{{QStringLiteral("A")}, std::nullopt};
  for (const int size : {0, 1, 5, 24, 26, 400}) {
    SCOPED_TRACE(size);
    const QStringList squares(size, QStringLiteral("a"));
    const CardVerdict verdict = judge_card(squares, context, MODE_SINGLE);
    EXPECT_EQ(verdict.hits.size(), size);
    EXPECT_FALSE(verdict.wins);
    EXPECT_FALSE(judge_card(squares, context, MODE_BLACKOUT).wins);
    EXPECT_EQ(overlay_squares(squares).size(), CARD_SQUARES);
  }
  EXPECT_EQ(complete_line_count(hits_on({0, 1, 2, 3, 4}, 5)), 1);
  EXPECT_EQ(complete_line_count(hits_on({0, 1, 2}, 3)), 0);

  QStringList long_card;
  for (int i = 0; i < 27; ++i) long_card << QString::number(i);
  const QStringList shown = overlay_squares(long_card);
  EXPECT_EQ(shown.first(), QStringLiteral("0"));
  EXPECT_EQ(shown.last(), QStringLiteral("24"));
  EXPECT_EQ(overlay_squares({QStringLiteral("x")}).mid(1), QStringList(24, QString()));
}

TEST(CardCheck, JudgesByTheHitRuleIncludingTheCurrentAnswer) {
  QStringList card;
  for (int i = 0; i < CARD_SQUARES; ++i) card << QStringLiteral("answer %1").arg(i);
  card[3] = QStringLiteral("  Mozart\t");
  HitContext context{{QStringLiteral("ANSWER 0"), QStringLiteral("ANSWER 1"), QStringLiteral("ANSWER 2")},
                     QStringLiteral("ANSWER 4")};
  EXPECT_FALSE(judge_card(card, context, MODE_SINGLE).wins);
  context.played_answers.insert(QStringLiteral("MOZART"));
  const CardVerdict verdict = judge_card(card, context, MODE_SINGLE);
  EXPECT_EQ(verdict.hits.count(true), 5);
  EXPECT_EQ(verdict.complete_lines, 1);
  EXPECT_TRUE(verdict.wins);
}

}  // namespace
}  // namespace trivora
