#include "server/phone_server.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#include "base/logging.h"
#include "server/guest_token.h"
#include "server/response_headers.h"
#include "server/websocket_frame.h"

namespace trivora {

namespace {

// The close codes the page knows: 4001 the host made a new code (scan
// again), 1008 a rule was broken, 1001 the server went away.
constexpr int CLOSE_NEW_CODE = 4001;

// The system's send buffer of a TV mirror's connection (the system doubles
// it): enough for ten frames a second on any usable link, and little of a
// frame waiting in the network's queues ahead of the phones' frames. The
// rest of a frame waits in the socket, where the server sees it.
constexpr int MIRROR_SEND_BUFFER = 32 * 1024;
// How often a held mirror frame checks whether its screen took the last one.
constexpr int HELD_FRAME_CHECK_MS = 20;

QByteArray content_type_for(QByteArrayView name) {
  if (name.endsWith(".js")) return "text/javascript; charset=utf-8";
  if (name.endsWith(".css")) return "text/css; charset=utf-8";
  if (name.endsWith(".svg")) return "image/svg+xml";
  return "text/html; charset=utf-8";
}

QByteArray peer_of(const QHostAddress& address) { return address.toString().toLatin1(); }

QByteArray peer_key(const QByteArray& peer, quint16 port) { return peer + '#' + QByteArray::number(port); }

// The request a socket made, read back from its URL for its route.
PhoneRoute socket_route(const QWebSocket* socket) {
  HttpRequest request;
  const QUrl url = socket->requestUrl();
  request.path = url.path(QUrl::FullyEncoded).toLatin1();
  request.query = url.query(QUrl::FullyEncoded).toLatin1();
  return route_for(request);
}

}  // namespace

PhoneServer::PhoneServer(PhoneServerLimits limits, QObject* parent) : ThreadMailbox(parent), limits_(limits) {
  clock_.start();
  for (const char* name : {"phone.html", "tv.html", "lost.html", "phone.js", "phone.css", "tv.js", "icon.svg"}) {
    QFile file(QStringLiteral(":/phones/") + QLatin1String(name));
    if (file.open(QIODevice::ReadOnly))
      files_.insert(name, served_page_file(name, file.readAll()));
    else
      qCWarning(log_phones) << "The page file" << name << "is missing from the program";
  }
}

PhoneServer::~PhoneServer() { close_all(); }

quint16 PhoneServer::listen(const QHostAddress& address, quint16 port, bool try_next, QString& failure) {
  close_all();
  if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
    failure = NO_NETWORK;
    return 0;
  }
  tcp_ = new QTcpServer(this);
  tcp_->setListenBacklogSize(limits_.listen_backlog);
  tcp_->setMaxPendingConnections(limits_.listen_backlog);
  bool listening = false;
  const int tries = try_next && port != 0 ? 10 : 1;
  for (int i = 0; i < tries && !listening; ++i) listening = tcp_->listen(address, quint16(port + i));
  if (!listening) {
    const auto error = tcp_->serverError();
    failure = error == QAbstractSocket::AddressInUseError ? PORT_IN_USE : NO_NETWORK;
    qCWarning(log_phones) << "The guest server could not listen:" << tcp_->errorString();
    delete tcp_;
    tcp_ = nullptr;
    return 0;
  }
  name_.host = address.toString().toLatin1();
  name_.port = tcp_->serverPort();

  ws_ = new QWebSocketServer(QStringLiteral("Trivora"), QWebSocketServer::NonSecureMode, this);
  ws_->setHandshakeTimeout(std::chrono::milliseconds(limits_.request_ms));
  ws_->setMaxPendingConnections(limits_.listen_backlog);
  connect(ws_, &QWebSocketServer::newConnection, this, &PhoneServer::on_socket_joined);
  connect(tcp_, &QTcpServer::pendingConnectionAvailable, this, &PhoneServer::on_new_connection);

