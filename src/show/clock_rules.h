#pragma once

#include <QString>

namespace trivora {

// The countdown only ever holds numbers with one decimal; bringing each
// step's result back to the nearest tenth keeps 0.1-sized subtractions from
// drifting (8.0 - 0.1 * 80 is not 0 in binary floating point).
double snap_to_tenth(double seconds);

// One production-clock step: 0.1 s off, snapped.
double count_down_step(double seconds);

// The countdown tick falls on whole seconds from 5 down to 0, and only while
// the second clue counts down.
bool is_tick(double seconds, const QString& game_state);

// "{mm}:{ss}.{tenth}": minutes at least two digits, seconds two, one tenth.
// A negative value never reaches the display (the clock stops at zero), so it
// reads as zero rather than as a garbled time.
QString format_countdown(double seconds);

// What the clock does when a phase has just run out.
enum class AdvanceKind { Rest, SetState, NextQuestion };
struct Advance {
  AdvanceKind kind = AdvanceKind::Rest;
  QString state;  // for SetState
  bool operator==(const Advance&) const = default;
};
Advance advance_after_zero(const QString& game_state, bool auto_advance, bool auto_run);

// Everything one counting step decides, before it touches the application.
struct ClockStep {
  double countdown = 0.0;  // the new value; exactly 0 once it ran out
  bool tick = false;
  QString display;
  bool ran_out = false;
};
// Steps a countdown that is above zero.
ClockStep step_clock(double seconds, const QString& game_state);

}  // namespace trivora
