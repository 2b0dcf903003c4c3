#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "packs/pack_types.h"

namespace trivora {

// What a card square is judged against: the played answers and, while a
// question is current, that question's normalised answer.
struct HitContext {
  QSet<QString> played_answers;
  std::optional<QString> current_answer;  // normalised
};

bool is_hit(const QString& square, const HitContext& context);
// The same for a square already passed through normalised_answer().
bool is_normalised_hit(const QString& normalised, const HitContext& context);

// One flag per square, in the squares' order.
QList<bool> hit_squares(const QStringList& squares, const HitContext& context);

// Whether a question taken before the current one (one no longer waiting
// in the play order) has the current question's answer. The production log
// lists an answer once, so it cannot tell this: the questions taken can.
bool answer_played_before(const Pack& questions, const QList<int>& play_queue, int current);

}  // namespace trivora