  sweep_timer_ = new QTimer(this);
  sweep_timer_->setInterval(1000);
  connect(sweep_timer_, &QTimer::timeout, this, &PhoneServer::sweep);
  sweep_timer_->start();
  counts_timer_ = new QTimer(this);
  counts_timer_->setInterval(200);
  counts_timer_->setSingleShot(true);
  connect(counts_timer_, &QTimer::timeout, this, [this] {
    counts_dirty_ = false;
    emit counts_changed(phones_, mirrors_);
  });
  return name_.port;
}

void PhoneServer::close_all() {
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->close(QWebSocketProtocol::CloseCodeGoingAway);
    it.key()->deleteLater();
  }
  guests_.clear();
  by_key_.clear();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  pending_.clear();
  upgrading_.clear();
  handed_.clear();
  per_peer_.clear();
  admitted_.clear();
  mirror_peers_.clear();
  delete ws_;  // takes the sockets still in their handshake with it
  ws_ = nullptr;
  delete tcp_;
  tcp_ = nullptr;
  delete sweep_timer_;
  sweep_timer_ = nullptr;
  delete counts_timer_;
  counts_timer_ = nullptr;
  phones_ = 0;
  mirrors_ = 0;
  update_mirror_sizes();
  emit counts_changed(0, 0);
}

void PhoneServer::set_code(const QByteArray& code, bool drop) {
  code_ = code;
  if (!drop) return;
  // A locked room keeps the guests and screens it has seen: they may join
  // again with the new code, and no one else may.
  if (!locked_) {
    admitted_.clear();
    mirror_peers_.clear();
  }
  const QList<QWebSocket*> sockets = guests_.keys();
  for (QWebSocket* socket : sockets) {
    socket->sendTextMessage(QStringLiteral("{\"t\":\"bye\",\"why\":\"code\"}"));
    drop_guest(socket, nullptr, CLOSE_NEW_CODE);
  }
}

void PhoneServer::set_locked(bool locked) { locked_ = locked; }

