#pragma once

// Cards on the phones: the rules the card desk keeps, pure so that they can
// be tested without a network. A phone follows printed cards by number or
// holds digital cards drawn for it; either way the marks it shows come from
// the same hit rule as the verification center, and the center stays the
// only judge of a claim.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "packs/pack_types.h"
#include "server/guest_token.h"
#include "show/hit_rule.h"
#include "show/show_journal.h"

namespace trivora {

// The file in the data folder that says which phone holds which digital
// card. It names phones by guest_key(), never by their tokens.
inline const QString PHONE_CARDS_FILE = QStringLiteral("phone_cards.json");
inline constexpr int PHONE_CARDS_VERSION = 1;
inline constexpr qint64 MAX_PHONE_CARDS_BYTES = qint64(4) << 20;

// What the phones are told of a verified claim.
inline const QString VERDICT_CONFIRMED = QStringLiteral("BINGO! Confirmed");
inline const QString VERDICT_NOT_YET = QStringLiteral("Not yet");

// A card number as a phone typed it, in the registry's form: digits only,
// no leading zero, at most nine of them. Anything else (a sign, a space
// inside, "07", forty digits) gives nothing: no card is numbered so.
std::optional<QString> card_number_from_phone(const QString& typed);

// The most characters of a guest's name or team.
inline constexpr qsizetype MAX_GUEST_NAME = 24;
// A name as a phone sent it, made plain: no control or format characters
// (bidi overrides, zero widths), each run of spaces one space, trimmed, at
// most MAX_GUEST_NAME characters (a character outside the BMP counts once
// and is never cut in half). Markup stays text. Empty for no name.
QString guest_name_from_phone(const QString& typed);

// The context the phones' marks are judged in: the check's own, except that
// the current question's answer stays unmarked until the room has seen it
// (`answer_seen`: revealed, or played by an earlier question). A phone never
// shows a mark the check would not.
HitContext phone_hit_context(const HitContext& check, bool answer_seen);

// One digital card and the phone that holds it.
struct CardBinding {
  QByteArray guest;  // guest_key() of the phone's token
  QString pack;
  QString card;
  bool operator==(const CardBinding&) const = default;
};

QByteArray bindings_to_json(const QList<CardBinding>& bindings);
// Strict: the version, then each binding's three members once, a guest key,
// a pack name and a card number in the registry's form. Nothing otherwise.
std::optional<QList<CardBinding>> bindings_from_json(const QByteArray& text);

// What every phone sees of one card, worked out once a card: its squares as
// the TV shows them (exactly 25, upper-cased), serialised, and normalised
// for the hit rule.
struct PhoneCardFace {
  QByteArray squares_json;  // ["A","B",...]
  QStringList normalised;   // one per square the card holds
};
PhoneCardFace phone_card_face(const QStringList& squares);

// A card as one phone sees it. It shares its face with the desk's memo, so
// the view stays whole however that memo grows or is emptied meanwhile.
struct PhoneCardView {
  QString card;
  bool digital = false;
  std::shared_ptr<const PhoneCardFace> face;
  QList<bool> hits;  // one per square shown
};

// {"t":"cards","offer":B,"cards":[...],"claims":[...]}: the phone's own
// cards, whether it may ask for a digital one now, its claims that wait and,
// when there are any, the numbers of its last follow that are no card it may
// follow, as it sent them (so that the page drops exactly those). Written as
// Qt's compact JSON writes it, members in order, each card's squares from
// its face as they are.
QByteArray cards_frame_json(bool offer, const QList<PhoneCardView>& cards, const QStringList& waiting_claims,
                            const QStringList& refused = {});
// {"t":"note","text":"..."}: the answer to what the phone sent.
QByteArray note_frame_json(const QString& text);
// {"t":"verdict","card":"12","ok":B,"text":"BINGO! Confirmed" or "Not yet"}.
QByteArray verdict_frame_json(const QString& card, bool ok);
// {"t":"winner","card":"12","pattern":"SINGLE BINGO"}, and the winner's
// "name" when one was given: for every phone in the room once the host
// confirmed a claim.
QByteArray winner_frame_json(const QString& card, const QString& pattern, const QString& name = {});

}  // namespace trivora
