/*
 * TrivoraApp's hooks between the host's controls and the phones: they start and stop the guest
 * server, pass waiting claims to and from the card desk, load its bindings, and verify the oldest
 * claim. PhoneRoom is made on first use and kept. The card desk may be absent, and then the claim
 * hooks do nothing or give empty results.
 */
#include <QLabel>
#include <QLineEdit>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "cards/verification_window.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"

namespace trivora {

QString TrivoraApp::start_phone_server(const QHostAddress& address, quint16 port) {
  if (!phone_room) phone_room = std::make_unique<PhoneRoom>(*this);
  QString failure;
  // An empty URL means the start failed, with the reason written into failure.
  const QString url = phone_room->start(address, port, failure);
  if (url.isEmpty()) {
    // Any failure other than PORT_IN_USE is taken as the computer being on no network.
    const QString detail = failure == PORT_IN_USE
                               ? QStringLiteral("Another program uses port %1. Pick another port.").arg(port)
                               : QStringLiteral(
                                     "This computer is on no network. Join a Wi-Fi or plug in a "
                                     "router, then try again.");
    dialogs->warning(QStringLiteral("Phones"), failure + QStringLiteral("\n\n") + detail);
  }
  return url;
}

void TrivoraApp::stop_phone_server() {
  if (phone_room) phone_room->stop();
}

QList<CardClaim> TrivoraApp::waiting_claims() const { return phone_cards ? phone_cards->claims() : QList<CardClaim>(); }

void TrivoraApp::restore_waiting_claims(const QList<CardClaim>& claims) {
  if (phone_cards) phone_cards->restore_claims(claims);
}

std::optional<std::pair<QString, QString>> TrivoraApp::load_digital_cards() {
  if (!phone_cards) return std::nullopt;
  const auto kept = phone_cards->load();
  if (!kept) return std::nullopt;
  // The bindings file's path, paired with the kept copy of the unreadable file that load() gives.
  return std::pair{join_path(DATA_FOLDER, PHONE_CARDS_FILE), *kept};
}

void TrivoraApp::toggle_phone_server() {
  if (phone_room && phone_room->running()) {
    stop_phone_server();
    return;
  }
  if (!phone_room) phone_room = std::make_unique<PhoneRoom>(*this);
  // Starts on the remembered address and port. The main window takes focus whether or not the
  // start succeeded.
  start_phone_server(phone_room->chosen_address, phone_room->chosen_port);
  focus_main_window();
}

void TrivoraApp::toggle_join_on_tv() {
  tv_shows_join = !tv_shows_join;
  remember_phone_room();
  show_feed.tell(ShowFeed::Room);
}

void TrivoraApp::verify_next_claim() {
  if (!phone_cards || phone_cards->claims().isEmpty()) return;
  const CardClaim claim = phone_cards->claims().first();
  open_bingo_menu();
  // Without the entry field, the claim stays waiting, unsettled.
  if (!ent_verify_menu) return;
  ent_verify_menu->setText(claim.card);
  verify_in_menu();
  // The center judged it as typed; the phone hears the same verdict.
  const bool judged = verification_active && verification_cid == claim.card;
  const bool wins = judged && verification_wins;
  // A card that already won in this game says so beside the verdict.
  const QDateTime confirmed = phone_cards->confirmed_at(claim.card);
  auto* center = dynamic_cast<VerificationWindow*>(bingo_menu_window.data());
  if (judged && confirmed.isValid() && center)
    center->verdict()->setText(center->verdict()->text() + QLatin1Char('\n') + already_confirmed_text(confirmed));
  phone_cards->settle_oldest(wins);
}

}  // namespace trivora