bool PhoneServer::send_frame(QWebSocket* socket, const Guest& guest, const QByteArray& json, const QByteArray& wire,
                             const QByteArray& json_after) {
  QTcpSocket* tcp = guest.tcp.data();
  if (!tcp) {
    socket->sendTextMessage(QString::fromUtf8(json));
    if (!json_after.isEmpty()) socket->sendTextMessage(QString::fromUtf8(json_after));
    return true;
  }
  const qint64 queued = tcp->bytesToWrite();
  if (queued + wire.size() > limits_.max_backlog) return false;
  // Whole frames only, and on this thread only, so they never interleave
  // with the socket's own pings and closes. With nothing queued before it,
  // the frame goes straight to the system in one call, and only what the
  // system did not take is queued behind it.
  qint64 sent = 0;
#ifdef Q_OS_UNIX
  const qintptr fd = tcp->socketDescriptor();
  if (queued == 0 && fd >= 0) {
    const ssize_t n = ::send(int(fd), wire.constData(), size_t(wire.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent = n;
  }
#endif
  if (sent < wire.size()) tcp->write(wire.constData() + sent, wire.size() - sent);
  return true;
}

void PhoneServer::drop_overrun(const QList<QWebSocket*>& overrun) {
  for (QWebSocket* socket : overrun) {
    const QPointer<QTcpSocket> tcp = guests_.value(socket).tcp;
    drop_guest(socket, "a send queue over its limit");
    // Cut off at once: a close waits behind the very backlog that never
    // leaves.
    if (tcp) tcp->abort();
  }
}

bool PhoneServer::over_backlog(const Guest& guest) const {
  const QTcpSocket* tcp = guest.tcp.data();
  if (!tcp) return false;
  // A screen is sent a picture only when nothing waits before it, and a
  // JPEG is under a byte a pixel (about two thirds for pure noise).
  const qint64 picture = guest.mirror ? qint64(MIRROR_MAX_W) * MIRROR_MAX_H : 0;
  return tcp->bytesToWrite() > limits_.max_backlog + picture;
}

void PhoneServer::send_all_phones(const QByteArray& json, const QByteArray& wire, const QByteArray& json_after) {
  QList<QWebSocket*> overrun;
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (it->mirror) continue;
    if (!send_frame(it.key(), *it, json, wire, json_after)) overrun.append(it.key());
  }
  drop_overrun(overrun);
}

void PhoneServer::publish(const QByteArray& json, const QByteArray& answers) {
  if (!json.isEmpty()) {
    last_json_ = json;
    last_wire_ = websocket_text_frame(json);
  }
  if (!answers.isEmpty()) {
    answers_json_ = answers;
    answers_wire_ = websocket_text_frame(answers);
  }
  // A reveal changes both: one write to each phone, not two.
  if (json.isEmpty())
    send_all_phones(answers_json_, answers_wire_);
  else if (answers.isEmpty())
    send_all_phones(last_json_, last_wire_);
  else
    send_all_phones(last_json_, last_wire_ + answers_wire_, answers_json_);
}

void PhoneServer::tell_all(const QByteArray& json) { send_all_phones(json, websocket_text_frame(json)); }

void PhoneServer::send_mirror_frame(QSize size, const QByteArray& jpeg) {
  // At most one frame on its way to each screen: one still taking the last
  // frame is held this one instead, sent once the last has arrived, and the
  // frames between are skipped. So frames never pile up behind a slow link,
  // in the server or in the network's queues, where the phones' small
  // frames would wait behind them; and the newest picture always arrives.
  bool holding = false;
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (!it->mirror || it->size != size) continue;
    if (mirror_drained(it.key(), *it)) {
      it->held_frame.clear();
      it.key()->sendBinaryMessage(jpeg);
    } else {
      it->held_frame = jpeg;
      it->held_size = size;
      holding = true;
    }
  }
  if (!holding) return;
  if (!held_timer_) {
    held_timer_ = new QTimer(this);
    held_timer_->setInterval(HELD_FRAME_CHECK_MS);
    connect(held_timer_, &QTimer::timeout, this, &PhoneServer::send_held_frames);
  }
  if (!held_timer_->isActive()) held_timer_->start();
}

