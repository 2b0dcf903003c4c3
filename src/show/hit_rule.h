#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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

}  // namespace trivora
