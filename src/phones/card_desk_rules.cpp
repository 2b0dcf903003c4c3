/*
 * Keeps the card desk's rules as plain functions with no files or sockets: cleaning what phones
 * type (card numbers, guest names), choosing the answers a phone's marks may use, writing and
 * strictly reading the phone-to-card bindings, and writing the JSON frames sent to phones. Callers
 * pass values or bytes in and get values or bytes back.
 */
#include "phones/card_desk_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cards/card_check.h"
#include "text/text_rules.h"

namespace trivora {

// Trimming comes first, so " 12 " gives "12"; is_plain_card_number decides the rest.
std::optional<QString> card_number_from_phone(const QString& typed) {
  const QString text = typed.trimmed();
  if (!is_plain_card_number(text)) return std::nullopt;
  return text;
}

QString guest_name_from_phone(const QString& typed) {
  QString name;
  qsizetype characters = 0;
  bool space = false;
  // characters counts code points kept, including the single spaces put between words, and the
  // loop stops once MAX_GUEST_NAME are kept.
  for (qsizetype i = 0; i < typed.size() && characters < MAX_GUEST_NAME; ++i) {
    char32_t code = typed.at(i).unicode();
    qsizetype units = 1;
    // A well-formed surrogate pair is one character that takes two UTF-16 units.
    if (QChar::isHighSurrogate(code) && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(typed.at(i), typed.at(i + 1));
      units = 2;
    } else if (QChar::isSurrogate(code)) {
      continue;  // half a pair: nothing
    }
    const QChar::Category category = QChar::category(code);
    if (category == QChar::Other_Control || category == QChar::Other_Format) {
      // Steps over the low surrogate too when a dropped character is a pair.
      i += units - 1;
      continue;
    }
    if (QChar::isSpace(code)) {
      // A space only marks that one is due before the next kept character, so leading spaces are
      // dropped, a run of spaces becomes one and trailing spaces are never written.
      space = !name.isEmpty();
    } else {
      if (space) {
        // With 23 characters kept and a space due, 23 + 2 = 25 exceeds 24, so the name ends rather
        // than closing on a lone space.
        if (characters + 2 > MAX_GUEST_NAME) break;  // no room for a space and a letter
        name.append(QLatin1Char(' '));
        ++characters;
        space = false;
      }
      // Appending all units at once keeps a pair whole.
      name.append(typed.mid(i, units));
      ++characters;
    }
    i += units - 1;
  }
  return name;
}

HitContext phone_hit_context(const HitContext& check, bool answer_seen) {
  if (answer_seen || !check.current_answer) return check;
  HitContext hidden{check.played_answers, std::nullopt};
  // The copy keeps the played answers without the current one and has no current answer.
  hidden.played_answers.remove(*check.current_answer);
  return hidden;
}

QByteArray bindings_to_json(const QList<CardBinding>& bindings) {
  QJsonArray list;
  for (const CardBinding& binding : bindings)
    list.append(QJsonObject{{QStringLiteral("guest"), QString::fromLatin1(binding.guest)},
                            {QStringLiteral("pack"), binding.pack},
                            {QStringLiteral("card"), binding.card}});
  return QJsonDocument(QJsonObject{{QStringLiteral("version"), PHONE_CARDS_VERSION}, {QStringLiteral("cards"), list}})
      .toJson(QJsonDocument::Compact);
}

std::optional<QList<CardBinding>> bindings_from_json(const QByteArray& text) {
  // The size is checked before anything is parsed.
  if (text.size() > MAX_PHONE_CARDS_BYTES) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  // Exactly two members are allowed; any other member at the root refuses the whole file.
  if (root.size() != 2 || root.value(QStringLiteral("version")) != QJsonValue(PHONE_CARDS_VERSION) ||
      !root.value(QStringLiteral("cards")).isArray())
    return std::nullopt;
  QList<CardBinding> bindings;
  for (const QJsonValue entry : root.value(QStringLiteral("cards")).toArray()) {
    const QJsonObject object = entry.toObject();
    const QJsonValue guest = object.value(QStringLiteral("guest"));
    const QJsonValue pack = object.value(QStringLiteral("pack"));
    const QJsonValue card = object.value(QStringLiteral("card"));
    // Any bad entry refuses the whole file rather than being skipped. A non-object entry's
    // toObject() is empty, and the isObject test refuses it.
    if (!entry.isObject() || object.size() != 3 || !guest.isString() || !pack.isString() || !card.isString())
      return std::nullopt;
    CardBinding binding{guest.toString().toLatin1(), pack.toString(), card.toString()};
    if (!is_guest_key(binding.guest) || binding.pack.isEmpty() || !is_plain_card_number(binding.card))
      return std::nullopt;
    bindings.append(binding);
  }
  // An empty cards array gives an empty list, not nothing.
  return bindings;
}

PhoneCardFace phone_card_face(const QStringList& squares) {
  PhoneCardFace face;
  QStringList shown;
  // The shown squares come from overlay_squares, while normalised follows the card's own squares
  // one for one, so the two counts can differ.
  for (const QString& square : overlay_squares(squares)) shown.append(upper_text(square));
  face.squares_json = QJsonDocument(QJsonArray::fromStringList(shown)).toJson(QJsonDocument::Compact);
  for (const QString& square : squares) face.normalised.append(normalised_answer(square));
  return face;
}

QByteArray cards_frame_json(bool offer, const QList<PhoneCardView>& cards, const QStringList& waiting_claims,
                            const QStringList& refused) {
  // One text as Qt writes it in a compact document: its escapes and all.
  const auto text = [](const QString& value) {
    // Writes ["value"] and strips the brackets, leaving the quoted, escaped text: a"b becomes
    // "a\"b".
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
  };
  // Built by hand so each face's cached squares_json goes in as it is; the members are written in
  // alphabetical order, as Qt's compact writer orders an object's keys.
  QByteArray out("{\"cards\":[");
  for (qsizetype i = 0; i < cards.size(); ++i) {
    const PhoneCardView& card = cards.at(i);
    if (i > 0) out += ',';
    out += "{\"card\":" + text(card.card) + ",\"hits\":[";
    for (qsizetype h = 0; h < card.hits.size(); ++h) {
      if (h > 0) out += ',';
      // Each hit is written as the number 1 or 0.
      out += card.hits.at(h) ? '1' : '0';
    }
    out += card.digital ? "],\"kind\":\"digital\",\"squares\":" : "],\"kind\":\"printed\",\"squares\":";
    // A card with no face shows an empty list of squares.
    out += card.face ? card.face->squares_json : QByteArray("[]");
    out += '}';
  }
  out += "],\"claims\":[";
  for (qsizetype i = 0; i < waiting_claims.size(); ++i) {
    if (i > 0) out += ',';
    out += text(waiting_claims.at(i));
  }
  out += offer ? "],\"offer\":true" : "],\"offer\":false";
  // The refused member is left out entirely when nothing was refused.
  if (!refused.isEmpty()) {
    out += ",\"refused\":[";
    for (qsizetype i = 0; i < refused.size(); ++i) {
      if (i > 0) out += ',';
      out += text(refused.at(i));
    }
    out += ']';
  }
  out += ",\"t\":\"cards\"}";
  return out;
}

QByteArray note_frame_json(const QString& text) {
  return QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("note")}, {QStringLiteral("text"), text}})
      .toJson(QJsonDocument::Compact);
}

QByteArray verdict_frame_json(const QString& card, bool ok) {
  return QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("verdict")},
                                   {QStringLiteral("card"), card},
                                   {QStringLiteral("ok"), ok},
                                   {QStringLiteral("text"), ok ? VERDICT_CONFIRMED : VERDICT_NOT_YET}})
      .toJson(QJsonDocument::Compact);
}

QByteArray winner_frame_json(const QString& card, const QString& pattern, const QString& name) {
  QJsonObject winner{{QStringLiteral("t"), QStringLiteral("winner")},
                     {QStringLiteral("card"), card},
                     {QStringLiteral("pattern"), pattern}};
  // The name member appears only when a name was given.
  if (!name.isEmpty()) winner.insert(QStringLiteral("name"), name);
  return QJsonDocument(winner).toJson(QJsonDocument::Compact);
}

}  // namespace trivora
