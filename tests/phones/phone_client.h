#pragma once

// The tests' WebSocket client: a phone or a TV screen on loopback, with a
// handshake and frames of its own over a plain QTcpSocket (RFC 6455, the
// client's side). It sends what a browser sends (a fresh random key, every
// frame masked with a fresh random key) and holds the server to what a
// browser would: the accept answer, unmasked and well-formed frames, control
// frames short and whole, UTF-8 texts, close codes a server may send. What
// breaks a rule is noted (`violations`) and fails the connection, as a
// browser fails it. It knows nothing of the server's own code.
//
// A test keeps what the server sends and waits for what it expects; the
// phones benchmark opens hundreds in a process, keeping nothing and acting
// through the callbacks. A test may also step outside the protocol: send raw
// bytes, stop reading, or speak plain HTTP (`connect_only`).

#include <QtCore/qtestsupport_core.h>
#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpSocket;

namespace trivora {
class PhoneRoom;
}

namespace trivora::testing {

inline constexpr int kPhoneWait = 10000;  // generous: a loaded machine is slow, never wrong

// The frame kinds of the protocol.
namespace opcode {
inline constexpr quint8 kContinuation = 0x0;
inline constexpr quint8 kText = 0x1;
inline constexpr quint8 kBinary = 0x2;
inline constexpr quint8 kClose = 0x8;
inline constexpr quint8 kPing = 0x9;
inline constexpr quint8 kPong = 0xA;
}  // namespace opcode

// What the server must answer to `key` in Sec-WebSocket-Accept.
QByteArray websocket_accept(const QByteArray& key);

class PhoneClient {
 public:
  // To 127.0.0.1:port; from another loopback address (127.0.0.2 and up)
  // when `from` is given, as a second device in the room would.
  explicit PhoneClient(quint16 port, const QHostAddress& from = {});
  // A phone of the room with `code` at `port`, known to the server by
  // `token` across reconnects, as the page's localStorage keeps it; `open()`
  // joins it.
  PhoneClient(quint16 port, const QByteArray& code, QString token, const QHostAddress& from = {});
  PhoneClient(const PhoneRoom& room, QString token, const QHostAddress& from = {});
  PhoneClient(const PhoneClient&) = delete;
  PhoneClient& operator=(const PhoneClient&) = delete;
  // Leaves as a closing tab does: a close frame (1001), then the link goes.
  ~PhoneClient();

  // ---- opening and closing ----

  // The Origin header of the upgrade request; empty for none. By default
  // the server's own page, http://127.0.0.1:<port>.
  void set_origin(QString origin) { origin_ = std::move(origin); }
  // Asks for the socket at `path` ("/ws/<code>?g=<token>") on a new
  // connection and waits until it is open or refused. Whatever was received
  // before stays.
  bool open(const QString& path);
  bool open() { return open(path_); }  // the room's phone
  // The same without waiting: the request goes out once connected, at once
  // when `connect_only` connected already.
  void start_open(const QString& path);
  void start_open() { start_open(path_); }
  // Opens on a connected socket the test made and tuned itself, waiting.
  bool open_on(qintptr descriptor, const QString& path);
  // A plain connection that asks for nothing: what comes back is kept as
  // it came (`received`). Waits until connected.
  bool connect_only();
  // Closes as a page does: a close frame with `code`, then waits until the
  // server has let the connection go.
  void close(int code = 1000);
  // Drops the connection at once, without a word.
  void abort();

  // ---- where it stands ----

  // Open: the handshake done, no close begun, the link up.
  bool connected() const;
  // The link is up (whatever was said on it).
  bool linked() const;
  // No link: never made, refused, or ended.
  bool down() const;
  // Waits until the phone is no longer open (the server hung up or closed).
  bool dropped();
  // Waits until a link that was up has ended.
  bool closed_by_server();
  // Waits for the head of the answer: its status (101 when the socket
  // opened), 0 when the link ended without one.
  int status();
  // Waits for the attempt to end without the socket opening, and nothing
  // heard on it.
  bool refused();
  // The code of the server's close frame: -1 before one came, 1005 when it
  // carried none.
  int close_code() const { return close_code_; }
  const QString& close_reason() const { return close_reason_; }
  // What the server did against the protocol, in words; empty as it should be.
  const QStringList& violations() const { return violations_; }

  // ---- sending ----

  void send_text(const QByteArray& utf8);
  void send(const QJsonObject& message);
  void follow(const QStringList& cards);
  void ask();
  void claim(const QString& card);
  void ping(const QByteArray& payload = {});
  void pong(const QByteArray& payload = {});
  // Bytes as they are, for frames and requests no page would send.
  void send_raw(const QByteArray& bytes);
  // A client frame: masked with a fresh random key.
  static QByteArray frame(quint8 kind, const QByteArray& payload, bool fin = true);

  // ---- receiving ----