bool PhoneServer::mirror_drained(QWebSocket* socket, const Guest& guest) {
  if (socket->bytesToWrite() > 0) return false;
#ifdef Q_OS_LINUX
  // What the system has not sent or the screen not acknowledged.
  const QTcpSocket* tcp = guest.tcp.data();
  int unacknowledged = 0;
  if (tcp && tcp->socketDescriptor() >= 0 && ::ioctl(int(tcp->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0)
    return unacknowledged == 0;
#else
  Q_UNUSED(guest);
#endif
  return true;
}

void PhoneServer::send_held_frames() {
  bool holding = false;
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (it->held_frame.isEmpty()) continue;
    if (it->held_size != it->size) {
      it->held_frame.clear();  // the screen asked for another size since
    } else if (mirror_drained(it.key(), *it)) {
      it.key()->sendBinaryMessage(std::exchange(it->held_frame, QByteArray()));
    } else {
      holding = true;
    }
  }
  if (!holding) held_timer_->stop();
}

QList<QSize> PhoneServer::mirror_sizes() const {
  const std::lock_guard lock(sizes_mutex_);
  return sizes_;
}

int PhoneServer::connections_from(const QByteArray& peer) const { return per_peer_.value(peer); }

bool PhoneServer::had_mirror(const QByteArray& peer) const { return mirror_peers_.contains(peer); }

int PhoneServer::mirrors_joining() const {
  int joining = 0;
  for (const Pending& upgrade : upgrading_) joining += upgrade.mirror ? 1 : 0;
  return joining;
}

void PhoneServer::on_new_connection() {
  while (tcp_ && tcp_->hasPendingConnections()) {
    QTcpSocket* socket = tcp_->nextPendingConnection();
    if (!socket) break;
    const QByteArray peer = peer_of(socket->peerAddress());
    const bool full = open_count() >= limits_.max_connections;
    if (connections_from(peer) >= limits_.per_address || (full && !make_room(peer))) {
      qCWarning(log_phones) << "Refused a connection from" << peer.constData()
                            << (full ? "(server full)" : "(too many from it)");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    // The head is at most 8 KiB: the socket holds no more than that unread.
    socket->setReadBufferSize(2 * MAX_REQUEST_HEAD);
    pending_.insert(socket, Pending{peer, now_ms() + limits_.request_ms, now_ms()});
    ++per_peer_[peer];
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_request_bytes(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      const auto it = pending_.find(socket);
      if (it == pending_.end()) return;
      if (--per_peer_[it->peer] <= 0) per_peer_.remove(it->peer);
      pending_.erase(it);
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) on_request_bytes(socket);
  }
}

bool PhoneServer::make_room(const QByteArray& newcomer) {
  // Only requests still coming in give way: joined phones and screens and
  // handshakes in progress keep their places.
  QList<QTcpSocket*> sockets;
  QList<UnfinishedRequest> requests;
  sockets.reserve(pending_.size());
  requests.reserve(pending_.size());
  for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
    sockets.append(it.key());
    requests.append({it->peer, it->since_ms});
  }
  const qsizetype chosen = request_giving_way(requests, newcomer);
  if (chosen < 0) return false;
  QTcpSocket* socket = sockets.at(chosen);
  const QByteArray& peer = requests.at(chosen).peer;
  qCWarning(log_phones) << "Dropped an unfinished request from" << peer.constData() << "to make room";
  if (--per_peer_[peer] <= 0) per_peer_.remove(peer);
  pending_.remove(socket);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  return true;
}

void PhoneServer::answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                         bool head_only) {
  QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + status_text(status) + "\r\n";
  if (!type.isEmpty()) response += "Content-Type: " + type + "\r\n";
  response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  response += "Connection: close\r\n";
  response += guarded_headers();
  response += "\r\n";
  if (!head_only) response += body;
  const auto it = pending_.find(socket);
  if (it != pending_.end()) {
    if (--per_peer_[it->peer] <= 0) per_peer_.remove(it->peer);
    pending_.erase(it);
  }
  socket->disconnect(this);
  socket->write(response);
  socket->disconnectFromHost();
  // Deleted once the answer has left, or at the latest with the server.
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

void PhoneServer::on_request_bytes(QTcpSocket* socket) {
  if (!pending_.contains(socket)) return;
  // Peeked, not read: a socket request stays in the buffer for the handshake.
  const QByteArray bytes = socket->peek(MAX_REQUEST_HEAD + 4);
  const HttpRead read = read_http_request(bytes);
  if (read.kind == HttpRead::Kind::NeedMore) return;
  const QByteArray peer = pending_.value(socket).peer;
  if (read.kind == HttpRead::Kind::Refused) {
    qCWarning(log_phones) << "Refused a malformed request from" << peer.constData() << "with" << read.status;
    answer(socket, read.status);
    return;
  }
  const HttpRequest& request = read.request;
  const bool head = request.method == "HEAD";
  if (!host_is_ours(request, name_)) {
    qCWarning(log_phones) << "Refused a request for another host from" << peer.constData();
    answer(socket, 400);
    return;
  }
  const PhoneRoute route = route_for(request);
  const bool code_ok = !code_.isEmpty() && same_code(route.code, code_);
  switch (route.kind) {
    case PhoneRoute::Kind::NotFound:
      // A guest who typed the address by hand, or kept an old one, reads
      // what to do; nothing in the page names the code.
      answer(socket, 404, content_type_for("lost.html"), files_.value("lost.html"), head);
      return;
    case PhoneRoute::Kind::Static:
      answer(socket, 200, content_type_for(route.static_name), files_.value(route.static_name), head);
      return;
    case PhoneRoute::Kind::PhonePage:
    case PhoneRoute::Kind::TvPage:
      if (!code_ok) {
        qCWarning(log_phones) << "Refused a page with a wrong code from" << peer.constData();
        answer(socket, 404, content_type_for("lost.html"), files_.value("lost.html"), head);
        return;
      }
      answer(socket, 200, content_type_for("page.html"),
             files_.value(route.kind == PhoneRoute::Kind::PhonePage ? "phone.html" : "tv.html"), head);
      return;
    case PhoneRoute::Kind::Socket: break;
  }

  // A socket: the code, the origin, the room's lock and the mirror cap, all
  // before the upgrade.
  int refusal = 0;
  const char* why = nullptr;
  if (head || !wants_upgrade(request)) {
    refusal = 400;
    why = "not an upgrade";
  } else if (!code_ok) {
    refusal = 403;
    why = "a wrong code";
  } else if (!origin_is_ours(request, name_)) {
    refusal = 403;
    why = "a foreign origin";
  } else if (!route.tv && locked_ && !admitted_.contains(route.token)) {
    refusal = 403;
    why = "joining is locked";
  } else if (route.tv && locked_ && !had_mirror(peer)) {
    // A screen already in stays; one whose link dropped (a TV on a shaky
    // Wi-Fi) comes back from its address.
    refusal = 403;
    why = "joining is locked";
  } else if (route.tv && mirrors_ + mirrors_joining() >= limits_.max_mirrors) {
    // Screens still in their handshake count too: requests that arrive
    // together would otherwise all pass before the first one joins.
    refusal = 503;
    why = "too many screens";
  }
  if (refusal) {
    qCWarning(log_phones) << "Refused a socket from" << peer.constData() << "for" << why;
    answer(socket, refusal);
    return;
  }
  pending_.remove(socket);
  socket->disconnect(this);
  const QByteArray key = peer_key(peer, socket->peerPort());
  // Counted until it joins, fails or outlives its handshake time.
  upgrading_.insert(key, Pending{peer, now_ms() + limits_.request_ms + 1000, now_ms(), route.tv});
  handed_.insert(key, socket);
  // Frames leave as they are written: a phone's cards frame right behind
  // its snapshot must not wait for the phone's delayed acknowledgement.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QObject::destroyed, this, [this, key] {
    forget_upgrade(key);
    handed_.remove(key);
  });
  socket->setParent(nullptr);
  ws_->handleConnection(socket);
}

