#include "server/phone_server.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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
#include "server/websocket_handshake.h"

namespace trivora {

namespace {

// The close codes the page knows: 4001 the host made a new code (scan
// again), 1008 a rule was broken, 1001 the server went away.
constexpr int CLOSE_NEW_CODE = 4001;

// How long a socket sent away has to answer the server's close frame before
// its connection is cut.
constexpr int CLOSE_WAIT_MS = 2000;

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
  // Every socket hears that the server goes away; the connections close
  // behind the close frames.
  const QByteArray going = websocket_close_frame(CLOSE_GOING_AWAY);
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    QTcpSocket* socket = it.key();
    socket->disconnect(this);
    write_now(socket, going);
    socket->disconnectFromHost();
    socket->deleteLater();
  }
  guests_.clear();
  by_key_.clear();
  for (auto it = closing_.begin(); it != closing_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  closing_.clear();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  pending_.clear();
  per_peer_.clear();
  admitted_.clear();
  mirror_peers_.clear();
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
  const QByteArray bye = websocket_text_frame("{\"t\":\"bye\",\"why\":\"code\"}");
  const QList<QTcpSocket*> sockets = guests_.keys();
  for (QTcpSocket* socket : sockets) {
    write_now(socket, bye);
    drop_guest(socket, nullptr, CLOSE_NEW_CODE);
  }
}

void PhoneServer::set_locked(bool locked) { locked_ = locked; }

void PhoneServer::write_now(QTcpSocket* socket, const QByteArray& bytes) {
  // Whole frames only, and on this thread only, so frames never interleave.
  // With nothing queued before them, the bytes go straight to the system in
  // one call, and only what the system did not take is queued behind them.
  qint64 sent = 0;
#ifdef Q_OS_UNIX
  const qintptr fd = socket->socketDescriptor();
  if (socket->bytesToWrite() == 0 && fd >= 0) {
    const ssize_t n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent = n;
  }
#endif
  if (sent < bytes.size()) socket->write(bytes.constData() + sent, bytes.size() - sent);
}

bool PhoneServer::send_frame(QTcpSocket* socket, const QByteArray& wire) {
  if (socket->bytesToWrite() + wire.size() > limits_.max_backlog) return false;
  write_now(socket, wire);
  return true;
}

void PhoneServer::drop_overrun(const QList<QTcpSocket*>& overrun) {
  for (QTcpSocket* socket : overrun) cut_guest(socket, "a send queue over its limit");
}

bool PhoneServer::over_backlog(const QTcpSocket* socket, const Guest& guest) const {
  // A screen is sent a picture only when nothing waits before it, and a
  // JPEG is under a byte a pixel (about two thirds for pure noise).
  const qint64 picture = guest.mirror ? qint64(MIRROR_MAX_W) * MIRROR_MAX_H : 0;
  return socket->bytesToWrite() > limits_.max_backlog + picture;
}

void PhoneServer::send_all_phones(const QByteArray& wire) {
  QList<QTcpSocket*> overrun;
  for (auto it = guests_.cbegin(); it != guests_.cend(); ++it) {
    if (it->mirror) continue;
    if (!send_frame(it.key(), wire)) overrun.append(it.key());
  }
  drop_overrun(overrun);
}

void PhoneServer::publish(const QByteArray& json, const QByteArray& answers) {
  if (!json.isEmpty()) last_wire_ = websocket_text_frame(json);
  if (!answers.isEmpty()) answers_wire_ = websocket_text_frame(answers);
  // A reveal changes both: one write to each phone, not two.
  if (json.isEmpty())
    send_all_phones(answers_wire_);
  else if (answers.isEmpty())
    send_all_phones(last_wire_);
  else
    send_all_phones(last_wire_ + answers_wire_);
}

void PhoneServer::tell_all(const QByteArray& json) { send_all_phones(websocket_text_frame(json)); }

void PhoneServer::send_mirror_frame(QSize size, const QByteArray& jpeg) {
  // At most one frame on its way to each screen: one still taking the last
  // frame is held this one instead, sent once the last has arrived, and the
  // frames between are skipped. So frames never pile up behind a slow link,
  // in the server or in the network's queues, where the phones' small
  // frames would wait behind them; and the newest picture always arrives.
  QByteArray wire;  // built once for every screen of the size
  bool holding = false;
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (!it->mirror || it->size != size) continue;
    if (wire.isEmpty()) wire = websocket_binary_frame(jpeg);
    if (mirror_drained(it.key())) {
      it->held_frame.clear();
      write_now(it.key(), wire);
    } else {
      it->held_frame = wire;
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

bool PhoneServer::mirror_drained(const QTcpSocket* socket) {
  if (socket->bytesToWrite() > 0) return false;
#ifdef Q_OS_LINUX
  // What the system has not sent or the screen not acknowledged.
  int unacknowledged = 0;
  if (socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0)
    return unacknowledged == 0;
#endif
  return true;
}

void PhoneServer::send_held_frames() {
  bool holding = false;
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (it->held_frame.isEmpty()) continue;
    if (it->held_size != it->size) {
      it->held_frame.clear();  // the screen asked for another size since
    } else if (mirror_drained(it.key())) {
      write_now(it.key(), std::exchange(it->held_frame, QByteArray()));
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
  // Only requests still coming in give way: joined phones and screens keep
  // their places.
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

void PhoneServer::answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body, bool head_only,
                         const QByteArray& extra_headers) {
  QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + status_text(status) + "\r\n";
  if (!type.isEmpty()) response += "Content-Type: " + type + "\r\n";
  response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  response += "Connection: close\r\n";
  response += extra_headers;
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
  // Peeked, not read, until the request is whole: a socket's frames may
  // follow its head in the same bytes.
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

  // A socket: the handshake, the code, the origin, the room's lock and the
  // mirror cap, all before the upgrade.
  int refusal = 0;
  const char* why = nullptr;
  if (head || !wants_upgrade(request)) {
    refusal = 400;
    why = "not an upgrade";
  } else if (const int handshake = websocket_refusal(request)) {
    refusal = handshake;
    why = "a handshake it may not make";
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
  } else if (route.tv && mirrors_ >= limits_.max_mirrors) {
    // A screen joins as its request is answered, so screens whose requests
    // arrive together are counted one after the other.
    refusal = 503;
    why = "too many screens";
  }
  if (refusal) {
    qCWarning(log_phones) << "Refused a socket from" << peer.constData() << "for" << why;
    answer(socket, refusal, {}, {}, false, websocket_refusal_headers(refusal));
    return;
  }
  join(socket, peer, route, request);
}

void PhoneServer::join(QTcpSocket* socket, const QByteArray& peer, const PhoneRoute& route,
                       const HttpRequest& request) {
  pending_.remove(socket);  // its place in per_peer_ stays with the socket
  socket->disconnect(this);
  socket->read(request.head_size);  // the head was only peeked; frames may follow it
  // A whole frame of the largest message fits, and no more waits unread.
  socket->setReadBufferSize(2 * MAX_PHONE_MESSAGE);
  // Frames leave as they are written: a phone's cards frame right behind
  // its snapshot must not wait for the phone's delayed acknowledgement.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

  Guest guest;
  guest.peer = peer;
  if (!route.tv) guest.key = guest_key(route.token);
  guest.mirror = route.tv;
  guest.size = QSize(route.width, route.height);
  guest.last_heard_ms = now_ms();
  // The answer to the handshake, and for a phone the show as it stands and
  // the answers called so far, in one write.
  QByteArray opening = websocket_accept_response(request);
  if (guest.mirror) {
    ++mirrors_;
    if (!locked_) mirror_peers_.insert(peer);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, MIRROR_SEND_BUFFER);
  } else {
    ++phones_;
    if (!locked_) admitted_.insert(route.token);
    by_key_.insert(guest.key, socket);
    opening += last_wire_ + answers_wire_;
  }
  const auto it = guests_.insert(socket, guest);
  if (guest.mirror) update_mirror_sizes();
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_socket_bytes(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    forget_guest(socket, nullptr);
    socket->disconnect(this);
    socket->deleteLater();
  });
  write_now(socket, opening);
  if (over_backlog(socket, *it)) {
    cut_guest(socket, "a send queue over its limit");
    return;
  }
  if (!guest.mirror) emit phone_joined(guest.key, guest.peer);
  note_counts();
  if (socket->bytesAvailable() > 0) on_socket_bytes(socket);
}

void PhoneServer::on_socket_bytes(QTcpSocket* socket) {
  const auto found = guests_.find(socket);
  if (found == guests_.end()) return;
  found->incoming.unread += socket->readAll();
  for (;;) {
    // Looked up again after each frame: what a frame sends may end the socket.
    const auto it = guests_.find(socket);
    if (it == guests_.end()) return;
    const WebSocketRead read = it->incoming.reader.read(it->incoming.unread);
    it->incoming.unread.remove(0, read.used);
    switch (read.kind) {
      case WebSocketRead::Kind::Incomplete:
        // Everything waiting to leave counts, the pongs just written too: a
        // client flooding pings that never reads is cut off at once.
        if (over_backlog(socket, *it)) cut_guest(socket, "a send queue over its limit");
        return;
      case WebSocketRead::Kind::Failed: fail_guest(socket, read.close_code); return;
      case WebSocketRead::Kind::Close: {
        // The peer closes: the server answers with its code and closes the
        // connection.
        forget_guest(socket, nullptr);
        end_socket(socket, read.close_code == CLOSE_NO_STATUS ? CLOSE_NORMAL : read.close_code, std::nullopt);
        return;
      }
      case WebSocketRead::Kind::Ping: write_now(socket, websocket_pong_frame(read.payload)); break;
      case WebSocketRead::Kind::Pong:
        // A pong answers one of the server's pings; any other is a message
        // like the rest and spends the budget.
        if (it->pings_unanswered > 0) {
          --it->pings_unanswered;
        } else if (!it->budget.spend(now_ms())) {
          drop_guest(socket, "too many messages");
          return;
        }
        it->last_heard_ms = now_ms();
        break;
      case WebSocketRead::Kind::Binary: drop_guest(socket, "a binary message"); return;
      case WebSocketRead::Kind::Text: on_text(socket, read.payload); break;
    }
  }
}

void PhoneServer::on_text(QTcpSocket* socket, const QByteArray& text) {
  const auto it = guests_.find(socket);
  if (it == guests_.end()) return;
  if (!it->budget.spend(now_ms())) {
    drop_guest(socket, "too many messages");
    return;
  }
  const std::optional<PhoneMessage> message = read_phone_message(text);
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

void PhoneServer::send_to_key(const QByteArray& key, const QByteArray& wire, QList<QTcpSocket*>& overrun) {
  for (auto it = by_key_.constFind(key); it != by_key_.cend() && it.key() == key; ++it)
    if (!send_frame(it.value(), wire)) overrun.append(it.value());
}

void PhoneServer::send_to(const QByteArray& key, const QByteArray& json) {
  QList<QTcpSocket*> overrun;
  send_to_key(key, websocket_text_frame(json), overrun);
  drop_overrun(overrun);
}

void PhoneServer::send_each(const QList<std::pair<QByteArray, QByteArray>>& frames) {
  QList<QTcpSocket*> overrun;
  for (const auto& [key, json] : frames) send_to_key(key, websocket_text_frame(json), overrun);
  drop_overrun(overrun);
}

std::optional<PhoneServer::Guest> PhoneServer::forget_guest(QTcpSocket* socket, const char* why) {
  const auto it = guests_.find(socket);
  if (it == guests_.end()) return std::nullopt;
  if (why) qCWarning(log_phones) << "Dropped a socket from" << it->peer.constData() << "for" << why;
  if (--per_peer_[it->peer] <= 0) per_peer_.remove(it->peer);
  std::optional<Guest> guest = std::move(*it);
  guests_.erase(it);
  if (guest->mirror) {
    --mirrors_;
    update_mirror_sizes();
  } else {
    --phones_;
    by_key_.remove(guest->key, socket);
    if (!by_key_.contains(guest->key)) emit phone_left(guest->key);
  }
  note_counts();
  return guest;
}

void PhoneServer::drop_guest(QTcpSocket* socket, const char* why, int close_code) {
  std::optional<Guest> guest = forget_guest(socket, why);
  if (guest) end_socket(socket, close_code, std::move(guest->incoming));
}

void PhoneServer::fail_guest(QTcpSocket* socket, int close_code) {
  const auto it = guests_.constFind(socket);
  if (it == guests_.cend()) return;
  qCWarning(log_phones) << "Dropped a socket from" << it->peer.constData()
                        << "for a frame it may not send, with close code" << close_code;
  forget_guest(socket, nullptr);
  end_socket(socket, close_code, std::nullopt);
}

void PhoneServer::cut_guest(QTcpSocket* socket, const char* why) {
  if (!forget_guest(socket, why)) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void PhoneServer::end_socket(QTcpSocket* socket, int close_code, std::optional<Incoming> incoming) {
  socket->disconnect(this);
  if (socket->state() != QAbstractSocket::ConnectedState) {
    socket->deleteLater();
    return;
  }
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    closing_.remove(socket);
    socket->deleteLater();
  });
  // However the peer behaves, its connection ends within the bound (the
  // timer goes with the socket).
  QTimer::singleShot(CLOSE_WAIT_MS, socket, [this, socket] {
    closing_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  });
  write_now(socket, websocket_close_frame(quint16(close_code)));
  if (!incoming) {
    socket->disconnectFromHost();
    return;
  }
  closing_.emplace(socket, std::move(*incoming));
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_closing_bytes(socket); });
  on_closing_bytes(socket);
}

