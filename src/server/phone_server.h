#pragma once

// The guest server: serves the phone page, the TV mirror page and their
// sockets to the venue's network. It lives on a thread of its own and owns
// every connection outright: it reads each request, answers a socket's
// handshake itself and then reads and writes the socket's frames on the same
// connection. The show reaches it only as finished frames, and nothing it
// receives reaches the show.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

#include "server/phone_message.h"
#include "server/routes.h"
#include "server/thread_mailbox.h"
#include "server/websocket_reader.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace trivora {

struct PhoneServerLimits {
  int max_connections = 500;  // sockets of every kind, pending requests included
  int per_address = 16;       // from one peer address
  int max_mirrors = 8;        // TV mirrors at once
  int request_ms = 10000;     // to finish a request (a socket's handshake is its request)
  int ping_ms = 5000;         // how often sockets are pinged
  int silent_ms = 30000;      // a socket silent this long is dropped
  int alive_ms = 10000;       // how often phones hear "alive"
  int listen_backlog = 1024;
  // With this share of the connections (in percent) taken, a request must
  // finish in `crowded_request_ms`; at the cap a newcomer may take the place
  // of one that has not (PhoneServer::make_room).
  int crowded_percent = 80;
  int crowded_request_ms = 2000;
  // Bytes waiting to leave for one phone before it is dropped: a phone that
  // stops reading (or a Wi-Fi that stopped carrying) would otherwise hold
  // every snapshot of the evening in the laptop's memory. It comes back with
  // the current state when it reconnects. Everything waiting counts, the
  // pongs that answer a client's pings too; a TV mirror may have one
  // picture on its way on top.
  qint64 max_backlog = 256 * 1024;
};

// Why a start failed, in the words the host sees.
inline const QString PORT_IN_USE = QStringLiteral("port in use");
inline const QString NO_NETWORK = QStringLiteral("no network");

class PhoneServer : public ThreadMailbox {
  Q_OBJECT

 public:
  explicit PhoneServer(PhoneServerLimits limits, QObject* parent = nullptr);
  ~PhoneServer() override;

  // Everything below runs on the server's own thread.

  // Listens on the address and port; with `try_next`, on the next free port
  // of the ten after it when it is taken. Gives the port listened on, or 0
  // and the reason in `failure`.
  quint16 listen(const QHostAddress& address, quint16 port, bool try_next, QString& failure);
  // Closes every connection and the listening socket.
  void close_all();
  // The code every request must name. With `drop`, every phone and screen
  // connected under the old code is told and disconnected, and the phones
  // seen so far are forgotten unless the room is locked: a locked room lets
  // them join again with the new code.
  void set_code(const QByteArray& code, bool drop);
  // Locked: phones already in (their tokens seen) may come back, no new one
  // joins. Screens carry no token: a TV mirror comes back only from an
  // address that had one in before the lock.
  void set_locked(bool locked);
  // A new snapshot (its JSON text) and the answers called so far (theirs)
  // for every phone, and for each phone that joins from now on, the answers
  // after the snapshot. Either may be empty: it did not change. When both
  // changed, each phone gets them in one write.
  void publish(const QByteArray& json, const QByteArray& answers = {});
  // A finished TV mirror frame of that size for the screens that asked for it.
  void send_mirror_frame(QSize size, const QByteArray& jpeg);

  // A frame for the phones of one guest key only (every tab it has open).
  void send_to(const QByteArray& key, const QByteArray& json);
  // Frames for several guests at once, each to its own key's phones.
  void send_each(const QList<std::pair<QByteArray, QByteArray>>& frames);
  // A frame for every phone connected now (not for the screens), which
  // phones that join later do not get.
  void tell_all(const QByteArray& json);

  // Mirror sizes asked for now; safe to read from any thread.
  QList<QSize> mirror_sizes() const;

 signals:
  // The numbers of phones and of TV mirrors connected, also when a mirror
  // changed its size; at most every 200 ms.
  void counts_changed(int phones, int mirrors);
  // The address listened on is no longer one of the machine's.
  void address_lost();
  // A phone of that guest key connected from that network address (the
  // peer's address, without its port); it has not been sent its cards.
  void phone_joined(const QByteArray& key, const QByteArray& address);
  // The last phone of that key went away.
  void phone_left(const QByteArray& key);
  // What a phone asked of the card desk, in the form it was sent; the desk
  // checks every part of it and answers.
  void phone_follows(const QByteArray& key, const QStringList& typed);
  void phone_asks(const QByteArray& key);
  void phone_claims(const QByteArray& key, const QString& typed);
  void phone_named(const QByteArray& key, const QString& typed);

 private:
  struct Pending {
    QByteArray peer;
    qint64 deadline_ms = 0;
    qint64 since_ms = 0;  // when it came
  };
  // The frames a connection sent that were not read yet: what arrived short
  // of a whole frame, and the fragments of a message the reader holds.
  struct Incoming {
    WebSocketReader reader{MAX_PHONE_MESSAGE};
    QByteArray unread;
  };
  // A phone or a screen whose socket is open.
  struct Guest {
    QByteArray peer;
    QByteArray key;  // guest_key() of the token; empty for a TV mirror
    bool mirror = false;
    QSize size;
    qint64 last_heard_ms = 0;
    MessageBudget budget{8, 4};
    int pings_unanswered = 0;  // the server's pings its pongs have not answered yet
    // A TV mirror's newest frame (on the wire), and its size, held while
    // the last one is still on its way.
    QByteArray held_frame;
    QSize held_size;
    Incoming incoming;
  };