void PhoneServer::forget_upgrade(const QByteArray& key) {
  const auto it = upgrading_.find(key);
  if (it == upgrading_.end()) return;
  if (--per_peer_[it->peer] <= 0) per_peer_.remove(it->peer);
  upgrading_.erase(it);
}

void PhoneServer::on_socket_joined() {
  while (ws_ && ws_->hasPendingConnections()) {
    QWebSocket* socket = ws_->nextPendingConnection();
    if (!socket) break;
    socket->setParent(this);
    const QByteArray peer = peer_of(socket->peerAddress());
    const QByteArray key = peer_key(peer, socket->peerPort());
    if (!upgrading_.remove(key)) ++per_peer_[peer];  // counted already while it was upgrading

    const PhoneRoute route = socket_route(socket);
    Guest guest;
    guest.peer = peer;
    guest.tcp = handed_.take(key);
    if (!route.tv) guest.key = guest_key(route.token);
    guest.mirror = route.tv;
    guest.size = QSize(route.width, route.height);
    guest.last_heard_ms = now_ms();
    socket->setMaxAllowedIncomingFrameSize(MAX_PHONE_MESSAGE);
    socket->setMaxAllowedIncomingMessageSize(MAX_PHONE_MESSAGE);
    socket->setReadBufferSize(2 * MAX_PHONE_MESSAGE);
    guests_.insert(socket, guest);
    if (guest.mirror) {
      ++mirrors_;
      update_mirror_sizes();
      if (!locked_) mirror_peers_.insert(peer);
      if (guest.tcp) guest.tcp->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, MIRROR_SEND_BUFFER);
    } else {
      ++phones_;
      if (!locked_) admitted_.insert(route.token);
      by_key_.insert(guest.key, socket);
    }
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { on_text(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket] { drop_guest(socket, "a binary message"); });
    connect(socket, &QWebSocket::pong, this, [this, socket] {
      const auto it = guests_.find(socket);
      if (it == guests_.end()) return;
      // A pong answers one of the server's pings; any other is a message
      // like the rest and spends the budget. (Pings are answered inside the
      // socket, unseen: their answers count against the backlog below.)
      if (it->pings_unanswered > 0) {
        --it->pings_unanswered;
      } else if (!it->budget.spend(now_ms())) {
        drop_guest(socket, "too many messages");
        return;
      }
      it->last_heard_ms = now_ms();
    });
    if (guest.tcp) {
      // The socket reads (and answers pings) in a call queued on each
      // arrival; this one is queued behind it, so it sees what the reading
      // left waiting to leave.
      connect(
          guest.tcp, &QTcpSocket::readyRead, this,
          [this, watched = QPointer<QWebSocket>(socket)] {
            const auto it = guests_.constFind(watched.data());
            if (it != guests_.cend() && over_backlog(*it)) drop_overrun({watched.data()});
          },
          Qt::QueuedConnection);
    }
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop_guest(socket, nullptr); });
    if (!guest.mirror && !last_wire_.isEmpty() && !send_frame(socket, guest, last_json_, last_wire_)) {
      drop_overrun({socket});
      continue;
    }
    if (!guest.mirror && !answers_wire_.isEmpty() && !send_frame(socket, guest, answers_json_, answers_wire_)) {
      drop_overrun({socket});
      continue;
    }
    if (!guest.mirror) emit phone_joined(guest.key, guest.peer);
    note_counts();
  }
}

