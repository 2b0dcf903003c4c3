#include "cards/print_run.h"

#include <stdexcept>

namespace trivora::cards {
namespace {

// Digits only, leading zeros allowed; beyond 18 significant digits the value
// could overflow once the run's count is added, so such texts are passed over.
std::optional<long long> card_number_value(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  long long value = 0;
  int significant = 0;
  for (const QChar ch : text) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
    if (value > 0 || ch != u'0') ++significant;
    if (significant > 18) return std::nullopt;
    value = value * 10 + (ch.unicode() - u'0');
  }
  return value;
}

}  // namespace

long long first_card_number(const PackCards& cards) {
  long long highest = 0;
  for (const QString& key : cards.keys())
    if (const auto value = card_number_value(key)) highest = std::max(highest, *value);
  return highest + 1;
}

AnswerSampler::AnswerSampler(QStringList pool, QRandomGenerator* random) : pool_(std::move(pool)), random_(random) {
  if (pool_.size() < SQUARES_PER_CARD)
    throw std::invalid_argument(QStringLiteral("Cannot fill a card: it needs %1 answers and the pack has %2.")
                                    .arg(SQUARES_PER_CARD)
                                    .arg(pool_.size())
                                    .toStdString());
  positions_.resize(pool_.size());
  for (qsizetype i = 0; i < positions_.size(); ++i) positions_[i] = i;
}

QStringList AnswerSampler::draw() {
  // A partial Fisher-Yates shuffle: every ordered choice of 25 distinct
  // positions is equally likely, whatever order the previous card left.
  QStringList answers;
  answers.reserve(SQUARES_PER_CARD);
  const auto n = static_cast<quint64>(positions_.size());
  for (qsizetype k = 0; k < SQUARES_PER_CARD; ++k) {
    const auto pick = static_cast<qsizetype>(k + random_->bounded(n - static_cast<quint64>(k)));
    std::swap(positions_[k], positions_[pick]);
    answers.append(pool_.at(positions_[k]));
  }
  return answers;
}

}  // namespace trivora::cards
