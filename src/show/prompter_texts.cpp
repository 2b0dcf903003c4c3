/*
 * Builds the prompter's and the production log's lines from a question record and the show state.
 */
#include "show/prompter_texts.h"

#include <QStringList>

#include <cmath>

#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

// Written as code points: U+23F0 must carry no variation selector.
const QString BULB = QString::fromUcs4(U"\U0001F4A1");
const QString ALARM = QString::fromUcs4(U"\u23F0");
const QString TARGET = QString::fromUcs4(U"\U0001F3AF");

// How many of the four pieces each phase shows, in order; 0 for any other state, which makes the
// joined text empty.
int pieces_for(const QString& state) {
  if (state == STATE_QUESTION) return 1;
  if (state == STATE_CLUE1) return 2;
  if (state == STATE_CLUE2) return 3;
  if (state == STATE_REVEAL) return 4;
  return 0;
}

}  // namespace

// Every piece is built, then only the first pieces_for(state) are kept, so the answer appears only
// in the reveal.
QString phase_prompter_text(const QString& state, const QuestionRecord& question) {
  const QStringList pieces = {
      QStringLiteral("QUESTION: ") + question.q,
      BULB + QStringLiteral(" CLUE 1: ") + question.c1,
      ALARM + QStringLiteral(" CLUE 2: ") + question.c2,
      TARGET + QStringLiteral(" ANSWER: ") + upper_text(question.a),
  };
  return pieces.mid(0, pieces_for(state)).join(QStringLiteral("\n\n"));
}

QString gap_prompter_text(double delay_seconds) {
  // Truncated toward zero: a delay of 3.9 seconds shows 3.
  const auto whole = static_cast<long long>(std::trunc(delay_seconds));
  return QStringLiteral("NEXT ZORP IN %1...").arg(whole);
}

QString active_pack_text(const QString& pack_name) { return QStringLiteral("ACTIVE: ") + pack_name; }

QString log_line(qsizetype number, const QString& normalised) {
  return QLatin1Char('#') + QString::number(number) + QStringLiteral(": ") + normalised;
}

}  // namespace trivora
