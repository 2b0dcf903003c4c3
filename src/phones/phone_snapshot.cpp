/*
 * Builds what the phones see from a GuestShow, decides whether a fresh snapshot differs enough
 * from the last one sent to be worth sending, and turns snapshots and the called answers into
 * compact JSON text frames. phone_snapshot picks one scene in priority order: a card being
 * verified, the gap between questions, the intermission, then a question phase. Any other state
 * leaves only pack, mode and state. phones_must_hear lets running clocks drift within a tolerance,
 * and phone_snapshot_json leaves every empty field out of the frame.
 */
#include "phones/phone_snapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

// Seconds to whole milliseconds, rounded to nearest; zero, negative and NaN give 0. For example,
// 2.5004 s gives 2500 ms.
qint64 to_ms(double seconds) { return seconds > 0.0 ? std::llround(seconds * 1000.0) : 0; }

// True only when a question exists and the state is one of the four phases that display it, so
// phone_snapshot can dereference show.question after this test.
bool question_scene(const GuestShow& show) {
  return show.question.has_value() && (show.game_state == STATE_QUESTION || show.game_state == STATE_CLUE1 ||
                                       show.game_state == STATE_CLUE2 || show.game_state == STATE_REVEAL);
}

// The intermission clock is written without full_ms, since phone_snapshot always gives it a full
// length of 0.
QJsonObject clock_json(const PhoneClock& clock, bool with_full) {
  QJsonObject object{{QStringLiteral("left_ms"), clock.left_ms}, {QStringLiteral("running"), clock.running}};
  if (with_full) object.insert(QStringLiteral("full_ms"), clock.full_ms);
  return object;
}

// Both absent agree; one absent, or a change of running or full length, disagrees. A running clock
// is counted down by elapsed_ms and floored at zero. For example, sent 10000 ms running with 3000
// ms elapsed gives 7000, so a now of 7300 agrees at tolerance 400 and 7500 does not.
bool clocks_agree(const std::optional<PhoneClock>& sent, qint64 elapsed_ms, const std::optional<PhoneClock>& now,
                  qint64 tolerance_ms) {
  if (sent.has_value() != now.has_value()) return false;
  if (!sent) return true;
  if (sent->running != now->running || sent->full_ms != now->full_ms) return false;
  const qint64 counted = sent->running ? std::max<qint64>(0, sent->left_ms - elapsed_ms) : sent->left_ms;
  return std::abs(counted - now->left_ms) <= tolerance_ms;
}

}  // namespace

PhoneSnapshot phone_snapshot(const GuestShow& show, const QString& pack, bool clock_running, bool break_running) {
  PhoneSnapshot snapshot;
  snapshot.pack = pack;
  snapshot.mode = show.game_mode;
  snapshot.state = show.game_state;

  if (show.verification_active) {
    // The TV shows the card alone: so do the phones.
    PhoneCard card;
    card.number = show.verification_cid;
    for (const QString& square : show.verification_items) card.squares.append(upper_text(square));
    // The hits come from the items as given, while the squares above are upper-cased for display.
    card.hits = hit_squares(show.verification_items, show.hits);
    snapshot.card = card;
    return snapshot;
  }

  // Between questions a clock is always present: the running countdown while it is positive, else
  // a stopped zero clock that still carries the full length.
  if (show.game_state == STATE_BETWEEN) {
    if (show.current_countdown > 0.0)
      snapshot.clock = PhoneClock{to_ms(show.current_countdown), to_ms(show.max_countdown), clock_running};
    else
      snapshot.clock = PhoneClock{0, to_ms(show.max_countdown), false};
    return snapshot;
  }
  // The intermission's full length is not kept, so full_ms stays 0.
  if (show.game_state == STATE_BREAK) {
    snapshot.pause = PhoneClock{to_ms(show.break_timer_remaining), 0, break_running};
    return snapshot;
  }
  if (!question_scene(show)) return snapshot;

  const QuestionRecord& q = *show.question;
  snapshot.number = show.question_number;
  snapshot.question = q.q;
  const QString& state = show.game_state;
  // Clues and answer accumulate by phase. CLUE1 adds clue1, CLUE2 adds clue2 as well, and REVEAL
  // adds the upper-cased answer; QUESTION sends the question text alone.
  if (state == STATE_CLUE1 || state == STATE_CLUE2 || state == STATE_REVEAL) snapshot.clue1 = q.c1;
  if (state == STATE_CLUE2 || state == STATE_REVEAL) snapshot.clue2 = q.c2;
  if (state == STATE_REVEAL) snapshot.answer = upper_text(q.a);
  // Unlike the gap between questions, a question phase without a positive countdown has no clock
  // at all.
  if (show.current_countdown > 0.0)
    snapshot.clock = PhoneClock{to_ms(show.current_countdown), to_ms(show.max_countdown), clock_running};
  return snapshot;
}

