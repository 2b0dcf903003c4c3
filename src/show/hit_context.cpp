/*
 * Takes the played answers, and adds the current question's normalised answer only when the index
 * lies inside the pack.
 */
#include "show/hit_context.h"

#include "app/trivora_app.h"
#include "text/text_rules.h"

namespace trivora {

HitContext hit_context(const TrivoraApp& app) {
  HitContext context{app.played_answers, std::nullopt};
  if (app.current_q_index >= 0 && app.current_q_index < app.questions.size())
    context.current_answer = normalised_answer(app.questions.at(app.current_q_index).a);
  return context;
}

}  // namespace trivora
