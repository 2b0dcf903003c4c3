/*
 * Copies the application's live show state into a GuestShow snapshot, which compose_guest_scene
 * reads to build the audience picture.
 */
#include "guest/guest_show.h"

#include "app/trivora_app.h"
#include "show/hit_context.h"

namespace trivora {

GuestShow guest_show(const TrivoraApp& app) {
  GuestShow show;
  show.game_state = app.game_state;
  show.game_mode = app.current_game_mode.get();
  // An index outside the questions list leaves the question empty, so no question box is drawn.
  if (app.current_q_index >= 0 && app.current_q_index < app.questions.size())
    show.question = app.questions.at(app.current_q_index);
  show.question_number = app.history_list.size();
  show.current_countdown = app.current_countdown;
  show.max_countdown = app.max_countdown;
  show.break_timer_remaining = app.break_timer_remaining;
  show.verification_active = app.verification_active;
  show.verification_cid = app.verification_cid;
  show.verification_items = app.verification_items;
  show.hits = hit_context(app);
  if (app.tv_bg_image_ref) show.background = *app.tv_bg_image_ref;
  // Without both the host's request and an address, join_qr stays null and no badge is composed.
  if (app.tv_shows_join && !app.join_url.isEmpty()) {
    show.join_qr = app.join_qr;
    show.join_text = app.join_url;
  }
  return show;
}

}  // namespace trivora
