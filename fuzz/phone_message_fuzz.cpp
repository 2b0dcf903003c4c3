// What a phone or a TV mirror may send over its socket: the strict message
// reader on any text (the card messages among them), and the per-socket message budget on any rhythm of
// arrivals the same bytes describe.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "cards/card_check.h"
#include "phones/card_desk_rules.h"
#include "server/guest_token.h"
#include "server/phone_message.h"
#include "server/routes.h"

namespace {

using trivora::PhoneMessage;

void check(bool condition) {
  if (!condition) std::abort();
}

QByteArray written(const PhoneMessage& message) {
  QJsonObject object;
  switch (message.kind) {
    case PhoneMessage::Kind::Hello: object = {{"t", "hi"}}; break;
    case PhoneMessage::Kind::Size: object = {{"t", "size"}, {"w", message.width}, {"h", message.height}}; break;
    case PhoneMessage::Kind::Follow:
      object = {{"t", "follow"}, {"cards", QJsonArray::fromStringList(message.cards)}};
      break;
    case PhoneMessage::Kind::Ask: object = {{"t", "ask"}}; break;
    case PhoneMessage::Kind::Bingo: object = {{"t", "bingo"}, {"card", message.card}}; break;
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool same(const PhoneMessage& a, const PhoneMessage& b) {
  return a.kind == b.kind && a.width == b.width && a.height == b.height && a.cards == b.cards && a.card == b.card;
}

// A message read is one of the known shapes, within the limits, and reads
// back the same once written plainly.
void check_message(const QByteArray& bytes) {
  const std::optional<PhoneMessage> message = trivora::read_phone_message(bytes);
  if (!message) return;
  check(!bytes.isEmpty() && bytes.size() <= trivora::MAX_PHONE_MESSAGE);
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  check(document.isObject());
  const QJsonObject object = document.object();
  switch (message->kind) {
    case PhoneMessage::Kind::Hello:
      check(object.size() == 1 && object.value("t").toString() == "hi");
      check(message->width == 0 && message->height == 0);
      break;
    case PhoneMessage::Kind::Size:
      check(object.size() == 3 && object.value("t").toString() == "size");
      check(message->width >= trivora::MIRROR_MIN_W && message->width <= trivora::MIRROR_MAX_W);
      check(message->height >= trivora::MIRROR_MIN_H && message->height <= trivora::MIRROR_MAX_H);
      break;
    case PhoneMessage::Kind::Follow:
      check(object.size() == 2 && object.value("t").toString() == "follow");
      check(message->cards.size() <= trivora::MAX_FOLLOWED_CARDS);
      for (const QString& card : message->cards) check(card.size() <= trivora::MAX_CARD_TEXT);
      break;
    case PhoneMessage::Kind::Ask: check(object.size() == 1 && object.value("t").toString() == "ask"); break;
    case PhoneMessage::Kind::Bingo:
      check(object.size() == 2 && object.value("t").toString() == "bingo");
      check(message->card.size() <= trivora::MAX_CARD_TEXT);
      break;
  }
  // What the card desk makes of a number a phone sent is a card number or nothing.
  for (const QString& card : message->cards + QStringList{message->card})
    if (const auto number = trivora::card_number_from_phone(card)) check(trivora::is_plain_card_number(*number));
  const std::optional<PhoneMessage> again = trivora::read_phone_message(written(*message));
  check(again && same(*again, *message));
}

// Arrivals at the times the bytes give (each byte a wait of 0..2040 ms):
// no more are let through than the burst and the refill allow since the
// first, and a sender that keeps to the refill rate is never cut off.
void check_budget(const QByteArray& bytes, int burst, int per_second) {
  trivora::MessageBudget budget(burst, per_second);
  const qint64 start_ms = 1000;
  qint64 now_ms = start_ms;
  qint64 accepted = 0;
  bool always_slow = true;
  const qint64 slow_gap_ms = (1000 + per_second - 1) / per_second;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const qint64 wait_ms = qint64(static_cast<unsigned char>(bytes[i])) * 8;
    if (i > 0) {
      now_ms += wait_ms;
      if (wait_ms < slow_gap_ms) always_slow = false;
    }
    const bool spent = budget.spend(now_ms);
    if (spent) ++accepted;
    check(accepted * 1000 <= qint64(burst) * 1000 + (now_ms - start_ms) * per_second);
    if (always_slow) check(spent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  check_message(bytes);
  // The server's budget, and one shaped by the first two bytes.
  check_budget(bytes, 8, 4);
  if (bytes.size() >= 2)
    check_budget(bytes.sliced(2), 1 + static_cast<unsigned char>(bytes[0]) % 16,
                 1 + static_cast<unsigned char>(bytes[1]) % 16);
  return 0;
}
