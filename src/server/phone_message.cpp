/*
 * Reads one phone text message strictly into a PhoneMessage, and meters how often one socket may
 * send. read_phone_message turns away empty or oversized text, anything that is not one JSON
 * object, an unknown "t", and any object whose member count does not fit its kind. MessageBudget
 * is a token bucket kept in thousandths of a message. spend is called once per message with a
 * monotonic time.
 */
#include "server/phone_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace trivora {

std::optional<PhoneMessage> read_phone_message(QByteArrayView text) {
  if (text.isEmpty() || text.size() > MAX_PHONE_MESSAGE) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const QString kind = object.value(QStringLiteral("t")).toString();
  // "hi" and "ask" carry only "t", so any extra member makes them unreadable.
  if (kind == QLatin1String("hi") && object.size() == 1) return PhoneMessage{PhoneMessage::Kind::Hello, 0, 0, {}, {}};
  if (kind == QLatin1String("size") && object.size() == 3) {
    const QJsonValue w = object.value(QStringLiteral("w"));
    const QJsonValue h = object.value(QStringLiteral("h"));
    // With three members required, a stray member in place of "w" or "h" comes back undefined and
    // fails here.
    if (!w.isDouble() || !h.isDouble()) return std::nullopt;
    const double wd = w.toDouble();
    const double hd = h.toDouble();
    // Whole numbers only, within the mirror's limits (checked by the caller's
    // clamp as well): 320..1920 by 180..1080.
    if (wd != std::floor(wd) || hd != std::floor(hd)) return std::nullopt;
    if (wd < 320 || wd > 1920 || hd < 180 || hd > 1080) return std::nullopt;
    return PhoneMessage{PhoneMessage::Kind::Size, static_cast<int>(wd), static_cast<int>(hd), {}, {}};
  }
  if (kind == QLatin1String("ask") && object.size() == 1) return PhoneMessage{PhoneMessage::Kind::Ask, 0, 0, {}, {}};
  if (kind == QLatin1String("bingo") && object.size() == 2) {
    const QJsonValue card = object.value(QStringLiteral("card"));
    // The limit counts the decoded string's UTF-16 units, not the bytes that were sent.
    if (!card.isString() || card.toString().size() > MAX_CARD_TEXT) return std::nullopt;
    return PhoneMessage{PhoneMessage::Kind::Bingo, 0, 0, {}, card.toString()};
  }
  if (kind == QLatin1String("name") && object.size() == 2) {
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString() || name.toString().size() > MAX_NAME_TEXT) return std::nullopt;
    PhoneMessage message{PhoneMessage::Kind::Name, 0, 0, {}, {}};
    message.name = name.toString();
    return message;
  }
  if (kind == QLatin1String("follow") && object.size() == 2) {
    const QJsonValue list = object.value(QStringLiteral("cards"));
    // A list that is too long is refused before any entry is read, and one bad entry refuses the
    // whole message.
    if (!list.isArray() || list.toArray().size() > MAX_FOLLOWED_CARDS) return std::nullopt;
    PhoneMessage message{PhoneMessage::Kind::Follow, 0, 0, {}, {}};
    for (const QJsonValue card : list.toArray()) {
      if (!card.isString() || card.toString().size() > MAX_CARD_TEXT) return std::nullopt;
      message.cards.append(card.toString());
    }
    return message;
  }
  return std::nullopt;
}

bool MessageBudget::spend(qint64 now_ms) {
  if (last_ms_ >= 0 && now_ms > last_ms_)
    tokens_ = std::min<qint64>(qint64(burst_) * 1000, tokens_ + (now_ms - last_ms_) * per_second_);
  // The time never moves backwards, so an earlier now_ms cannot refill the same span twice.
  last_ms_ = std::max(last_ms_, now_ms);
  if (tokens_ < 1000) return false;
  tokens_ -= 1000;
  return true;
}

}  // namespace trivora
