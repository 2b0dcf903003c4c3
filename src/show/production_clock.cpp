#include <QLabel>
#include <QTimer>

#include "app/trivora_app.h"
#include "base/logging.h"
#include "show/clock_rules.h"
#include "show/show_texts.h"

namespace trivora {

void TrivoraApp::timer_heartbeat() {
  // The clock must outlive anything a step runs into: a failed state change
  // ends that step quietly, and the next one is armed all the same.
  try {
    heartbeat_step();
  } catch (...) {
    qCWarning(log_show) << "A clock step failed:" << current_exception_text().c_str();
  }
  // Hides the break clock once the show has left the intermission.
  show_break_clock();
  // Whatever follows the show hears of the step once; the phones hear only
  // of what it changed beyond the countdown, which they count down themselves.
  show_feed.tell(ShowFeed::Clock);
  // The single-shot timer is re-armed, not added to: only one chain exists,
  // and each step comes 100 ms after the previous one's work.
  heartbeat_timer->start();
}

void TrivoraApp::heartbeat_step() {
  if (is_paused) return;
  if (!(current_countdown > 0.0)) return;

  const ClockStep step = step_clock(current_countdown, game_state);
  current_countdown = step.countdown;
  if (step.tick) play_sfx(CUE_TICK);
  if (lbl_countdown_main) lbl_countdown_main->setText(step.display);
  if (!step.ran_out) return;

  const Advance advance = advance_after_zero(game_state, auto_advance.get(), auto_run_active.get());
  switch (advance.kind) {
    case AdvanceKind::SetState: set_game_state(advance.state); break;
    case AdvanceKind::NextQuestion: next_question(); break;
    case AdvanceKind::Rest: break;
  }
}

}  // namespace trivora
