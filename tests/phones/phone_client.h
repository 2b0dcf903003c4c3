#pragma once

// A phone on loopback for the card tests: a real WebSocket client that keeps
// every frame the server sends and waits for the ones a test expects.

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

#include "phones/phone_room.h"

namespace trivora::testing {

inline constexpr int kPhoneWait = 10000;  // generous: a loaded machine is slow, never wrong

class PhoneClient {
 public:
  // `token` names the phone to the server across reconnects, as the page's
  // localStorage does. With a `source` address (another loopback address,
  // 127.0.0.2 and up) the phone connects to 127.0.0.1 from there, as a
  // second device in the room would, over a plain socket of its own.
  PhoneClient(const PhoneRoom& room, QString token, QHostAddress source = {})
      : token_(std::move(token)), source_(std::move(source)) {
    const QUrl join(room.join_url());
    port_ = quint16(join.port());
    origin_ = QStringLiteral("http://127.0.0.1:%1").arg(port_);
    path_ = QStringLiteral("/ws/%1?g=%2").arg(QString::fromLatin1(room.code()), token_);
    url_ = QStringLiteral("ws://127.0.0.1:%1").arg(port_) + path_;
  }
  PhoneClient(const PhoneClient&) = delete;
  PhoneClient& operator=(const PhoneClient&) = delete;
  ~PhoneClient() {
    socket_.reset();
    raw_.reset();
  }

