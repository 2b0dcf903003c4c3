#include "phones/phone_cards.h"

#include <QFileInfo>

#include <algorithm>

#include <exception>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "cards/card_check.h"
#include "cards/print_run.h"
#include "packs/safe_file.h"
#include "phones/phone_room.h"
#include "show/hit_context.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

const QString NO_GAME = QStringLiteral("No game is on yet: wait for the host");
const QString NOT_A_NUMBER = QStringLiteral("Type the number printed on your card, like 12");

}  // namespace

DeskShow desk_show(const TrivoraApp& app) {
  DeskShow show;
  show.pack = app.current_quiz_name;
  show.registry = app.card_database;
  show.questions = app.questions;
  show.revealed = app.revealed_answers;
  show.mode = app.current_game_mode.get();
  show.called = app.history_list.size();
  show.question = app.current_q_index;
  return show;
}

QString already_confirmed_text(const QDateTime& when) {
  return QStringLiteral("already confirmed at %1").arg(when.toLocalTime().toString(QStringLiteral("HH:mm")));
}

namespace {

QString card_key(const QString& pack, const QString& card) { return pack + QChar(0x1f) + card; }

// What a cards frame says, in short: whether a phone must hear again.
QByteArray sent_state(bool offer, const QList<PhoneCardView>& cards, const QStringList& waiting,
                      const QStringList& refused) {
  QByteArray state(offer ? "1" : "0");
  for (const PhoneCardView& card : cards) {
    state += '|' + card.card.toUtf8() + (card.digital ? 'd' : 'p');
    for (const bool hit : card.hits) state += hit ? '1' : '0';
  }
  state += '|' + waiting.join(QLatin1Char(',')).toUtf8();
  // Texts a phone sent may hold any character: their lengths keep them apart.
  for (const QString& text : refused) state += '|' + QByteArray::number(text.size()) + ':' + text.toUtf8();
  return state;
}

}  // namespace

PhoneCards::PhoneCards(TrivoraApp& app) : app_(app) {
  clock_.start();
  // Asks that arrive together are drawn and saved together: one save for a
  // room that asks at once.
  issue_timer_.setSingleShot(true);
  issue_timer_.setInterval(0);
  connect(&issue_timer_, &QTimer::timeout, this, [this] { issue_waiting_cards(); });
  connect(&app.show_feed, &ShowFeed::changed, this, [this](ShowFeed::Changes what) {
    // A game that ends or gives way to another closes its claims.
    if (what & (ShowFeed::Armed | ShowFeed::GameEnded)) close_claims();
    // The registry loses cards only all at once (MASTER RESET): every
    // binding ends with its card.
    if (what & ShowFeed::Registry) {
      look();
      if (show_.registry.isEmpty()) registry_cleared();
    }
  });
}

PhoneCards::~PhoneCards() = default;

void PhoneCards::look() { show_ = desk_show(app_); }

QString PhoneCards::bindings_path() const { return join_path(DATA_FOLDER, PHONE_CARDS_FILE); }

// ---- the host's settings ----

void PhoneCards::set_offer_digital(bool offer) {
  look();
  offer_ = offer;
  refresh_all();
  changed();
  app_.remember_phone_room();
}

void PhoneCards::set_per_phone_cap(int cap) {
  look();
  per_phone_cap_ = std::clamp(cap, 0, MAX_CARDS_PER_PHONE);
  refresh_all();
  changed();
  app_.remember_phone_room();
}

void PhoneCards::set_total_cap(int cap) {
  look();
  total_cap_ = std::clamp(cap, 0, cards::MAX_CARDS_PER_RUN);
  refresh_all();
  changed();
  app_.remember_phone_room();
}

// ---- claims ----

bool PhoneCards::claim_complete(const CardClaim& claim) const {
  // As the verification center judges it, the current answer included.
  const DeskShow show = desk_show(app_);
  const QStringList squares = show.registry.value(show.pack).value(claim.card);
  return judge_card(squares, hit_context(app_), show.mode).wins;
}

