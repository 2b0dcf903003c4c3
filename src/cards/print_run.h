#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include "packs/pack_types.h"

namespace trivora::cards {

inline constexpr int SQUARES_PER_CARD = 25;

// The largest print run one sheet takes. Every page stays in memory until
// the sheet is written, so an unbounded count (the dialog takes up to two
// billion) would freeze the show for hours and then run out of memory.
inline constexpr int MAX_CARDS_PER_RUN = 10000;

// The number after the pack's highest card number, compared by value
// ("10" is above "9"); 1 for a pack without cards. Texts that are not a
// whole number (only a hand-edited file holds them) are passed over: no
// number issued from here can equal them as text.
long long first_card_number(const PackCards& cards);

// Chooses cards' squares from an answer pool: 25 positions uniformly at
// random without replacement, in the order chosen, so a text standing twice
// in the pool can fill two squares. Never seeded by the program.
class AnswerSampler {
 public:
  // Throws std::invalid_argument when the pool holds fewer than 25 answers.
  explicit AnswerSampler(QStringList pool, QRandomGenerator* random = QRandomGenerator::global());
  QStringList draw();

 private:
  QStringList pool_;
  QList<qsizetype> positions_;
  QRandomGenerator* random_;
};

}  // namespace trivora::cards
