#include "app/folders.h"
#include "app/trivora_app.h"
#include "show/phase_split.h"
#include "show/settings_file.h"

namespace trivora {

void TrivoraApp::auto_calculate_timers() {
  const auto total = total_timer_input.read();
  if (!total) return;  // the host is still typing: keep what stands
  const PhaseSplit split = split_total_pace(*total);
  t_question.set(split.question);
  t_clue1.set(split.clue1);
  t_clue2.set(split.clue2);
  t_reveal.set(split.reveal);
  const auto delay = auto_interval.read();
  if (!delay) return;
  write_settings(SETTINGS_FILE, *total, *delay);  // a failed write is not the show's concern
}

}  // namespace trivora