  // A ping is answered with its pong unless told otherwise.
  void set_answer_pings(bool answer) { answer_pings_ = answer; }
  // Keeps every message (the default); off, only the callbacks see them.
  void set_keep_messages(bool keep) { keep_messages_ = keep; }
  // Stops reading: what comes waits in the system and in a buffer of
  // `buffer_bytes`, as on a phone that stopped reading.
  void pause_reading(qint64 buffer_bytes = 1024);
  // Reads again, starting with what waited.
  void resume_reading();
  // The bytes waiting to be read.
  qint64 buffered() const;

  const QStringList& texts() const { return texts_; }
  const QList<QByteArray>& binaries() const { return binaries_; }
  // Plain HTTP: everything received. After a socket request: the answer's head.
  const QByteArray& received() const { return received_; }
  // Plain HTTP: everything until the server hangs up.
  QByteArray answer();
  int pings_heard() const { return pings_heard_; }
  const QByteArray& last_pong() const { return last_pong_; }
  // Waits until every frame the server was given before this call is in:
  // a pong comes back on the same connection behind them. Not on Windows:
  // there a thread handles its queued calls only once its socket news is
  // read, so the pong may pass a frame handed to the server just before.
  // What must come is waited for by name; settled() backs what must not.
  bool settled();

  // Called as things happen: the socket opened; a whole text or binary
  // message came; the link went down (after it was up, or when it never
  // came up).
  std::function<void()> on_open;
  std::function<void(const QString&)> on_text;
  std::function<void(const QByteArray&)> on_binary;
  std::function<void()> on_down;

  // ---- a phone's frames: JSON objects by their "t" ----

  // The frames of one kind received so far.
  QList<QJsonObject> frames(const QString& kind) const;
  // The newest of that kind; empty when none came.
  QJsonObject last(const QString& kind) const;
  // Waits for the count of frames of that kind to pass `seen`, and gives
  // the newest; an empty object when none came.
  QJsonObject next(const QString& kind, qsizetype seen);
  // What the server notes back to what `send` sends.
  template <typename Send>
  QString note_after(Send send) {
    const qsizetype seen = frames("note").size();
    send();
    return next("note", seen).value("text").toString();
  }
  // Waits until the newest cards frame satisfies `ok`.
  template <typename Check>
  bool cards_until(Check ok) {
    return QTest::qWaitFor(
        [&] {
          const QJsonObject cards = last("cards");
          return !cards.isEmpty() && ok(cards);
        },
        kPhoneWait);
  }
  QJsonObject last_cards() const { return last("cards"); }
  // The card numbers the newest cards frame shows, in its order.
  QStringList card_numbers() const;
  const QString& token() const { return token_; }
  // Texts that were not one whole JSON object, as they came.
  const QStringList& broken_frames() const { return broken_; }
  // Forgets every message received so far.
  void forget_messages();

 private:
  enum class Stage { Idle, Plain, Handshake, Open, Closing };

  void new_link();
  void request();
  void read_more();
  bool take_head(qsizetype end);
  void read_frames();
  void take_frame(quint8 kind, bool fin, const QByteArray& payload);
  void deliver(quint8 kind, const QByteArray& payload);
  void take_close(const QByteArray& payload);
  void violation(int code, const QString& what);
  void write_frame(quint8 kind, const QByteArray& payload);

  quint16 port_ = 0;
  QHostAddress from_;
  QString origin_;
  QString token_;
  QString path_;

  std::unique_ptr<QTcpSocket> socket_;
  quint64 links_ = 0;  // counts the links made, so a callback that makes a new one is noticed
  Stage stage_ = Stage::Idle;
  QString asked_path_;
  QByteArray key_;
  bool was_linked_ = false;
  bool opened_ = false;
  bool close_sent_ = false;
  bool close_received_ = false;  // or the link failed: nothing more is read on it
  bool paused_ = false;
  bool reading_ = false;
  // Counts the socket's signals being handled, so a callback that opens
  // again does not delete the socket under its own signal.
  int in_signal_ = 0;
  struct InSignal {
    explicit InSignal(int& count) : count_(count) { ++count_; }
    ~InSignal() { --count_; }
    InSignal(const InSignal&) = delete;
    InSignal& operator=(const InSignal&) = delete;
    int& count_;
  };
  bool answer_pings_ = true;
  bool keep_messages_ = true;
  QByteArray received_;
  QByteArray buffer_;
  QByteArray message_;  // a fragmented message so far
  quint8 message_kind_ = 0;
  bool in_message_ = false;
  int close_code_ = -1;
  QString close_reason_;
  QStringList violations_;
  int pings_heard_ = 0;
  int pings_sent_ = 0;
  QByteArray last_pong_;

  QStringList texts_;
  QList<QByteArray> binaries_;
  QList<QJsonObject> frames_;
  QStringList broken_;
};

}  // namespace trivora::testing
