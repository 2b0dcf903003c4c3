/*
 * Checks the texts the prompter shows: each phase's text for a QuestionRecord of question, answer
 * and two clues, built by adding the next labelled piece after a blank line. It also checks the
 * gap countdown, active pack and history log lines.
 */
#include <gtest/gtest.h>

#include "show/prompter_texts.h"
#include "show/show_texts.h"

namespace trivora {
namespace {

// Each symbol is one code point, which the test below relies on when it looks for variation
// selectors.
const QString BULB = QString::fromUcs4(U"\U0001F4A1");
const QString ALARM = QString::fromUcs4(U"\u23F0");
const QString TARGET = QString::fromUcs4(U"\U0001F3AF");

TEST(PrompterText, EachPhaseShowsItsPieces) {
  const QuestionRecord q{"Capital of France?", "  paris ", "City of light", ""};
  const QString question = "QUESTION: Capital of France?";
  const QString clue1 = BULB + " CLUE 1: City of light";
  const QString clue2 = ALARM + " CLUE 2: ";            // an empty clue keeps its label
  const QString answer = TARGET + " ANSWER:   PARIS ";  // upper-cased, not trimmed
  EXPECT_EQ(phase_prompter_text(STATE_QUESTION, q), question);
  EXPECT_EQ(phase_prompter_text(STATE_CLUE1, q), question + "\n\n" + clue1);
  EXPECT_EQ(phase_prompter_text(STATE_CLUE2, q), question + "\n\n" + clue1 + "\n\n" + clue2);
  EXPECT_EQ(phase_prompter_text(STATE_REVEAL, q), question + "\n\n" + clue1 + "\n\n" + clue2 + "\n\n" + answer);
}

TEST(PrompterText, SymbolsAreSingleCodePointsWithoutVariationSelector) {
  const QString text = phase_prompter_text(STATE_REVEAL, {"q", "a", "1", "2"});
  const auto points = text.toUcs4();
  EXPECT_TRUE(points.contains(0x1F4A1));
  EXPECT_TRUE(points.contains(0x23F0));
  EXPECT_TRUE(points.contains(0x1F3AF));
  // U+FE0F and U+FE0E select emoji or text presentation; neither may follow the symbols.
  EXPECT_FALSE(points.contains(0xFE0F));
  EXPECT_FALSE(points.contains(0xFE0E));
}

TEST(PrompterText, AnswerUsesFullCaseMapping) {
  // A sharp s becomes two letters under full upper-casing, so the answer grows by one character.
  EXPECT_TRUE(phase_prompter_text(STATE_REVEAL, {"q", "straße", "", ""}).endsWith("ANSWER: STRASSE"));
}

TEST(PrompterText, OtherTexts) {
  EXPECT_EQ(gap_prompter_text(3.0), "NEXT ZORP IN 3...");
  EXPECT_EQ(gap_prompter_text(0.0), "NEXT ZORP IN 0...");
  // The number is written whole with its sign kept.
  EXPECT_EQ(gap_prompter_text(-2.0), "NEXT ZORP IN -2...");
  EXPECT_EQ(active_pack_text("Trivia Night.xlsx"), "ACTIVE: Trivia Night.xlsx");
  EXPECT_EQ(log_line(1, "PARIS"), "#1: PARIS");
  // Percent sequences in the answer come out literally, not filled in as placeholders.
  EXPECT_EQ(log_line(12, "100%1 %2"), "#12: 100%1 %2");
  // The gap has no phase text.
  EXPECT_TRUE(phase_prompter_text(STATE_BETWEEN, {"q", "a", "", ""}).isEmpty());
}

}  // namespace
}  // namespace trivora