void PhoneServer::on_closing_bytes(QTcpSocket* socket) {
  const auto it = closing_.find(socket);
  if (it == closing_.end()) return;
  it->unread += socket->readAll();
  for (;;) {
    const WebSocketRead read = it->reader.read(it->unread);
    it->unread.remove(0, read.used);
    switch (read.kind) {
      case WebSocketRead::Kind::Incomplete: return;
      case WebSocketRead::Kind::Close:
      case WebSocketRead::Kind::Failed:
        // The peer answered (or broke off): the server closes the connection.
        closing_.erase(it);
        socket->disconnectFromHost();
        return;
      default: break;  // what the peer sent before it heard the close
    }
  }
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
  QList<QTcpSocket*> overrun;
  for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
    if (over_backlog(it.key(), *it)) overrun.append(it.key());
  drop_overrun(overrun);
  // Sockets that stopped answering are dropped; the others are pinged.
  QList<QTcpSocket*> silent;
  for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
    if (now - it->last_heard_ms > limits_.silent_ms) silent.append(it.key());
  for (QTcpSocket* socket : silent) drop_guest(socket, "silence");
  if (now - last_ping_ms_ >= limits_.ping_ms) {
    last_ping_ms_ = now;
    const QByteArray ping = websocket_ping_frame();
    for (auto it = guests_.begin(); it != guests_.end(); ++it) {
      write_now(it.key(), ping);
      ++it->pings_unanswered;
    }
  }
  if (now - last_alive_ms_ >= limits_.alive_ms) {
    last_alive_ms_ = now;
    const QByteArray alive = websocket_text_frame("{\"t\":\"alive\"}");
    overrun.clear();
    for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
      if (!it->mirror && !send_frame(it.key(), alive)) overrun.append(it.key());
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
