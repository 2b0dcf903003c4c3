#pragma once

// The card desk: the host's side of the cards on the phones. It answers what
// phones ask of their cards (follow a printed card, ask for a digital one,
// claim BINGO), keeps which phone holds which digital card and the claims
// that wait for the host, and sends each phone its own cards with their
// marks. Lives on the GUI thread; the guest server hands it what phones send,
// already cut to size, and it checks every part of that itself.

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "phones/card_desk_rules.h"
#include "show/show_journal.h"

namespace trivora {

class TrivoraApp;

inline constexpr int DEFAULT_CARDS_PER_PHONE = 1;
inline constexpr int DEFAULT_DIGITAL_CARDS = 1000;
inline constexpr int MAX_CARDS_PER_PHONE = 10;
// One claim from a phone every this long.
inline constexpr qint64 CLAIM_SPACING_MS = 10000;
// Claims waiting at once; more is a room gone wrong, not a game.
inline constexpr int MAX_WAITING_CLAIMS = 200;

// What the card desk reads of the show, made on the GUI thread from the
// application object as the TV's GuestShow is. Every part is shared with the
// application's own, not copied.
struct DeskShow {
  QString pack;            // the armed pack; empty before any
  CardRegistry registry;   // every pack's cards, printed and digital
  Pack questions;          // the armed pack's, whose answers digital cards are drawn from
  QSet<QString> revealed;  // the answers the room has been shown revealed
  QString mode;            // the pattern
  qsizetype called = 0;    // answers called so far
  int question = -1;       // the current question's place in the pack
};
DeskShow desk_show(const TrivoraApp& app);

// "already confirmed at 21:04": how the console and the phone mark a claim
// for a card confirmed earlier in the game (the time on this computer's clock).
QString already_confirmed_text(const QDateTime& when);

class PhoneCards : public QObject {
  Q_OBJECT

 public:
  explicit PhoneCards(TrivoraApp& app);
  ~PhoneCards() override;

  // ---- the host's settings: off, 1 a phone and 1,000 in all at each start ----
  bool offer_digital() const { return offer_; }
  void set_offer_digital(bool offer);
  int per_phone_cap() const { return per_phone_cap_; }
  void set_per_phone_cap(int cap);
  int total_cap() const { return total_cap_; }
  void set_total_cap(int cap);

  // ---- claims, oldest first ----
  const QList<CardClaim>& claims() const { return claims_; }
  // PAUSE ON CLAIM: an accepted claim pauses the show as the verification
  // center does, so auto-run plays nothing past it. Off at each start.
  bool pause_on_claim() const { return pause_on_claim_; }
  void set_pause_on_claim(bool on);
  // When a claim for the card was confirmed in this game (UTC); null when
  // none was.
  QDateTime confirmed_at(const QString& card) const { return confirmed_.value(card); }
  QMap<QString, QDateTime> confirmed_cards() const;
  // The name or team a guest gave (plain text, at most MAX_GUEST_NAME
  // characters; memory only, while the phone is here or a claim of it
  // waits); empty when none. The claims list shows it as it is now, so a
  // guest who renamed is found by the new name.
  QString name_of(const QByteArray& key) const { return names_.value(key); }
  // A resumed show's confirmed cards, as the room's memory kept them.
  void restore_confirmed(const QMap<QString, QDateTime>& confirmed);
  // Whether the claim's card wins under the pattern as the show stands now.
  bool claim_complete(const CardClaim& claim) const;
  // The host set the claim aside: its phone is told.
  void dismiss_claim(int index);
  // The oldest claim was verified: it leaves the list and its phone hears
  // the verdict. A win is kept as the card's first confirmation in this game.
  void settle_oldest(bool wins);
  // A resumed show's claims, as its journal kept them.
  void restore_claims(const QList<CardClaim>& claims);
  // The game they were made in is over (another pack armed, STOP SHOW,
  // MASTER RESET): every waiting phone is told, and the cards confirmed in
  // it are forgotten.
  void close_claims();

  // ---- digital cards ----
  // Reads the bindings file; start-up. Gives the kept copy of a file that
  // could not be read.
  std::optional<QString> load();
  // The registry was emptied (MASTER RESET): every binding ends with its card.
  void registry_cleared();
  const QList<CardBinding>& bindings() const { return bindings_; }
  // Digital cards of the pack given out.
  int digital_cards_of(const QString& pack) const;

  // ---- what the guest server hands over ----
  void phone_joined(const QByteArray& key, const QByteArray& address);
  void phone_left(const QByteArray& key);
  void phone_follows(const QByteArray& key, const QStringList& typed);
  void phone_asks(const QByteArray& key);
  void phone_claims(const QByteArray& key, const QString& typed);
  void phone_named(const QByteArray& key, const QString& typed);
  // Every phone went (the server stopped).
  void room_closed();

  // The show moved: each phone whose cards or marks changed hears of it.
  void show_changed();