  void on_new_connection();
  // At the cap: drops the unfinished request that gives way to a newcomer
  // from that address (request_giving_way). Gives whether it dropped one.
  bool make_room(const QByteArray& newcomer);
  void on_request_bytes(QTcpSocket* socket);
  void answer(QTcpSocket* socket, int status, const QByteArray& type = {}, const QByteArray& body = {},
              bool head_only = false, const QByteArray& extra_headers = {});
  // Answers a socket request that passed every check with 101 and the show
  // as it stands, and reads the connection's frames from then on.
  void join(QTcpSocket* socket, const QByteArray& peer, const PhoneRoute& route, const HttpRequest& request);
  void on_socket_bytes(QTcpSocket* socket);
  void on_text(QTcpSocket* socket, const QByteArray& text);
  // Writes bytes to a connection: with nothing queued before them, straight
  // to the system in one call, and only what it did not take is queued.
  static void write_now(QTcpSocket* socket, const QByteArray& bytes);
  // Writes a finished frame (or frames) to a phone. Gives false when the
  // phone's backlog would go over its limit: the caller drops it.
  bool send_frame(QTcpSocket* socket, const QByteArray& wire);
  void send_to_key(const QByteArray& key, const QByteArray& wire, QList<QTcpSocket*>& overrun);
  // The same bytes to every phone (not the screens); one that cannot take
  // them is dropped.
  void send_all_phones(const QByteArray& wire);
  void drop_overrun(const QList<QTcpSocket*>& overrun);
  // More is waiting to leave on the connection than its limit allows.
  bool over_backlog(const QTcpSocket* socket, const Guest& guest) const;
  // Whether a TV mirror's last frame has arrived: nothing of it waits in the
  // socket or, where the system tells, is unsent or unacknowledged there.
  static bool mirror_drained(const QTcpSocket* socket);
  // Sends each held mirror frame whose screen has taken the last one.
  void send_held_frames();
  // Takes a socket out of the room (counts, keys, sizes) and gives what it
  // was; `why`, when given, is logged as a broken rule. Nothing when it was
  // not in.
  std::optional<Guest> forget_guest(QTcpSocket* socket, const char* why);
  // Sends a socket away with the code and waits for its close frame (the
  // close handshake), at most CLOSE_WAIT_MS.
  void drop_guest(QTcpSocket* socket, const char* why, int close_code = CLOSE_POLICY);
  // Ends a socket that broke the protocol: a close frame with the reader's
  // code, and the connection closed as soon as it has left.
  void fail_guest(QTcpSocket* socket, int close_code);
  // Ends a connection at once, with nothing more sent: a close would wait
  // behind the very backlog that never leaves.
  void cut_guest(QTcpSocket* socket, const char* why);
  // Writes a close frame with the code to a connection no longer in the
  // room. With `incoming`, its frames are read on until the peer's close
  // frame answers; then, or at once without, the connection is closed, and
  // after CLOSE_WAIT_MS cut however the peer behaves.
  void end_socket(QTcpSocket* socket, int close_code, std::optional<Incoming> incoming);
  void on_closing_bytes(QTcpSocket* socket);
  void sweep();
  void note_counts();
  void update_mirror_sizes();
  int connections_from(const QByteArray& peer) const;
  int open_count() const { return int(pending_.size() + guests_.size()); }
  // The address had a TV mirror in while the room was open, under this code.
  bool had_mirror(const QByteArray& peer) const;
  qint64 now_ms() const { return clock_.elapsed(); }

  PhoneServerLimits limits_;
  QTcpServer* tcp_ = nullptr;
  QTimer* sweep_timer_ = nullptr;
  QTimer* counts_timer_ = nullptr;
  QTimer* held_timer_ = nullptr;  // runs while a mirror frame is held
  QElapsedTimer clock_;
  ServerName name_;
  QByteArray code_;
  bool locked_ = false;
  QSet<QByteArray> admitted_;
  // The addresses TV mirrors joined from while the room was open: like the
  // phones' tokens, a new code forgets them unless the room is locked.
  QSet<QByteArray> mirror_peers_;
  // The last snapshot and answers called, on the wire.
  QByteArray last_wire_;
  QByteArray answers_wire_;
  // Connections still sending their request.
  QHash<QTcpSocket*, Pending> pending_;
  // Open sockets, and the phones' among them by guest key.
  QHash<QTcpSocket*, Guest> guests_;
  QMultiHash<QByteArray, QTcpSocket*> by_key_;
  // Sockets sent away, waiting for the peer's close frame.
  QHash<QTcpSocket*, Incoming> closing_;
  QHash<QByteArray, int> per_peer_;
  qint64 last_ping_ms_ = 0;
  qint64 last_alive_ms_ = 0;
  int phones_ = 0;
  int mirrors_ = 0;
  bool counts_dirty_ = false;
  mutable std::mutex sizes_mutex_;
  QList<QSize> sizes_;
  QHash<QByteArray, QByteArray> files_;  // static name -> bytes
};

}  // namespace trivora
