/*
 * Pure rules for the show's countdown: step_clock takes one 0.1 s step, snaps it, decides the tick
 * and the display text, and flags a run-out, after which advance_after_zero picks what comes next.
 */
#include "show/clock_rules.h"

#include <cmath>

#include "show/show_texts.h"

namespace trivora {

double snap_to_tenth(double seconds) { return std::round(seconds * 10.0) / 10.0; }

double count_down_step(double seconds) { return snap_to_tenth(seconds - 0.1); }

bool is_tick(double seconds, const QString& game_state) {
  // The exact fmod test relies on snapped values: a step from 5.1 gives exactly 5.0.
  return seconds <= 5.0 && std::fmod(seconds, 1.0) == 0.0 && game_state == STATE_CLUE2;
}

QString format_countdown(double seconds) {
  if (!(seconds > 0.0)) seconds = 0.0;
  const double whole = std::floor(seconds);
  auto tenth = static_cast<long long>(std::llround((seconds - whole) * 10.0));
  auto total_seconds = static_cast<long long>(whole);
  // Example: 59.96 rounds to a tenth of 10, so it reads 01:00.0.
  if (tenth == 10) {  // only for values that are not on a tenth
    tenth = 0;
    ++total_seconds;
  }
  const long long minutes = total_seconds / 60;
  const long long secs = total_seconds % 60;
  return QStringLiteral("%1:%2.%3").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0')).arg(tenth);
}

Advance advance_after_zero(const QString& game_state, bool auto_advance, bool auto_run) {
  if (!auto_advance) return {};
  if (game_state == STATE_QUESTION) return {AdvanceKind::SetState, STATE_CLUE1};
  if (game_state == STATE_CLUE1) return {AdvanceKind::SetState, STATE_CLUE2};
  if (game_state == STATE_CLUE2) return {AdvanceKind::SetState, STATE_REVEAL};
  // A reveal moves on only while auto-run is on; otherwise the clock rests at zero.
  if (game_state == STATE_REVEAL) return auto_run ? Advance{AdvanceKind::SetState, STATE_BETWEEN} : Advance{};
  if (game_state == STATE_BETWEEN) return {AdvanceKind::NextQuestion, {}};
  return {};
}

ClockStep step_clock(double seconds, const QString& game_state) {
  ClockStep step;
  step.countdown = count_down_step(seconds);
  step.tick = is_tick(step.countdown, game_state);
  step.display = format_countdown(step.countdown);
  // A step from 0.1 lands on 0 and counts as run out; anything below zero is held at exactly 0.
  if (step.countdown <= 0.0) {
    step.countdown = 0.0;
    step.ran_out = true;
  }
  return step;
}

}  // namespace trivora
