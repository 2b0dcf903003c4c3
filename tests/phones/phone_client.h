#pragma once

// A phone on loopback for the card tests: a real WebSocket client that keeps
// every frame the server sends and waits for the ones a test expects.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>

#include "phones/phone_room.h"

namespace trivora::testing {

inline constexpr int kPhoneWait = 10000;  // generous: a loaded machine is slow, never wrong

class PhoneClient {
 public:
  // `token` names the phone to the server across reconnects, as the page's
  // localStorage does.
  PhoneClient(const PhoneRoom& room, QString token) : token_(std::move(token)) {
    const QUrl join(room.join_url());
    origin_ = QStringLiteral("http://127.0.0.1:%1").arg(join.port());
    url_ =
        QStringLiteral("ws://127.0.0.1:%1/ws/%2?g=%3").arg(join.port()).arg(QString::fromLatin1(room.code()), token_);
  }
  PhoneClient(const PhoneClient&) = delete;
  PhoneClient& operator=(const PhoneClient&) = delete;
  ~PhoneClient() { socket_.reset(); }

  bool open() {
    socket_ = std::make_unique<QWebSocket>(origin_);
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived,
                     [this](const QString& text) {
                       QJsonParseError error{};
                       const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8(), &error);
                       if (error.error != QJsonParseError::NoError || !frame.isObject()) broken_.append(text);
                       frames_.append(frame.object());
                     });
    socket_->open(QUrl(url_));
    return QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::ConnectedState; }, kPhoneWait);
  }
  void close() {
    socket_->close();
    QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::UnconnectedState; }, kPhoneWait);
  }
  bool connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  // Waits until the server hung up on this phone.
  bool dropped() {
    return QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::UnconnectedState; }, kPhoneWait);
  }

  void send(const QJsonObject& message) {
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    socket_->flush();
  }
  void follow(const QStringList& cards) { send({{"t", "follow"}, {"cards", QJsonArray::fromStringList(cards)}}); }
  void ask() { send({{"t", "ask"}}); }
  void claim(const QString& card) { send({{"t", "bingo"}, {"card", card}}); }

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
  QString token_;
  QString origin_;
  QString url_;
  std::unique_ptr<QWebSocket> socket_;
  QList<QJsonObject> frames_;
  QStringList broken_;
};

}  // namespace trivora::testing
