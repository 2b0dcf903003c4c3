/*
 * Tests bingo card judging on a 25-square card: the order of the twelve lines, line counts and the
 * win rule for each mode, cards of the wrong length, the rule for which answers hit, and the
 * verdict text shown to the host. hits_on and all_but build hit lists directly, so most checks
 * bypass answer matching. Two tests go through judge_card from the card's squares and a HitContext
 * to cover matching.
 */
#include "cards/card_check.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "show/show_texts.h"

namespace trivora {
namespace {

// Builds a hit list of the given size with the listed squares set. A size below CARD_SQUARES
// models a stored card of the wrong length, and every index must be below size.
QList<bool> hits_on(std::initializer_list<int> squares, int size = CARD_SQUARES) {
  QList<bool> hits(size, false);
  for (const int square : squares) hits[square] = true;
  return hits;
}

// Builds a full card with one square missing. The line count then drops by the number of lines
// through that square.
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

// In the all-but cases the count is 12 minus the lines through the missing square. The centre lies
// on 4 lines (row, column, two diagonals), giving 8. A corner lies on 3, giving 9. Edge square 7
// lies only on row 1 and column 2, giving 10. Blackout wins only with all 25 squares hit.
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

// The mode must match exactly: a lowercase name, another case or an unknown mode never wins, even
// on a full card.
TEST(CardCheck, UnknownModeNeverWins) {
  const QList<bool> full(CARD_SQUARES, true);
  for (const char* mode : {"", "single bingo", "BLACKOUT", "TRIPLE BINGO"})
    EXPECT_FALSE(wins_under(full, QString::fromUtf8(mode))) << mode;
}

// A registry entry of the wrong length comes only from a hand-edited file:
// it never wins and never reads beyond its end.
TEST(CardCheck, CardOfTheWrongLengthIsJudgedSafelyAndNeverWins) {
  // One played answer and no current answer, so matching squares play no part here.
  HitContext context{{QStringLiteral("A")}, std::nullopt};
  for (const int size : {0, 1, 5, 24, 26, 400}) {
    SCOPED_TRACE(size);
    const QStringList squares(size, QStringLiteral("a"));
    const CardVerdict verdict = judge_card(squares, context, MODE_SINGLE);
    EXPECT_EQ(verdict.hits.size(), size);
    EXPECT_FALSE(verdict.wins);
    EXPECT_FALSE(judge_card(squares, context, MODE_BLACKOUT).wins);
    // The overlay always has 25 squares: a short card is padded with empty strings and a long one
    // is cut.
    EXPECT_EQ(overlay_squares(squares).size(), CARD_SQUARES);
  }
  // Lines lying wholly inside a short list still count. With 5 squares, row 0 (squares 0 to 4) is
  // complete. With 3 squares no line fits.
  EXPECT_EQ(complete_line_count(hits_on({0, 1, 2, 3, 4}, 5)), 1);
  EXPECT_EQ(complete_line_count(hits_on({0, 1, 2}, 3)), 0);

  QStringList long_card;
  for (int i = 0; i < 27; ++i) long_card << QString::number(i);
  const QStringList shown = overlay_squares(long_card);
  EXPECT_EQ(shown.first(), QStringLiteral("0"));
  EXPECT_EQ(shown.last(), QStringLiteral("24"));
  EXPECT_EQ(overlay_squares({QStringLiteral("x")}).mid(1), QStringList(24, QString()));
}

// Matching ignores case and surrounding whitespace, so "  Mozart\t" hits once MOZART is played.
// The current answer counts as a hit as well. At first squares 0, 1, 2 and 4 hit, so row 0 has 4
// of 5 and no win. Playing MOZART fills square 3 and completes the row.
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

// The verdict the host reads in the verification center, from the same
// judgement as the win cue.
TEST(CardVerdictText, SaysWhetherTheCardWinsAndHowFarItIs) {
  const struct {
    const char* name;
    QList<bool> hits;
    // A reference is enough because the mode constants outlive the table.
    const QString& mode;
    const char* headline;
    const char* progress;
  } cases[] = {
      {"single, nothing yet", hits_on({}), MODE_SINGLE, "NOT YET", "Card 7: 0 of 5 in its best line"},
      {"single, four of a row", hits_on({0, 1, 2, 3, 12}), MODE_SINGLE, "NOT YET", "Card 7: 4 of 5 in its best line"},
      {"single, a diagonal", hits_on({4, 8, 12, 16, 20}), MODE_SINGLE, "BINGO! SINGLE BINGO",
       "Card 7: 1 line complete"},
      {"single, two crossing lines", hits_on({0, 1, 2, 3, 4, 5, 10, 15, 20}), MODE_SINGLE, "BINGO! SINGLE BINGO",
       "Card 7: 2 lines complete"},
      {"double, three of a column", hits_on({1, 6, 11}), MODE_DOUBLE, "NOT YET",
       "Card 7: 0 of 2 lines, best line 3 of 5"},
      {"double, one row and four of a column", hits_on({0, 1, 2, 3, 4, 9, 14, 19}), MODE_DOUBLE, "NOT YET",
       "Card 7: 1 of 2 lines, next best line 4 of 5"},
      {"double, the two diagonals", hits_on({0, 6, 12, 18, 24, 4, 8, 16, 20}), MODE_DOUBLE, "BINGO! DOUBLE BINGO",
       "Card 7: 2 lines complete"},
      {"blackout, all but a corner", all_but(0), MODE_BLACKOUT, "NOT YET", "Card 7: 24 of 25 squares"},
      {"blackout, one row", hits_on({0, 1, 2, 3, 4}), MODE_BLACKOUT, "NOT YET", "Card 7: 5 of 25 squares"},
      {"blackout, every square", QList<bool>(CARD_SQUARES, true), MODE_BLACKOUT, "BINGO! BLACKOUT BINGO",
       "Card 7: all 25 squares"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardVerdict verdict;
    verdict.hits = c.hits;
    // The verdict is assembled by hand from line_progress and wins_under, the same parts
    // judge_card fills, so each text can be checked for a chosen hit list.
    const LineProgress lines = line_progress(c.hits);
    verdict.complete_lines = lines.complete;
    verdict.best_open_line = lines.best_open;
    verdict.wins = wins_under(c.hits, c.mode);
    const VerdictText text = verdict_text(QStringLiteral("7"), verdict, c.mode);
    EXPECT_EQ(text.headline, QString::fromLatin1(c.headline));
    // Single mode reports the best line or the complete lines. Double mode reports complete lines
    // out of 2 and the best open line. Blackout reports squares out of 25.
    EXPECT_EQ(text.progress, QString::fromLatin1(c.progress));
    EXPECT_EQ(text.wins, verdict.wins);
  }
}

TEST(CardVerdictText, FollowsTheJudgementOfAStoredCard) {
  QStringList card;
  for (int i = 0; i < CARD_SQUARES; ++i) card << QStringLiteral("Answer %1").arg(i);
  // Squares 0, 6, 12 and 18 are played and 24 is the current answer, so the top-left diagonal is
  // complete only with the current answer.
  HitContext context{{QStringLiteral("ANSWER 0"), QStringLiteral("ANSWER 6"), QStringLiteral("ANSWER 12"),
                      QStringLiteral("ANSWER 18")},
                     QStringLiteral("ANSWER 24")};
  const CardVerdict won = judge_card(card, context, MODE_SINGLE);
  EXPECT_EQ(won.best_open_line, 1);  // every other line crosses the diagonal once
  EXPECT_EQ(verdict_text(QStringLiteral("12"), won, MODE_SINGLE).headline, QStringLiteral("BINGO! SINGLE BINGO"));
  // Without the current answer the diagonal drops to 4 of 5, which becomes the best line.
  context.current_answer.reset();
  const CardVerdict open = judge_card(card, context, MODE_SINGLE);
  EXPECT_EQ(verdict_text(QStringLiteral("12"), open, MODE_SINGLE).progress,
            QStringLiteral("Card 12: 4 of 5 in its best line"));

  // A hand-edited entry of another length is never a winner, and says why.
  const CardVerdict short_card = judge_card(card.mid(0, 5), context, MODE_SINGLE);
  // A card of another length is never a winner, and its progress line gives the stored square
  // count instead of the lines.
  const VerdictText text = verdict_text(QStringLiteral("5"), short_card, MODE_SINGLE);
  EXPECT_EQ(text.headline, QStringLiteral("NOT YET"));
  EXPECT_EQ(text.progress, QStringLiteral("Card 5: stored with 5 squares, not 25"));
  EXPECT_FALSE(text.wins);
}

// best_open is the most hits in any line that is not complete. A full row leaves one hit in each
// column, giving 1. all_but(12) leaves 4 on each line through the centre. A full card has no open
// line, giving 0. The 3-square list hits 3 squares of row 0.
TEST(CardCheck, LineProgressCountsTheBestOpenLine) {
  EXPECT_EQ(line_progress(hits_on({})).best_open, 0);
  EXPECT_EQ(line_progress(hits_on({0, 1, 2, 3, 4})).complete, 1);
  EXPECT_EQ(line_progress(hits_on({0, 1, 2, 3, 4})).best_open, 1);
  EXPECT_EQ(line_progress(all_but(12)).best_open, 4);
  EXPECT_EQ(line_progress(QList<bool>(CARD_SQUARES, true)).best_open, 0);
  EXPECT_EQ(line_progress(hits_on({0, 1, 2}, 3)).best_open, 3);
}

}  // namespace
}  // namespace trivora