  // Told when the claims or the digital cards given out change.
  std::function<void()> on_change;

  // Test seams: the clock the claim spacing is measured by, and the most
  // claims that may wait.
  void set_clock_for_testing(std::function<qint64()> now_ms) { now_ms_ = std::move(now_ms); }
  void set_claim_limit_for_testing(int most) { max_waiting_ = most; }
  // Tests and benchmarks that stand a whole room of phones on 127.0.0.1
  // make each token a device of its own: every phone then counts by its
  // token alone, as if each had its own address.
  void set_tokens_are_devices_for_testing(bool on) { tokens_are_devices_ = on; }

 private:
  struct Phone {
    // The printed cards it follows, in the registry's form, and the pack
    // they are cards of: another pack's card 12 is another card.
    QString printed_pack;
    QStringList printed;
    QStringList refused;  // what its last follow held that is no card for it, as sent
    QByteArray sent;      // what its last cards frame said, in short (sent_state())
    QByteArray address;   // the network address it last joined from
  };
  // The armed pack's digital cards by phone and by number, and how many are
  // given out or being drawn: worked out once for each pass over the phones.
  struct PackIndex {
    QString pack;
    QHash<QByteArray, QStringList> cards_of;
    QHash<QString, QByteArray> owner_of;
    QHash<QByteArray, int> held_from;  // cards given to each network address
    int given = 0;
  };
  PackIndex pack_index() const;
  std::shared_ptr<const PhoneCardFace> face_of(const QString& pack, const QString& card);
  // Drops a guest's name once no phone of it is here and no claim of it waits.
  void forget_name(const QByteArray& key);

  void issue_waiting_cards();
  // Saves the registry and the bindings with the fresh cards; false, with
  // the cards taken back and the phones told, when either cannot be saved.
  bool save_new_cards(const QString& pack, const PackCards& drawn, const QList<CardBinding>& fresh);
  // Why a phone holding `held` cards of the armed pack (its own, or its
  // address's if more) may not have another when `given` are given out or
  // being drawn; empty when it may.
  QString ask_refusal(int held, int given) const;
  QString ask_refusal(const QByteArray& key) const;
  int cards_held(const QByteArray& key, const QString& pack) const;
  int cards_held_from(const QByteArray& address, const QString& pack) const;
  QByteArray address_of(const QByteArray& key) const { return tokens_are_devices_ ? key : phones_.value(key).address; }
  // Why the claim queue has no room for a claim from this address; empty
  // when it has.
  QString queue_refusal(const QByteArray& address) const;
  const CardBinding* binding_of(const QString& pack, const QString& card) const;
  QList<PhoneCardView> views_of(const QByteArray& key, const PackIndex& index, const HitContext& context);
  // Sends these phones their cards where they changed.
  void refresh(const QList<QByteArray>& keys);
  void refresh(const QList<QByteArray>& keys, const HitContext& context);
  void refresh_all();
  void note(const QByteArray& key, const QString& text);
  void changed();
  HitContext marks_context() const;
  // Takes a fresh look at the show (show_): each thing the show, the host or
  // a phone asks of the desk begins with one.
  void look();
  QString bindings_path() const;
  qint64 now_ms() const { return now_ms_ ? now_ms_() : clock_.elapsed(); }

  TrivoraApp& app_;
  DeskShow show_;
  bool offer_ = false;
  int per_phone_cap_ = DEFAULT_CARDS_PER_PHONE;
  int total_cap_ = DEFAULT_DIGITAL_CARDS;
  QList<CardBinding> bindings_;
  QList<CardClaim> claims_;
  bool pause_on_claim_ = false;
  QHash<QString, QDateTime> confirmed_;  // cards confirmed in this game, when first
  QHash<QByteArray, Phone> phones_;      // the phones connected now
  QHash<QByteArray, QString> names_;     // by guest key: phones here, claims waiting
  // A device is its network address: new tokens from one address share its
  // digital cards, its claim spacing and its room in the claim queue.
  QHash<QByteArray, qint64> last_claim_ms_;       // by guest key
  QHash<QByteArray, qint64> last_claim_from_ms_;  // by address
  QHash<QString, QByteArray> claim_from_;         // a waiting claim's address, by card
  QHash<QString, QByteArray> card_from_;          // a digital card's address, by card_key(); this start only
  int max_waiting_ = MAX_WAITING_CLAIMS;
  bool tokens_are_devices_ = false;
  QList<QByteArray> asking_;  // digital cards asked for, drawn together
  QTimer issue_timer_;
  QString marks_stamp_;  // what the marks were last worked out from
  // The face of each card shown, by pack and number. Views share them: a
  // pass adds faces while it holds views made earlier in it.
  QHash<QString, std::shared_ptr<const PhoneCardFace>> faces_;
  QElapsedTimer clock_;
  std::function<qint64()> now_ms_;
};

}  // namespace trivora