  bool open() {
    if (!source_.isNull()) return open_raw();
    socket_ = std::make_unique<QWebSocket>(origin_);
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, [this](const QString& text) { keep(text); });
    socket_->open(QUrl(url_));
    return QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::ConnectedState; }, kPhoneWait);
  }
  void close() {
    if (raw_) {
      raw_->disconnectFromHost();
      QTest::qWaitFor([&] { return raw_->state() == QAbstractSocket::UnconnectedState; }, kPhoneWait);
      return;
    }
    socket_->close();
    QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::UnconnectedState; }, kPhoneWait);
  }
  bool connected() const {
    if (raw_) return raw_->state() == QAbstractSocket::ConnectedState;
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
  }
  // Waits until the server hung up on this phone.
  bool dropped() {
    return QTest::qWaitFor([&] { return !connected(); }, kPhoneWait);
  }

  void send(const QJsonObject& message) {
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (raw_) {
      send_raw(text);
      return;
    }
    socket_->sendTextMessage(QString::fromUtf8(text));
    socket_->flush();
  }
  void follow(const QStringList& cards) { send({{"t", "follow"}, {"cards", QJsonArray::fromStringList(cards)}}); }
  void ask() { send({{"t", "ask"}}); }
  void claim(const QString& card) { send({{"t", "bingo"}, {"card", card}}); }

  // Waits until every frame the server was given before this call is in:
  // a pong comes back on the same connection behind them.
  bool settled() {
    const QByteArray payload = QByteArray::number(++pings_);
    QByteArray pong;
    const auto got =
        QObject::connect(socket_.get(), &QWebSocket::pong, [&pong](quint64, const QByteArray& bytes) { pong = bytes; });
    socket_->ping(payload);
    const bool ok = QTest::qWaitFor([&] { return pong == payload; }, kPhoneWait);
    QObject::disconnect(got);
    return ok;
  }

  // The frames of one kind received so far.
  QList<QJsonObject> frames(const QString& kind) const {
    QList<QJsonObject> found;
    for (const QJsonObject& frame : frames_)
      if (frame.value("t").toString() == kind) found.append(frame);
    return found;
  }
  // Waits for the count of frames of that kind to pass `seen`, and gives
  // the newest; an empty object when none came.
  QJsonObject next(const QString& kind, qsizetype seen) {
    QTest::qWaitFor([&] { return frames(kind).size() > seen; }, kPhoneWait);
    const auto found = frames(kind);
    return found.size() > seen ? found.last() : QJsonObject();
  }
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
          const auto found = frames("cards");
          return !found.isEmpty() && ok(found.last());
        },
        kPhoneWait);
  }
  QJsonObject last_cards() const {
    const auto found = frames("cards");
    return found.isEmpty() ? QJsonObject() : found.last();
  }
  // The card numbers the newest cards frame shows, in its order.
  QStringList card_numbers() const {
    QStringList numbers;
    for (const QJsonValue card : last_cards().value("cards").toArray())
      numbers << card.toObject().value("card").toString();
    return numbers;
  }
  const QString& token() const { return token_; }
  // Frames that were not one whole JSON object, as they came.
  const QStringList& broken_frames() const { return broken_; }

 private:
  void keep(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !frame.isObject()) broken_.append(text);
    frames_.append(frame.object());
  }

  // The client side of a socket, by hand: QWebSocket cannot choose the
  // address it connects from.
  bool open_raw() {
    raw_ = std::make_unique<QTcpSocket>();
    if (!raw_->bind(source_)) return false;
    QObject::connect(raw_.get(), &QTcpSocket::readyRead, [this] { read_raw(); });
    raw_->connectToHost(QHostAddress::LocalHost, port_);
    if (!raw_->waitForConnected(kPhoneWait)) return false;
    raw_->write(QStringLiteral("GET %1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\nOrigin: %3\r\n\r\n")
                    .arg(path_)
                    .arg(port_)
                    .arg(origin_)
                    .toLatin1());
    return QTest::qWaitFor([&] { return upgraded_ || raw_->state() != QAbstractSocket::ConnectedState; }, kPhoneWait) &&
           upgraded_;
  }
  void read_raw() {
    buffer_ += raw_->readAll();
    if (!upgraded_) {
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) return;
      if (!buffer_.startsWith("HTTP/1.1 101")) {
        raw_->abort();
        return;
      }
      upgraded_ = true;
      buffer_.remove(0, end + 4);
    }
    // Server frames: unmasked, whole texts in this test's sizes.
    while (buffer_.size() >= 2) {
      const auto opcode = quint8(buffer_[0]) & 0x0f;
      qsizetype length = quint8(buffer_[1]) & 0x7f;
      qsizetype head = 2;
      if (length == 126) {
        if (buffer_.size() < 4) return;
        length = (qsizetype(quint8(buffer_[2])) << 8) | quint8(buffer_[3]);
        head = 4;
      } else if (length == 127) {
        if (buffer_.size() < 10) return;
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | quint8(buffer_[i]);
        head = 10;
      }
      if (buffer_.size() < head + length) return;
      const QByteArray payload = buffer_.mid(head, length);
      buffer_.remove(0, head + length);
      if (opcode == 0x1) keep(QString::fromUtf8(payload));
      if (opcode == 0x9) send_raw(payload, 0xA);  // a ping is answered
      if (opcode == 0x8) raw_->disconnectFromHost();
    }
  }
  void send_raw(const QByteArray& payload, quint8 opcode = 0x1) {
    QByteArray frame(1, char(0x80 | opcode));
    if (payload.size() < 126) {
      frame += char(0x80 | payload.size());
    } else {
      frame += char(0x80 | 126);
      frame += char(payload.size() >> 8);
      frame += char(payload.size() & 0xff);
    }
    const QByteArray mask("\x1f\x2e\x3d\x4c", 4);
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
    raw_->write(frame);
    raw_->flush();
  }

  QString token_;
  QHostAddress source_;
  quint16 port_ = 0;
  QString origin_;
  QString path_;
  QString url_;
  std::unique_ptr<QWebSocket> socket_;
  std::unique_ptr<QTcpSocket> raw_;
  QByteArray buffer_;
  bool upgraded_ = false;
  int pings_ = 0;
  QList<QJsonObject> frames_;
  QStringList broken_;
};

// A test's phone in its slot, made and opened on first use.
inline PhoneClient& phone_in(std::unique_ptr<PhoneClient>& slot, const PhoneRoom& room, const QString& token) {
  if (!slot) {
    slot = std::make_unique<PhoneClient>(room, token);
    EXPECT_TRUE(slot->open());
  }
  return *slot;
}

}  // namespace trivora::testing