// The clocks are compared first, with drift allowed, then removed from the copies so that
// operator== checks every other field exactly. Any difference there, even one clue, means the
// phones must hear.
bool phones_must_hear(const PhoneSnapshot& sent, qint64 elapsed_ms, const PhoneSnapshot& now, qint64 tolerance_ms) {
  PhoneSnapshot a = sent;
  PhoneSnapshot b = now;
  if (!clocks_agree(a.clock, elapsed_ms, b.clock, tolerance_ms)) return true;
  if (!clocks_agree(a.pause, elapsed_ms, b.pause, tolerance_ms)) return true;
  a.clock.reset();
  b.clock.reset();
  a.pause.reset();
  b.pause.reset();
  return !(a == b);
}

QByteArray phone_snapshot_json(const PhoneSnapshot& snapshot, quint64 seq) {
  // seq is cast because QJsonValue has no unsigned 64-bit constructor.
  QJsonObject object{{QStringLiteral("t"), QStringLiteral("show")},
                     {QStringLiteral("seq"), static_cast<qint64>(seq)},
                     {QStringLiteral("pack"), snapshot.pack},
                     {QStringLiteral("mode"), snapshot.mode},
                     {QStringLiteral("state"), snapshot.state}};
  if (snapshot.number) object.insert(QStringLiteral("number"), static_cast<qint64>(*snapshot.number));
  if (snapshot.question) object.insert(QStringLiteral("question"), *snapshot.question);
  if (snapshot.clue1) object.insert(QStringLiteral("clue1"), *snapshot.clue1);
  if (snapshot.clue2) object.insert(QStringLiteral("clue2"), *snapshot.clue2);
  if (snapshot.answer) object.insert(QStringLiteral("answer"), *snapshot.answer);
  if (snapshot.clock) object.insert(QStringLiteral("clock"), clock_json(*snapshot.clock, true));
  if (snapshot.pause) object.insert(QStringLiteral("break"), clock_json(*snapshot.pause, false));
  // last is written only when true; its absence means false.
  if (snapshot.last) object.insert(QStringLiteral("last"), true);
  if (snapshot.card) {
    QJsonArray hits;
    for (const bool hit : snapshot.card->hits) hits.append(hit);
    object.insert(QStringLiteral("card"),
                  QJsonObject{{QStringLiteral("number"), snapshot.card->number},
                              {QStringLiteral("squares"), QJsonArray::fromStringList(snapshot.card->squares)},
                              {QStringLiteral("hits"), hits}});
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Walks history from the end so the newest played answer comes first; an answer played twice and
// revealed appears twice.
QStringList called_answers(const QStringList& history, const QSet<QString>& revealed) {
  QStringList called;
  for (qsizetype i = history.size() - 1; i >= 0; --i)
    if (revealed.contains(history.at(i))) called.append(history.at(i));
  return called;
}

QByteArray answers_frame_json(const QStringList& answers) {
  return QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("answers")},
                                   {QStringLiteral("list"), QJsonArray::fromStringList(answers)}})
      .toJson(QJsonDocument::Compact);
}

}  // namespace trivora
