/*
 * Tests the show's pure clock rules by calling them directly: how a countdown in seconds prints as
 * minutes, seconds and a tenth, how stepping down one tenth at a time lands on exact values, which
 * steps tick, when a step reports running out, and what a phase running out leads to. The tick and
 * run-out tests chain step_clock, feeding each step's countdown into the next call, so they check
 * sequences and not single values.
 */
#include <gtest/gtest.h>

#include <QList>

#include "show/clock_rules.h"
#include "show/show_texts.h"

namespace trivora {
namespace {

// Minutes are not capped at 59: 6000 s prints "100:00.0". Negative input, including -0.0, prints
// as zero.
TEST(CountdownFormat, MinutesSecondsAndTenth) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {15.9, "00:15.9"},    {99.9, "01:39.9"}, {0.0, "00:00.0"},  {7.9, "00:07.9"},
      {0.1, "00:00.1"},     {59.9, "00:59.9"}, {60.0, "01:00.0"}, {3599.9, "59:59.9"},
      {6000.0, "100:00.0"}, {-0.0, "00:00.0"}, {-3.0, "00:00.0"}, {5.0, "00:05.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_countdown(c.seconds), c.text) << c.seconds;
}

// Stepping by subtraction alone would leave 8.0 - 80 * 0.1 a hair off zero and
// print stuttering tenths; every value a step produces must read exactly.
TEST(CountdownStep, EveryStepLandsOnATenthAndReadsCleanly) {
  for (const int start : {1, 8, 16, 100, 3600}) {
    double value = start;
    // tenths is the expected value in whole tenths, so from 8 the loop checks 7.9 down to 0.0
    // against exact quotients.
    for (int tenths = start * 10 - 1; tenths >= 0; --tenths) {
      value = count_down_step(value);
      ASSERT_EQ(value, tenths / 10.0) << "from " << start;
      // Built from integers only: 795 tenths gives 795/600 = 1, 795/10 % 60 = 19 and 795 % 10 = 5,
      // which reads "01:19.5".
      const auto expected = QStringLiteral("%1:%2.%3")
                                .arg(tenths / 600, 2, 10, QLatin1Char('0'))
                                .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                                .arg(tenths % 10);
      ASSERT_EQ(format_countdown(value), expected);
    }
  }
}

// Steps from duration until the countdown reaches zero and collects the countdowns of the steps
// that tick.
QList<double> ticks_over(int duration, const QString& state) {
  QList<double> ticks;
  double value = duration;
  while (value > 0.0) {
    const ClockStep step = step_clock(value, state);
    if (step.tick) ticks << step.countdown;
    value = step.countdown;
  }
  return ticks;
}

TEST(TickRule, WholeSecondsFromFiveDownOnlyInTheSecondClue) {
  const QList<double> six = {5, 4, 3, 2, 1, 0};
  EXPECT_EQ(ticks_over(8, STATE_CLUE2), six);
  EXPECT_EQ(ticks_over(6, STATE_CLUE2), six);
  // A start value is never a step's result, so from 5 the first tick is 4.
  EXPECT_EQ(ticks_over(5, STATE_CLUE2), (QList<double>{4, 3, 2, 1, 0}));
  EXPECT_EQ(ticks_over(3, STATE_CLUE2), (QList<double>{2, 1, 0}));
  EXPECT_EQ(ticks_over(1, STATE_CLUE2), (QList<double>{0}));
  for (const auto& state : {STATE_IDLE, STATE_QUESTION, STATE_CLUE1, STATE_REVEAL, STATE_BETWEEN, STATE_BREAK})
    EXPECT_TRUE(ticks_over(8, state).isEmpty()) << state.toStdString();
}

TEST(ClockStep, RunsOutExactlyOnTheLastStep) {
  // From 0.2 the first step shows 0.1 without running out, and the second lands on exactly 0.0 and
  // runs out.
  ClockStep step = step_clock(0.2, STATE_QUESTION);
  EXPECT_FALSE(step.ran_out);
  EXPECT_EQ(step.display, "00:00.1");
  step = step_clock(step.countdown, STATE_QUESTION);
  EXPECT_TRUE(step.ran_out);
  EXPECT_EQ(step.countdown, 0.0);
  EXPECT_EQ(step.display, "00:00.0");
}

TEST(AdvanceTable, WhatAPhaseRunningOutLeadsTo) {
  const Advance rest{};
  const auto to = [](const QString& state) { return Advance{AdvanceKind::SetState, state}; };
  const Advance next{AdvanceKind::NextQuestion, {}};
  const struct {
    QString state;
    // With auto_advance off every case rests. With it on, only the reveal depends on auto_run, and
    // the gap moves to the next question either way.
    bool auto_advance, auto_run;
    Advance expected;
  } cases[] = {
      {STATE_QUESTION, true, false, to(STATE_CLUE1)},
      {STATE_CLUE1, true, false, to(STATE_CLUE2)},
      {STATE_CLUE2, true, false, to(STATE_REVEAL)},
      {STATE_REVEAL, true, false, rest},
      {STATE_REVEAL, true, true, to(STATE_BETWEEN)},
      {STATE_BETWEEN, true, false, next},
      {STATE_BETWEEN, true, true, next},
      {STATE_IDLE, true, true, rest},
      {STATE_BREAK, true, true, rest},
      {STATE_QUESTION, false, true, rest},
      {STATE_REVEAL, false, true, rest},
      {STATE_BETWEEN, false, true, rest},
  };
  for (const auto& c : cases)
    EXPECT_EQ(advance_after_zero(c.state, c.auto_advance, c.auto_run), c.expected)
        << c.state.toStdString() << " " << c.auto_advance << c.auto_run;
}

}  // namespace
}  // namespace trivora