void PhoneCards::dismiss_claim(int index) {
  if (index < 0 || index >= claims_.size()) return;
  look();
  const CardClaim claim = claims_.takeAt(index);
  forget_name(claim.guest);
  note(claim.guest, QStringLiteral("The host set aside your claim for card %1").arg(claim.card));
  refresh({claim.guest});
  changed();
  app_.journal_show();
}

void PhoneCards::set_pause_on_claim(bool on) {
  pause_on_claim_ = on;
  changed();
  app_.remember_phone_room();
}

void PhoneCards::settle_oldest(bool wins) {
  if (claims_.isEmpty()) return;
  look();
  const CardClaim claim = claims_.takeFirst();
  if (wins && !confirmed_.contains(claim.card)) {
    confirmed_.insert(claim.card, QDateTime::currentDateTimeUtc());
    app_.remember_phone_room();  // kept through a crash
  }
  if (app_.phone_room) {
    app_.phone_room->send_to(claim.guest, verdict_frame_json(claim.card, wins));
    // The whole room hears of a win; a NOT YET is the claimer's alone.
    if (wins) app_.phone_room->tell_all(winner_frame_json(claim.card, show_.mode, names_.value(claim.guest)));
  }
  forget_name(claim.guest);
  refresh({claim.guest});
  changed();
  app_.journal_show();
}

void PhoneCards::restore_claims(const QList<CardClaim>& claims) {
  // Claims phones sent while the host was asked whether to resume wait
  // behind the journal's: each phone was told its claim was sent.
  QList<CardClaim> restored = claims;
  for (const CardClaim& meanwhile : std::as_const(claims_))
    if (std::none_of(restored.cbegin(), restored.cend(), [&](const CardClaim& c) { return c.card == meanwhile.card; }))
      restored.append(meanwhile);
  claims_ = restored;
  changed();
}

QMap<QString, QDateTime> PhoneCards::confirmed_cards() const {
  QMap<QString, QDateTime> cards;
  for (auto it = confirmed_.cbegin(); it != confirmed_.cend(); ++it) cards.insert(it.key(), it.value());
  return cards;
}

void PhoneCards::restore_confirmed(const QMap<QString, QDateTime>& confirmed) {
  confirmed_.clear();
  for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it) confirmed_.insert(it.key(), it.value());
  changed();
}

void PhoneCards::close_claims() {
  look();
  if (!confirmed_.isEmpty()) {
    confirmed_.clear();
    app_.remember_phone_room();
  }
  if (claims_.isEmpty()) return;
  const QList<CardClaim> closed = std::exchange(claims_, {});
  QList<QByteArray> told;
  for (const CardClaim& claim : closed) {
    note(claim.guest, QStringLiteral("Your claim for card %1 was closed: that game is over").arg(claim.card));
    told.append(claim.guest);
  }
  refresh(told);
  changed();
}

// ---- digital cards ----

std::optional<QString> PhoneCards::load() {
  look();
  bindings_.clear();
  faces_.clear();
  const QString path = bindings_path();
  if (!QFileInfo::exists(path)) return std::nullopt;
  std::optional<QList<CardBinding>> read;
  if (const auto bytes = read_whole_file(path, MAX_PHONE_CARDS_BYTES)) read = bindings_from_json(*bytes);
  if (!read) {
    qCWarning(log_phones) << "The digital cards' file could not be read; it is kept aside";
    return keep_aside(path);
  }
  // A binding whose card the registry lost (its file was kept aside) ends.
  for (const CardBinding& binding : std::as_const(*read))
    if (show_.registry.value(binding.pack).contains(binding.card)) bindings_.append(binding);
  return std::nullopt;
}

void PhoneCards::registry_cleared() {
  look();
  faces_.clear();
  card_from_.clear();
  if (bindings_.isEmpty()) return;
  bindings_.clear();
  try {
    write_whole_file(bindings_path(), bindings_to_json(bindings_));
  } catch (const std::exception& failure) {
    // The registry is empty: a binding read back later finds no card and ends then.
    qCWarning(log_phones) << "The digital cards' file was not emptied:" << failure.what();
  }
  refresh_all();
  changed();
}

