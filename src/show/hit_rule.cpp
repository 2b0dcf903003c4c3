/*
 * Decides which card squares count as hit: a square is normalised and matched against the played
 * answers or the current answer, while answer_played_before looks through the pack itself.
 */
#include "show/hit_rule.h"

#include "text/text_rules.h"

namespace trivora {

bool is_hit(const QString& square, const HitContext& context) {
  return is_normalised_hit(normalised_answer(square), context);
}

bool is_normalised_hit(const QString& normalised, const HitContext& context) {
  if (context.played_answers.contains(normalised)) return true;
  return context.current_answer && *context.current_answer == normalised;
}

QList<bool> hit_squares(const QStringList& squares, const HitContext& context) {
  QList<bool> hits;
  hits.reserve(squares.size());
  for (const auto& square : squares) hits.append(is_hit(square, context));
  return hits;
}

bool answer_played_before(const Pack& questions, const QList<int>& play_queue, int current) {
  if (current < 0 || current >= questions.size()) return false;
  const QString answer = normalised_answer(questions.at(current).a);
  // Questions still queued are marked waiting, and indices outside the pack are ignored. Example:
  // with questions 0..3, queue {3} and current 1, only questions 0 and 2 are compared with
  // question 1's answer.
  QList<bool> waiting(questions.size(), false);
  for (const int index : play_queue)
    if (index >= 0 && index < waiting.size()) waiting[index] = true;
  for (qsizetype i = 0; i < questions.size(); ++i)
    if (i != current && !waiting.at(i) && normalised_answer(questions.at(i).a) == answer) return true;
  return false;
}

}  // namespace trivora
