#include "app/trivora_app.h"
#include "base/logging.h"
#include "phones/phone_room.h"

namespace trivora {

QString TrivoraApp::start_phone_server(const QHostAddress& address, quint16 port) {
  if (!phone_room) phone_room = std::make_unique<PhoneRoom>(*this);
  QString failure;
  const QString url = phone_room->start(address, port, failure);
  if (url.isEmpty()) {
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

void TrivoraApp::publish_to_phones() {
  if (phone_room && phone_room->running()) phone_room->publish();
}

void TrivoraApp::toggle_join_on_tv() { tv_shows_join = !tv_shows_join; }

}  // namespace trivora