int PhoneCards::digital_cards_of(const QString& pack) const {
  int count = 0;
  for (const CardBinding& binding : bindings_)
    if (binding.pack == pack) ++count;
  return count;
}

int PhoneCards::cards_held(const QByteArray& key, const QString& pack) const {
  int count = 0;
  for (const CardBinding& binding : bindings_)
    if (binding.guest == key && binding.pack == pack) ++count;
  return count;
}

int PhoneCards::cards_held_from(const QByteArray& address, const QString& pack) const {
  int count = 0;
  for (const CardBinding& binding : bindings_)
    if (binding.pack == pack && card_from_.value(card_key(pack, binding.card)) == address) ++count;
  return count;
}

const CardBinding* PhoneCards::binding_of(const QString& pack, const QString& card) const {
  for (const CardBinding& binding : bindings_)
    if (binding.pack == pack && binding.card == card) return &binding;
  return nullptr;
}

QString PhoneCards::ask_refusal(int held, int given) const {
  if (show_.pack.isEmpty()) return NO_GAME;
  if (!offer_) return QStringLiteral("Digital cards are not offered now");
  if (held >= per_phone_cap_)
    return per_phone_cap_ == 1 ? QStringLiteral("A phone may hold 1 digital card")
                               : QStringLiteral("A phone may hold %1 digital cards").arg(per_phone_cap_);
  if (given >= total_cap_) return QStringLiteral("All digital cards are given out");
  return {};
}

QString PhoneCards::ask_refusal(const QByteArray& key) const {
  const QString& pack = show_.pack;
  const QByteArray address = address_of(key);
  // Cards being drawn for other tokens of the same device count as held.
  const auto drawing = std::count_if(asking_.cbegin(), asking_.cend(),
                                     [&](const QByteArray& other) { return address_of(other) == address; });
  const int held = std::max(cards_held(key, pack), cards_held_from(address, pack) + int(drawing));
  return ask_refusal(held, digital_cards_of(pack) + int(asking_.size()));
}

void PhoneCards::phone_asks(const QByteArray& key) {
  if (!phones_.contains(key)) return;
  if (asking_.contains(key)) return;  // its card is being drawn
  look();
  if (const QString why = ask_refusal(key); !why.isEmpty()) {
    note(key, why);
    return;
  }
  asking_.append(key);
  issue_timer_.start();
}

void PhoneCards::issue_waiting_cards() {
  const QList<QByteArray> asking = std::exchange(asking_, {});
  look();
  const QString pack = show_.pack;
  QStringList pool;
  pool.reserve(show_.questions.size());
  for (const QuestionRecord& question : std::as_const(show_.questions)) pool.append(question.a);
  if (pool.size() < cards::SQUARES_PER_CARD) {
    for (const QByteArray& key : asking) note(key, QStringLiteral("This pack has too few answers for a card"));
    return;
  }

  // Drawn exactly as a print run draws: the same pool and sampler, numbered
  // on from the pack's highest card, printed or digital.
  long long number = cards::first_card_number(show_.registry.value(pack));
  cards::AnswerSampler sampler(pool);
  QList<CardBinding> fresh;
  PackCards drawn;
  for (const QByteArray& key : asking) {
    // The caps are checked again, with the cards drawn so far: the host
    // may have changed them since.
    const QByteArray address = address_of(key);
    const auto mine = std::count_if(fresh.cbegin(), fresh.cend(), [&](const CardBinding& b) { return b.guest == key; });
    const auto from_address = std::count_if(fresh.cbegin(), fresh.cend(), [&](const CardBinding& b) {
      return card_from_.value(card_key(pack, b.card)) == address;
    });
    const int held = std::max(cards_held(key, pack) + int(mine), cards_held_from(address, pack) + int(from_address));
    const QString why = ask_refusal(held, digital_cards_of(pack) + int(fresh.size()));
    if (!why.isEmpty()) {
      note(key, why);
      continue;
    }
    const QString card = QString::number(number++);
    drawn.insert(card, sampler.draw());
    card_from_.insert(card_key(pack, card), address);
    fresh.append(CardBinding{key, pack, card});
  }
  if (fresh.isEmpty() || !save_new_cards(pack, drawn, fresh)) return;
  look();  // the registry holds them now
  for (const CardBinding& binding : fresh) note(binding.guest, QStringLiteral("Card %1 is yours").arg(binding.card));
  qCInfo(log_phones) << "Gave out" << fresh.size() << "digital card(s) of" << pack;
  // The others may have lost their offer with the last card in all.
  refresh_all();
  changed();
}

