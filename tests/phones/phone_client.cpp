/*
 * Implements the tests' WebSocket client over a raw QTcpSocket: new_link makes a fresh socket and
 * resets every per-link field, start_open or open_on send the upgrade request, and the socket's
 * readyRead and stateChanged signals feed read_more. read_more routes bytes by stage_: kept as
 * they came in Plain, gathered into the answer head in Handshake (checked by take_head), then
 * split into frames by read_frames, which hands each to take_frame and from there to deliver or
 * take_close. Any broken rule goes through violation, which ends reading on the link. Callbacks
 * may open a new link mid-read, so links_ is compared before and after them, and in_signal_ defers
 * deleting a socket still inside its own signal. The waiting calls spin the event loop with
 * QTest::qWaitFor for at most kPhoneWait milliseconds.
 */
#include "phones/phone_client.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>

#include <array>
#include <optional>
#include <utility>

#include "phones/phone_room.h"

namespace trivora::testing {
namespace {

// The largest message the client takes whole: far past anything the
// server sends (a TV frame is a JPEG of a few hundred kilobytes).
constexpr quint64 kMaxMessage = 64 * 1024 * 1024;
// The largest answer head it waits for.
constexpr qsizetype kMaxHead = 16 * 1024;

// Whole text as UTF-8, or nothing when it is not.
std::optional<QString> strict_utf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error rather than wait for more
  // bytes; a leading byte-order mark is kept in the text rather than dropped.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// The codes a close frame may carry on the wire.
bool sendable_close_code(int code) {
  // For example 1001 and 4000 pass, while 1005 (the "no code" value take_close records for an
  // empty payload) does not.
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

// The code as two big-endian bytes with no reason: 1001 (0x03E9) gives the bytes 0x03, 0xE9.
QByteArray close_payload(int code) {
  QByteArray payload(2, '\0');
  payload[0] = char((code >> 8) & 0xff);
  payload[1] = char(code & 0xff);
  return payload;
}

}  // namespace

QByteArray websocket_accept(const QByteArray& key) {
  // The key is joined to the protocol's fixed string, hashed with SHA-1 and Base64-encoded;
  // take_head compares the server's Sec-WebSocket-Accept against this.
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

PhoneClient::PhoneClient(quint16 port, const QHostAddress& from)
    : port_(port), from_(from), origin_(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}

PhoneClient::PhoneClient(quint16 port, const QByteArray& code, QString token, const QHostAddress& from)
    : PhoneClient(port, from) {
  token_ = std::move(token);
  // The path open() uses; the code is taken as Latin-1 bytes.
  path_ = QStringLiteral("/ws/%1?g=%2").arg(QString::fromLatin1(code), token_);
}

PhoneClient::PhoneClient(const PhoneRoom& room, QString token, const QHostAddress& from)
    : PhoneClient(quint16(QUrl(room.join_url()).port()), room.code(), std::move(token), from) {}

PhoneClient::~PhoneClient() {
  if (!socket_) return;
  // Cut every signal first so no lambda capturing this runs while the client is torn down.
  QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
  if (connected() && !close_sent_) {
    write_frame(opcode::kClose, close_payload(1001));
    socket_->disconnectFromHost();
  }
}

// ---- opening and closing ----

void PhoneClient::new_link() {
  if (socket_) {
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    socket_->abort();
    // Called from a callback, the old socket is still in its signal: it
    // goes once that is done.
    if (in_signal_ > 0)
      socket_.release()->deleteLater();
    else
      socket_.reset();
  }
  // Bumping links_ lets read_more and read_frames notice that a callback replaced the link under
  // them.
  ++links_;
  socket_ = std::make_unique<QTcpSocket>();
  stage_ = Stage::Idle;
  // Every per-link flag and buffer starts over, so nothing from an earlier connection leaks into
  // this one.
  was_linked_ = opened_ = close_sent_ = close_received_ = paused_ = in_message_ = false;
  received_.clear();
  buffer_.clear();
  message_.clear();
  close_code_ = -1;
  close_reason_.clear();
  QTcpSocket* socket = socket_.get();
  // Once connected, a handshake that was asked for goes out; a Plain link (connect_only) just
  // records that it came up.
  QObject::connect(socket, &QTcpSocket::connected, [this] {
    const InSignal in_signal(in_signal_);
    was_linked_ = true;
    // Small frames go out at once, as a browser's do.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (stage_ == Stage::Handshake) request();
  });
  QObject::connect(socket, &QTcpSocket::readyRead, [this] {
    const InSignal in_signal(in_signal_);
    read_more();
  });
  QObject::connect(socket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
    if (state != QAbstractSocket::UnconnectedState) return;
    const InSignal in_signal(in_signal_);
    // Bytes that arrived with the close are read before on_down, so received_ and the frames are
    // complete when the callback sees them.
    read_more();  // what came before the end
    if (on_down) on_down();
  });
}

void PhoneClient::start_open(const QString& path) {
  asked_path_ = path;
  // A link made by connect_only is reused: the request goes out on it at once and what it received
  // so far is dropped.
  if (socket_ && stage_ == Stage::Plain && linked()) {
    stage_ = Stage::Handshake;
    received_.clear();
    request();
    return;
  }
  new_link();
  stage_ = Stage::Handshake;
  // A failed bind leaves the socket unconnected, so down() is true and open() returns false at
  // once.
  if (!from_.isNull() && !socket_->bind(from_)) return;  // stays down
  socket_->connectToHost(QHostAddress::LocalHost, port_);
}

bool PhoneClient::open(const QString& path) {
  start_open(path);
  (void)QTest::qWaitFor([&] { return stage_ != Stage::Handshake || down(); }, kPhoneWait);
  return connected();
}

bool PhoneClient::open_on(qintptr descriptor, const QString& path) {
  asked_path_ = path;
  new_link();
  if (!socket_->setSocketDescriptor(descriptor)) return false;
  // The descriptor is already connected, so no connected signal will fire: the request is sent
  // here instead.
  was_linked_ = true;
  stage_ = Stage::Handshake;
  request();
  (void)QTest::qWaitFor([&] { return stage_ != Stage::Handshake || down(); }, kPhoneWait);
  return connected();
}

bool PhoneClient::connect_only() {
  new_link();
  stage_ = Stage::Plain;
  if (!from_.isNull() && !socket_->bind(from_)) return false;
  socket_->connectToHost(QHostAddress::LocalHost, port_);
  // Returns false both on timeout and when the link ended before connecting.
  return QTest::qWaitFor([&] { return was_linked_ || down(); }, kPhoneWait) && was_linked_;
}

void PhoneClient::request() {
  std::array<quint32, 4> nonce{};
  QRandomGenerator::global()->fillRange(nonce.data(), qsizetype(nonce.size()));
  // Sixteen random bytes, which Base64 turns into a 24-character key; take_head checks the accept
  // answer against this key_.
  key_ = QByteArray(reinterpret_cast<const char*>(nonce.data()), qsizetype(sizeof nonce)).toBase64();
  QByteArray head = "GET " + asked_path_.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                    "\r\nSec-WebSocket-Version: 13\r\n";
  // An empty origin_ leaves the header out.
  if (!origin_.isEmpty()) head += "Origin: " + origin_.toUtf8() + "\r\n";
  head += "\r\n";
  send_raw(head);
}

void PhoneClient::close(int code) {
  if (!socket_) return;
  // Once open, the close frame is sent and the wait below lets the server answer and drop the
  // link; before that, or after a close already sent, the link is just shut.
  if (connected() && !close_sent_) {
    write_frame(opcode::kClose, close_payload(code));
    close_sent_ = true;
    stage_ = Stage::Closing;
  } else if (!close_received_) {
    socket_->disconnectFromHost();
  }
  // A server that never lets go is cut off, so close() never waits past kPhoneWait.
  if (!QTest::qWaitFor([&] { return down(); }, kPhoneWait)) socket_->abort();
}

void PhoneClient::abort() {
  if (socket_) socket_->abort();
}

// ---- where it stands ----

bool PhoneClient::linked() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

bool PhoneClient::down() const { return !socket_ || socket_->state() == QAbstractSocket::UnconnectedState; }

bool PhoneClient::connected() const { return stage_ == Stage::Open && linked(); }

bool PhoneClient::dropped() {
  return QTest::qWaitFor([&] { return !connected(); }, kPhoneWait);
}

bool PhoneClient::closed_by_server() {
  // Only a link that came up counts, so a connection never made does not read as closed.
  return QTest::qWaitFor([&] { return was_linked_ && down(); }, kPhoneWait);
}

int PhoneClient::status() {
  (void)QTest::qWaitFor([&] { return received_.contains("\r\n\r\n") || down(); }, kPhoneWait);
  if (!received_.startsWith("HTTP/1.1 ")) return 0;
  // "HTTP/1.1 " is nine bytes, so "HTTP/1.1 101 Switching Protocols" gives 101; an answer too
  // short for three digits gives 0 from toInt.
  return received_.mid(9, 3).toInt();
}

bool PhoneClient::refused() {
  // Refused means the link is down, the socket never opened on it and no 101 head was received.
  return QTest::qWaitFor([&] { return down(); }, kPhoneWait) && !opened_ && status() != 101;
}

// ---- sending ----

void PhoneClient::send_text(const QByteArray& utf8) {
  // Nothing goes out after our close frame, nor before the handshake is done.
  if (connected() && !close_sent_) write_frame(opcode::kText, utf8);
}

void PhoneClient::send(const QJsonObject& message) { send_text(QJsonDocument(message).toJson(QJsonDocument::Compact)); }

void PhoneClient::follow(const QStringList& cards) {
  send({{"t", "follow"}, {"cards", QJsonArray::fromStringList(cards)}});
}

void PhoneClient::ask() { send({{"t", "ask"}}); }

void PhoneClient::claim(const QString& card) { send({{"t", "bingo"}, {"card", card}}); }

void PhoneClient::ping(const QByteArray& payload) {
  if (connected() && !close_sent_) write_frame(opcode::kPing, payload);
}

void PhoneClient::pong(const QByteArray& payload) {
  if (connected() && !close_sent_) write_frame(opcode::kPong, payload);
}

void PhoneClient::send_raw(const QByteArray& bytes) {
  // Dropped silently when the link is not up; flush pushes the bytes out at once.
  if (!linked()) return;
  socket_->write(bytes);
  socket_->flush();
}

void PhoneClient::write_frame(quint8 kind, const QByteArray& payload) { send_raw(frame(kind, payload)); }

QByteArray PhoneClient::frame(quint8 kind, const QByteArray& payload, bool fin) {
  const auto length = quint64(payload.size());
  QByteArray out;
  out.reserve(payload.size() + 14);
  // FIN bit, then the opcode in the low four bits.
  out += char((fin ? 0x80 : 0x00) | (kind & 0x0f));
  // Length forms: under 126 in the byte itself; up to 65535 as 126 plus two bytes (200 gives 0xFE
  // 0x00 0xC8); beyond that as 127 plus eight bytes. The 0x80 marks the frame masked, as every
  // client frame must be.
  if (length < 126) {
    out += char(0x80 | length);
  } else if (length <= 0xffff) {
    out += char(0x80 | 126);
    out += char(length >> 8);
    out += char(length & 0xff);
  } else {
    out += char(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += char((length >> shift) & 0xff);
  }
  const quint32 key = QRandomGenerator::global()->generate();
  const std::array<char, 4> mask{char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
  out.append(mask.data(), 4);
  const qsizetype at = out.size();
  out.resize(at + payload.size());
  char* masked = out.data() + at;
  const char* plain = payload.constData();
  // Each payload byte is XORed with the mask byte at its index modulo 4.
  for (qsizetype i = 0; i < payload.size(); ++i) masked[i] = char(plain[i] ^ mask[size_t(i % 4)]);
  return out;
}

// ---- receiving ----

void PhoneClient::pause_reading(qint64 buffer_bytes) {
  paused_ = true;
  // A small read buffer makes Qt stop pulling from the system, so the server sees a reader that
  // fell behind.
  if (socket_) socket_->setReadBufferSize(buffer_bytes);
}

void PhoneClient::resume_reading() {
  paused_ = false;
  if (!socket_) return;
  // Zero lifts the limit, and the read below takes what piled up while paused.
  socket_->setReadBufferSize(0);
  read_more();
}

qint64 PhoneClient::buffered() const { return socket_ ? socket_->bytesAvailable() : 0; }

QByteArray PhoneClient::answer() {
  (void)QTest::qWaitFor([&] { return down(); }, kPhoneWait);
  read_more();
  return received_;
}

bool PhoneClient::settled() {
  // A fresh counter value as payload, so only the pong to this very ping ends the wait.
  const QByteArray payload = QByteArray::number(++pings_sent_);
  ping(payload);
  return QTest::qWaitFor([&] { return last_pong_ == payload; }, kPhoneWait);
}

void PhoneClient::read_more() {
  // A link that ended with nothing left to read is closed for reading too.
  if (!socket_ || paused_ || reading_ || !socket_->isReadable()) return;
  reading_ = true;
  const auto done = qScopeGuard([this] { reading_ = false; });
  const QByteArray bytes = socket_->readAll();
  if (bytes.isEmpty()) return;
  switch (stage_) {
    case Stage::Plain: received_ += bytes; return;
    case Stage::Handshake: {
      received_ += bytes;
      const qsizetype end = received_.indexOf("\r\n\r\n");
      if (end < 0) {
        // A head with no empty line past kMaxHead bytes is given up on, with no close code since
        // the socket never opened.
        if (received_.size() > kMaxHead) violation(0, QStringLiteral("an answer head past %1 bytes").arg(kMaxHead));
        return;
      }
      // Bytes after the head may already hold the first frames; they move to buffer_ and received_
      // keeps the head alone.
      buffer_ = received_.mid(end + 4);
      received_.truncate(end + 4);
      if (!take_head(end)) return;
      stage_ = Stage::Open;
      opened_ = true;
      const quint64 link = links_;
      if (on_open) on_open();
      // on_open may have opened a new link, whose buffer must not be read as this one's.
      if (link != links_) return;
      read_frames();
      return;
    }
    case Stage::Open:
    case Stage::Closing:
      buffer_ += bytes;
      read_frames();
      return;
    case Stage::Idle: return;
  }
}

// The answer to the upgrade request, up to its empty line: a refusal ends
// the attempt; a 101 must say what the protocol says it says.
bool PhoneClient::take_head(qsizetype end) {
  QList<QByteArray> lines = received_.left(end).split('\n');
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // split always gives at least one line, so first() is never taken on an empty list.
  const QByteArray& status_line = lines.first();
  // Twelve bytes are needed for "HTTP/1.1 " plus a three-digit code.
  if (!status_line.startsWith("HTTP/1.1 ") || status_line.size() < 12) {
    violation(0, QStringLiteral("an answer that is not HTTP/1.1: ") + QString::fromLatin1(status_line.left(80)));
    return false;
  }
  if (status_line.mid(9, 3) != "101") {
    // Turned away: the attempt ends here, as a browser's does.
    stage_ = Stage::Idle;
    // A non-101 status keeps received_ for status() and received(), and ends the attempt with no
    // violation noted.
    socket_->abort();
    return false;
  }
  QByteArray upgrade;
  QByteArray connection;
  QByteArray accept;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines.at(i).indexOf(':');
    if (colon <= 0) {
      violation(0, QStringLiteral("a header line without a name: ") + QString::fromLatin1(lines.at(i).left(80)));
      return false;
    }
    // Header names are compared lowercase; a repeated header keeps its last value.
    const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
    const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
    if (name == "upgrade") upgrade = value.toLower();
    if (name == "connection") connection = value.toLower();
    if (name == "sec-websocket-accept") accept = value;
    if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") {
      violation(0, QStringLiteral("an answer naming what was not asked for: ") + QString::fromLatin1(name));
      return false;
    }
  }
  bool upgrades = false;
  // Connection may list several options: "keep-alive, Upgrade" passes.
  for (const QByteArray& option : connection.split(',')) upgrades = upgrades || option.trimmed() == "upgrade";
  if (upgrade != "websocket" || !upgrades) {
    violation(0, QStringLiteral("a 101 without Upgrade: websocket and Connection: Upgrade"));
    return false;
  }
  if (accept != websocket_accept(key_)) {
    violation(0, QStringLiteral("Sec-WebSocket-Accept %1 for the key %2")
                     .arg(QString::fromLatin1(accept), QString::fromLatin1(key_)));
    return false;
  }
  return true;
}

void PhoneClient::read_frames() {
  const quint64 link = links_;
  qsizetype at = 0;
  // Stops when a callback made a new link, a close came or a violation ended reading, or the stage
  // left Open and Closing.
  while (link == links_ && !close_received_ && (stage_ == Stage::Open || stage_ == Stage::Closing)) {
    const qsizetype left = buffer_.size() - at;
    // A frame cut short stops the loop; its bytes stay in buffer_ for the next read.
    if (left < 2) break;
    const auto* head = reinterpret_cast<const uchar*>(buffer_.constData() + at);
    const bool fin = (head[0] & 0x80) != 0;
    const quint8 kind = head[0] & 0x0f;
    quint64 length = head[1] & 0x7f;
    qsizetype head_size = 2;
    if (length == 126) {
      if (left < 4) break;
      length = (quint64(head[2]) << 8) | head[3];
      head_size = 4;
      // Lengths must use their shortest form: 100 in the two-byte form, or anything up to 65535 or
      // with the top bit set in the eight-byte form, is a protocol error.
      if (length < 126) return violation(1002, QStringLiteral("a 16-bit length for %1 bytes").arg(length));
    } else if (length == 127) {
      if (left < 10) break;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | head[i];
      head_size = 10;
      if (length <= 0xffff || (length >> 63) != 0)
        return violation(1002, QStringLiteral("a 64-bit length for %1 bytes").arg(length));
    }
    if ((head[0] & 0x70) != 0) return violation(1002, QStringLiteral("reserved bits set with no extension"));
    if ((head[1] & 0x80) != 0) return violation(1002, QStringLiteral("a masked frame from the server"));
    // Checked before waiting for the payload, so a huge announced length fails at once rather than
    // buffering.
    if (length > kMaxMessage) return violation(1009, QStringLiteral("a frame of %1 bytes").arg(length));
    if (quint64(left - head_size) < length) break;
    const QByteArray payload = buffer_.mid(at + head_size, qsizetype(length));
    at += head_size + qsizetype(length);
    take_frame(kind, fin, payload);
  }
  // Consumed frames are cut in one go; after a new link buffer_ is that link's and is left alone.
  if (link == links_) buffer_.remove(0, at);
}

void PhoneClient::take_frame(quint8 kind, bool fin, const QByteArray& payload) {
  switch (kind) {
    case opcode::kContinuation:
      if (!in_message_) return violation(1002, QStringLiteral("a continuation with no message begun"));
      // A fragmented message is held to kMaxMessage as a whole, not frame by frame.
      if (quint64(message_.size()) + quint64(payload.size()) > kMaxMessage)
        return violation(1009, QStringLiteral("a message past %1 bytes").arg(kMaxMessage));
      message_ += payload;
      if (fin) {
        in_message_ = false;
        // message_ is emptied before delivery, so a callback never sees the finished message still
        // held.
        const QByteArray whole = std::exchange(message_, {});
        deliver(message_kind_, whole);
      }
      return;
    case opcode::kText:
    case opcode::kBinary:
      if (in_message_) return violation(1002, QStringLiteral("a new message inside a fragmented one"));
      if (fin) return deliver(kind, payload);
      in_message_ = true;
      message_kind_ = kind;
      message_ = payload;
      return;
    case opcode::kClose:
    case opcode::kPing:
    case opcode::kPong:
      // Control frames may arrive between fragments of a message, but must be whole and at most
      // 125 bytes.
      if (!fin || payload.size() > 125)
        return violation(1002, QStringLiteral("a control frame fragmented or of %1 bytes").arg(payload.size()));
      if (kind == opcode::kClose) return take_close(payload);
      if (kind == opcode::kPong) {
        last_pong_ = payload;
        return;
      }
      ++pings_heard_;
      // With answering off, pings are only counted, so a test can see how the server treats a
      // silent client.
      if (answer_pings_) pong(payload);
      return;
    default: return violation(1002, QStringLiteral("the reserved opcode %1").arg(kind));
  }
}

void PhoneClient::deliver(quint8 kind, const QByteArray& payload) {
  // After our close frame, data messages are dropped, though close and control frames are still
  // handled.
  if (close_sent_) return;  // what comes after our close is not read
  if (kind == opcode::kBinary) {
    if (keep_messages_) binaries_.append(payload);
    if (on_binary) on_binary(payload);
    return;
  }
  const std::optional<QString> text = strict_utf8(payload);
  if (!text) return violation(1007, QStringLiteral("a text that is not UTF-8"));
  if (keep_messages_) {
    texts_.append(*text);
    QJsonParseError error{};
    const QJsonDocument frame = QJsonDocument::fromJson(payload, &error);
    // A text that is not a JSON object still gets an entry in frames_, an empty object, so frames_
    // stays in step with texts_.
    if (error.error != QJsonParseError::NoError || !frame.isObject()) broken_.append(*text);
    frames_.append(frame.object());
  }
  if (on_text) on_text(*text);
}

void PhoneClient::take_close(const QByteArray& payload) {
  close_received_ = true;
  if (payload.size() == 1) {
    // A one-byte payload cannot hold a code; violation sends the 1002 close, so the echo below is
    // skipped.
    violation(1002, QStringLiteral("a close frame of one byte"));
  } else if (payload.isEmpty()) {
    close_code_ = 1005;
  } else {
    // Example: payload bytes 0x03 0xE8 give close code 1000, and what follows is the reason.
    close_code_ = (int(quint8(payload[0])) << 8) | quint8(payload[1]);
    const std::optional<QString> reason = strict_utf8(payload.mid(2));
    close_reason_ = reason.value_or(QString());
    if (!sendable_close_code(close_code_))
      violation(1002, QStringLiteral("the close code %1, which no frame may carry").arg(close_code_));
    else if (!reason)
      violation(1007, QStringLiteral("a close reason that is not UTF-8"));
  }
  // The close is answered with its code, then the link goes.
  if (!close_sent_ && socket_) {
    // Only the code is echoed back, no reason; an empty close is answered with an empty one.
    write_frame(opcode::kClose, payload.left(2));
    close_sent_ = true;
  }
  stage_ = Stage::Closing;
  if (socket_) socket_->disconnectFromHost();
}

// The server broke the protocol: noted, and the connection failed as a
// browser fails it (a close frame with `code` once open, then the link goes).
void PhoneClient::violation(int code, const QString& what) {
  violations_.append(what);
  // Code 0 marks failures before the socket opened, where no close frame may be sent; once open,
  // the close frame carries the code.
  if (code != 0 && stage_ == Stage::Open && !close_sent_) {
    write_frame(opcode::kClose, close_payload(code));
    close_sent_ = true;
  }
  // Makes read_frames stop, and the cleared buffer drops any frames not yet read.
  close_received_ = true;  // nothing more is read on this link
  stage_ = Stage::Closing;
  buffer_.clear();
  if (socket_) socket_->disconnectFromHost();
}

// ---- a phone's frames ----

QList<QJsonObject> PhoneClient::frames(const QString& kind) const {
  QList<QJsonObject> found;
  for (const QJsonObject& frame : frames_)
    if (frame.value("t").toString() == kind) found.append(frame);
  return found;
}

QJsonObject PhoneClient::last(const QString& kind) const {
  for (qsizetype i = frames_.size() - 1; i >= 0; --i)
    if (frames_.at(i).value("t").toString() == kind) return frames_.at(i);
  return {};
}

QJsonObject PhoneClient::next(const QString& kind, qsizetype seen) {
  (void)QTest::qWaitFor([&] { return frames(kind).size() > seen; }, kPhoneWait);
  const QList<QJsonObject> found = frames(kind);
  // Gives the newest of that kind, not the one just past `seen`, when several arrived during the
  // wait.
  return found.size() > seen ? found.last() : QJsonObject();
}

QStringList PhoneClient::card_numbers() const {
  QStringList numbers;
  // Reads the "cards" array of the newest cards frame, taking each entry's "card" field; entries
  // without one give empty strings.
  for (const QJsonValue card : last_cards().value("cards").toArray())
    numbers << card.toObject().value("card").toString();
  return numbers;
}

void PhoneClient::forget_messages() {
  // Only messages go; violations, the close code and the last pong are kept.
  texts_.clear();
  binaries_.clear();
  frames_.clear();
  broken_.clear();
}

}  // namespace trivora::testing