void PhoneServer::on_text(QWebSocket* socket, const QString& text) {
  const auto it = guests_.find(socket);
  if (it == guests_.end()) return;
  if (!it->budget.spend(now_ms())) {
    drop_guest(socket, "too many messages");
    return;
  }
  const std::optional<PhoneMessage> message = read_phone_message(text.toUtf8());
  if (!message) {
    drop_guest(socket, "a message it may not send");
    return;
  }
  it->last_heard_ms = now_ms();
  if (message->kind == PhoneMessage::Kind::Size && it->mirror) {
    it->size = QSize(message->width, message->height);
    update_mirror_sizes();
    note_counts();  // the show sends the picture again, at the new size
    return;
  }
  if (it->mirror) return;
  switch (message->kind) {
    case PhoneMessage::Kind::Follow: emit phone_follows(it->key, message->cards); break;
    case PhoneMessage::Kind::Ask: emit phone_asks(it->key); break;
    case PhoneMessage::Kind::Bingo: emit phone_claims(it->key, message->card); break;
    case PhoneMessage::Kind::Name: emit phone_named(it->key, message->name); break;
    default: break;
  }
}

void PhoneServer::send_to_key(const QByteArray& key, const QByteArray& json, QList<QWebSocket*>& overrun) {
  const QByteArray wire = websocket_text_frame(json);
  for (auto it = by_key_.constFind(key); it != by_key_.cend() && it.key() == key; ++it) {
    const auto guest = guests_.constFind(it.value());
    if (guest != guests_.cend() && !send_frame(it.value(), *guest, json, wire)) overrun.append(it.value());
  }
}

void PhoneServer::send_to(const QByteArray& key, const QByteArray& json) {
  QList<QWebSocket*> overrun;
  send_to_key(key, json, overrun);
  drop_overrun(overrun);
}