bool PhoneCards::save_new_cards(const QString& pack, const PackCards& drawn, const QList<CardBinding>& fresh) {
  // The registry first, then the bindings: a card is shown only once both
  // hold it, and a binding read back without its card ends.
  const auto take_back = [&] {
    for (const CardBinding& binding : fresh) {
      card_from_.remove(card_key(binding.pack, binding.card));
      note(binding.guest, QStringLiteral("The host's laptop could not save a card just now: ask the host"));
    }
  };
  try {
    app_.add_registry_cards(pack, drawn);
  } catch (const std::exception& failure) {
    qCWarning(log_phones) << "Digital cards not saved, so not given out:" << failure.what();
    take_back();
    return false;
  }
  bindings_.append(fresh);
  try {
    write_whole_file(bindings_path(), bindings_to_json(bindings_));
  } catch (const std::exception& failure) {
    qCWarning(log_phones) << "Digital cards' owners not saved, so the cards are not given out:" << failure.what();
    bindings_.resize(bindings_.size() - fresh.size());
    app_.remove_registry_cards(pack, drawn.keys());
    take_back();
    return false;
  }
  return true;
}

// ---- what phones send ----

void PhoneCards::phone_joined(const QByteArray& key, const QByteArray& address) {
  // A socket may belong to a page that still shows what it heard before a
  // restart (an offer that is off now, cards of another pack): every new
  // socket hears its cards, the offer and its claims as they are now.
  look();
  Phone& phone = phones_[key];
  phone.sent.clear();
  phone.address = address;
  refresh({key});
}

void PhoneCards::phone_left(const QByteArray& key) {
  phones_.remove(key);
  asking_.removeAll(key);
  forget_name(key);
}

void PhoneCards::room_closed() {
  phones_.clear();
  asking_.clear();
  for (const QByteArray& key : names_.keys()) forget_name(key);
}

void PhoneCards::forget_name(const QByteArray& key) {
  // Tokens are free: a name is kept only while the host may need it, for a
  // phone that is here or a claim that waits. A phone sends it again when
  // it comes back.
  if (phones_.contains(key)) return;
  for (const CardClaim& claim : std::as_const(claims_))
    if (claim.guest == key) return;
  names_.remove(key);
}

void PhoneCards::phone_follows(const QByteArray& key, const QStringList& typed) {
  const auto found = phones_.find(key);
  if (found == phones_.end()) return;
  look();
  const QString& pack = show_.pack;
  const PackCards cards = show_.registry.value(pack);
  QStringList printed;
  QStringList refused;
  QString problem;
  for (const QString& text : typed) {
    const std::optional<QString> number = card_number_from_phone(text);
    if (!number) {
      problem = NOT_A_NUMBER;
      refused.append(text);
      continue;
    }
    if (pack.isEmpty()) {
      problem = NO_GAME;
    } else if (!cards.contains(*number)) {
      problem = QStringLiteral("No card %1 in this pack").arg(*number);
      refused.append(text);
    } else if (const CardBinding* binding = binding_of(pack, *number); binding && binding->guest != key) {
      problem = QStringLiteral("Card %1 is another phone's card").arg(*number);
      refused.append(text);
    } else if (!binding && !printed.contains(*number)) {
      printed.append(*number);
    }
  }
  found->printed_pack = pack;
  found->printed = printed;
  found->refused = refused;
  if (!problem.isEmpty()) note(key, problem);
  refresh({key});
}

void PhoneCards::phone_named(const QByteArray& key, const QString& typed) {
  if (!phones_.contains(key)) return;
  const QString name = guest_name_from_phone(typed);
  if (name == names_.value(key)) return;
  if (name.isEmpty())
    names_.remove(key);
  else
    names_.insert(key, name);
  changed();  // the claims list shows it
}

void PhoneCards::phone_claims(const QByteArray& key, const QString& typed) {
  if (!phones_.contains(key)) return;
  look();
  const QString& pack = show_.pack;
  const std::optional<QString> number = card_number_from_phone(typed);
  const CardBinding* binding = number ? binding_of(pack, *number) : nullptr;
  const QByteArray address = address_of(key);
  const auto too_soon = [this](const QHash<QByteArray, qint64>& last, const QByteArray& who) {
    const auto at = last.find(who);
    return at != last.end() && now_ms() - *at < CLAIM_SPACING_MS;
  };
  QString refusal;
  if (pack.isEmpty())
    refusal = NO_GAME;
  else if (!number)
    refusal = NOT_A_NUMBER;
  else if (!show_.registry.value(pack).contains(*number))
    refusal = QStringLiteral("No card %1 in this pack").arg(*number);
  else if (binding && binding->guest != key)
    refusal = QStringLiteral("Card %1 is another phone's card").arg(*number);
  else if (std::any_of(claims_.cbegin(), claims_.cend(), [&](const CardClaim& c) { return c.card == *number; }))
    refusal = QStringLiteral("Card %1 is already waiting for the host").arg(*number);
  else if (too_soon(last_claim_ms_, key) || too_soon(last_claim_from_ms_, address))
    refusal = QStringLiteral("One claim every 10 seconds: wait a moment");
  else
    refusal = queue_refusal(address);
  if (!refusal.isEmpty()) {
    note(key, refusal);
    return;
  }
  last_claim_ms_.insert(key, now_ms());
  last_claim_from_ms_.insert(address, now_ms());
  claim_from_.insert(*number, address);
  claims_.append(CardClaim{*number, binding != nullptr, QDateTime::currentDateTimeUtc(), key});
  qCInfo(log_phones) << "A phone claims BINGO on card" << *number;
  // Nothing plays on past a claim while the host wants it so; the phones
  // see the clock stop.
  if (pause_on_claim_) app_.pause_show();
  // On disk before the phone hears it was sent: a claim the phone was told
  // of outlives a crash.
  app_.journal_show();
  const QDateTime confirmed = confirmed_at(*number);
  note(key, confirmed.isValid()
                ? QStringLiteral("Claim sent: card %1 was %2").arg(*number, already_confirmed_text(confirmed))
                : QStringLiteral("Claim sent: the host will check card %1").arg(*number));
  refresh({key});
  changed();
}

QString PhoneCards::queue_refusal(const QByteArray& address) const {
  const QString full = QStringLiteral("The host has many claims waiting: try again soon");
  if (claims_.size() >= max_waiting_) return full;
  // A device with a claim waiting leaves room for one from every other
  // device in the room that has none: nobody floods out a real winner.
  QSet<QByteArray> waiting;
  for (const CardClaim& claim : claims_) waiting.insert(claim_from_.value(claim.card));
  if (!waiting.contains(address)) return {};
  QSet<QByteArray> others;
  for (auto phone = phones_.cbegin(); phone != phones_.cend(); ++phone)
    if (const QByteArray other = address_of(phone.key()); !waiting.contains(other)) others.insert(other);
  return claims_.size() + others.size() >= max_waiting_ ? full : QString();
}

// ---- what phones are sent ----

HitContext PhoneCards::marks_context() const {
  // Only what the room has been shown revealed: never the current answer
  // before its reveal, nor the answer of a question whose reveal was skipped.
  return HitContext{show_.revealed, std::nullopt};
}