void PhoneServer::send_each(const QList<std::pair<QByteArray, QByteArray>>& frames) {
  QList<QWebSocket*> overrun;
  for (const auto& [key, json] : frames) send_to_key(key, json, overrun);
  drop_overrun(overrun);
}

void PhoneServer::drop_guest(QWebSocket* socket, const char* why, int close_code) {
  const auto it = guests_.find(socket);
  if (it == guests_.end()) return;
  if (why) qCWarning(log_phones) << "Dropped a socket from" << it->peer.constData() << "for" << why;
  if (--per_peer_[it->peer] <= 0) per_peer_.remove(it->peer);
  const bool mirror = it->mirror;
  const QByteArray key = it->key;
  guests_.erase(it);
  if (mirror) {
    --mirrors_;
    update_mirror_sizes();
  } else {
    --phones_;
    by_key_.remove(key, socket);
    if (!by_key_.contains(key)) emit phone_left(key);
  }
  socket->disconnect(this);
  if (socket->state() != QAbstractSocket::UnconnectedState) socket->close(QWebSocketProtocol::CloseCode(close_code));
  socket->deleteLater();
  note_counts();
}

void PhoneServer::sweep() {
  const qint64 now = now_ms();
  // Requests that never finish are cut off; sooner when the places run
  // short, so slow ones do not hold those phones need.
  const bool crowded = qint64(open_count()) * 100 >= qint64(limits_.max_connections) * limits_.crowded_percent;
  QList<QTcpSocket*> late;
  for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
    const qint64 deadline =
        crowded ? std::min(it->deadline_ms, it->since_ms + limits_.crowded_request_ms) : it->deadline_ms;
    if (now >= deadline) late.append(it.key());
  }
  for (QTcpSocket* socket : late) {
    qCWarning(log_phones) << "Dropped a request from" << pending_.value(socket).peer.constData()
                          << "that did not finish in time";
    answer(socket, 408);
  }
  QList<QByteArray> stale;
  for (auto it = upgrading_.cbegin(); it != upgrading_.cend(); ++it)
    if (now >= it->deadline_ms) stale.append(it.key());
  for (const QByteArray& key : stale) forget_upgrade(key);
  QList<QWebSocket*> overrun;
  for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
    if (over_backlog(*it)) overrun.append(it.key());
  drop_overrun(overrun);
  // Sockets that stopped answering are dropped; the others are pinged.
  QList<QWebSocket*> silent;
  for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
    if (now - it->last_heard_ms > limits_.silent_ms) silent.append(it.key());
  for (QWebSocket* socket : silent) drop_guest(socket, "silence");
  if (now - last_ping_ms_ >= limits_.ping_ms) {
    last_ping_ms_ = now;
    for (auto it = guests_.begin(); it != guests_.end(); ++it) {
      it.key()->ping();
      ++it->pings_unanswered;
    }
  }
  if (now - last_alive_ms_ >= limits_.alive_ms) {
    last_alive_ms_ = now;
    const QByteArray alive = QByteArrayLiteral("{\"t\":\"alive\"}");
    const QByteArray wire = websocket_text_frame(alive);
    overrun.clear();
    for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
      if (!it->mirror && !send_frame(it.key(), *it, alive, wire)) overrun.append(it.key());
    drop_overrun(overrun);
  }
  // The address may have gone with its interface (a laptop off the Wi-Fi).
  if (tcp_ && !QNetworkInterface::allAddresses().contains(tcp_->serverAddress())) emit address_lost();
}

void PhoneServer::note_counts() {
  if (counts_dirty_ || !counts_timer_) return;
  counts_dirty_ = true;
  counts_timer_->start();
}

void PhoneServer::update_mirror_sizes() {
  QList<QSize> sizes;
  for (const Guest& guest : std::as_const(guests_))
    if (guest.mirror && !sizes.contains(guest.size)) sizes.append(guest.size);
  const std::lock_guard lock(sizes_mutex_);
  sizes_ = sizes;
}

}  // namespace trivora