PhoneCards::PackIndex PhoneCards::pack_index() const {
  PackIndex index;
  index.pack = show_.pack;
  for (const CardBinding& binding : bindings_) {
    if (binding.pack != index.pack) continue;
    index.cards_of[binding.guest].append(binding.card);
    index.owner_of.insert(binding.card, binding.guest);
    if (const auto from = card_from_.constFind(card_key(index.pack, binding.card)); from != card_from_.cend())
      ++index.held_from[*from];
  }
  index.given = int(index.owner_of.size() + asking_.size());
  return index;
}

std::shared_ptr<const PhoneCardFace> PhoneCards::face_of(const QString& pack, const QString& card) {
  const QString key = card_key(pack, card);
  if (const auto face = faces_.constFind(key); face != faces_.cend()) return *face;
  const QStringList squares = show_.registry.value(pack).value(card);
  if (squares.isEmpty()) return nullptr;
  auto face = std::make_shared<const PhoneCardFace>(phone_card_face(squares));
  faces_.insert(key, face);
  return face;
}

QList<PhoneCardView> PhoneCards::views_of(const QByteArray& key, const PackIndex& index, const HitContext& context) {
  QList<PhoneCardView> views;
  if (index.pack.isEmpty()) return views;
  const auto add = [&](const QString& card, bool digital) {
    std::shared_ptr<const PhoneCardFace> face = face_of(index.pack, card);
    if (!face) return;
    PhoneCardView view{card, digital, face, {}};
    view.hits.reserve(CARD_SQUARES);
    for (qsizetype i = 0; i < CARD_SQUARES; ++i)
      view.hits.append(i < face->normalised.size() && is_normalised_hit(face->normalised.at(i), context));
    views.append(view);
  };
  for (const QString& card : index.cards_of.value(key)) add(card, true);
  const auto phone = phones_.constFind(key);
  if (phone != phones_.cend() && phone->printed_pack == index.pack)
    for (const QString& card : phone->printed)
      if (!index.owner_of.contains(card)) add(card, false);
  return views;
}

void PhoneCards::refresh(const QList<QByteArray>& keys) { refresh(keys, marks_context()); }

void PhoneCards::refresh(const QList<QByteArray>& keys, const HitContext& context) {
  if (!app_.phone_room || !app_.phone_room->running()) return;
  const PackIndex index = pack_index();
  QHash<QByteArray, QStringList> waiting;
  for (const CardClaim& claim : std::as_const(claims_)) waiting[claim.guest].append(claim.card);
  QList<std::pair<QByteArray, QByteArray>> frames;
  for (const QByteArray& key : keys) {
    const auto phone = phones_.find(key);
    if (phone == phones_.end()) continue;
    const int held = std::max(int(index.cards_of.value(key).size()), index.held_from.value(address_of(key)));
    const bool offer = offer_ && ask_refusal(held, index.given).isEmpty();
    const QList<PhoneCardView> views = views_of(key, index, context);
    const QStringList claims = waiting.value(key);
    QByteArray state = sent_state(offer, views, claims, phone->refused);
    // Only a phone whose cards, marks, offer or claims changed is written to.
    if (state == phone->sent) continue;
    phone->sent = std::move(state);
    frames.append({key, cards_frame_json(offer, views, claims, phone->refused)});
  }
  if (!frames.isEmpty()) app_.phone_room->send_each(frames);
}

void PhoneCards::refresh_all() { refresh(phones_.keys()); }

void PhoneCards::show_changed() {
  look();
  const HitContext context = marks_context();
  const QString stamp = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(show_.pack)
                            .arg(context.played_answers.size())
                            .arg(show_.called)
                            .arg(show_.question)
                            .arg(show_.mode);
  if (stamp == marks_stamp_) return;
  marks_stamp_ = stamp;
  refresh(phones_.keys(), context);
  // The console's claims say whether each card is complete now.
  if (!claims_.isEmpty()) changed();
}

void PhoneCards::note(const QByteArray& key, const QString& text) {
  if (app_.phone_room && app_.phone_room->running()) app_.phone_room->send_to(key, note_frame_json(text));
}

void PhoneCards::changed() {
  if (on_change) on_change();
}

}  // namespace trivora
