// The tests' own WebSocket client against a server of this test's making on
// 127.0.0.1 that answers with scripted bytes: it speaks the protocol as a
// browser does, and it notices a server that does not, since every other
// phones test leans on it for that.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "phones/phone_client.h"

namespace trivora::testing {
namespace {

// A server frame: unmasked, a payload under 126 bytes.
QByteArray server_frame(quint8 head, const QByteArray& payload) {
  return QByteArray(1, char(head)) + char(payload.size()) + payload;
}

QByteArray switching(const QByteArray& key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         websocket_accept(key) + "\r\n\r\n";
}

// One connection, answered with what `answer` makes of the client's key;
// what the client sends after its request is kept, unmasked, frame by frame.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<QByteArray(const QByteArray& key)> answer) : answer_(std::move(answer)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_.reset(server_.nextPendingConnection());
      QObject::connect(peer_.get(), &QTcpSocket::readyRead, [this] { read(); });
    });
  }
  quint16 port() const { return server_.serverPort(); }
  void send(const QByteArray& bytes) { peer_->write(bytes); }
  // The request's head, as it came.
  const QByteArray& request() const { return request_; }
  // Each client frame: its first byte and its unmasked payload; empty
  // when a frame came unmasked.
  const QList<QPair<quint8, QByteArray>>& frames() const { return frames_; }

 private:
  void read() {
    in_ += peer_->readAll();
    if (request_.isEmpty()) {
      const qsizetype end = in_.indexOf("\r\n\r\n");
      if (end < 0) return;
      request_ = in_.left(end + 4);
      in_.remove(0, end + 4);
      QByteArray key;
      for (const QByteArray& line : request_.split('\n'))
        if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
      peer_->write(answer_(key));
    }
    // Client frames in these tests are short: a 7-bit length and a mask.
    while (in_.size() >= 6) {
      const auto length = qsizetype(quint8(in_[1]) & 0x7f);
      if ((quint8(in_[1]) & 0x80) == 0 || length >= 126) {
        frames_.append({quint8(in_[0]), QByteArray()});
        in_.clear();
        return;
      }
      if (in_.size() < 6 + length) return;
      QByteArray payload = in_.mid(6, length);
      for (qsizetype i = 0; i < length; ++i) payload[i] = char(payload[i] ^ in_[2 + i % 4]);
      frames_.append({quint8(in_[0]), payload});
      in_.remove(0, 6 + length);
    }
  }

  std::function<QByteArray(const QByteArray&)> answer_;
  QTcpServer server_;
  std::unique_ptr<QTcpSocket> peer_;
  QByteArray in_;
  QByteArray request_;
  QList<QPair<quint8, QByteArray>> frames_;
};

TEST(PhoneClientTest, TheAcceptIsTheOneTheProtocolGivesForItsOwnExample) {
  EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(PhoneClientTest, ItAsksAsABrowserDoesMasksWhatItSendsAndReadsEveryKindOfFrame) {
  ScriptedServer server([](const QByteArray& key) {
    // A text in two fragments with a ping between them, then a binary.
    return switching(key) + server_frame(0x01, "hel") + server_frame(0x89, "are you there") + server_frame(0x80, "lo") +
           server_frame(0x82, QByteArray("\x00\xff", 2));
  });
  PhoneClient client(server.port());
  ASSERT_TRUE(client.open(QStringLiteral("/ws/ACDEFGHJ?g=token")));
  const QByteArray request = server.request();
  EXPECT_TRUE(request.startsWith("GET /ws/ACDEFGHJ?g=token HTTP/1.1\r\n")) << request.toStdString();
  for (const QByteArray& header :
       {QByteArray("Upgrade: websocket"), QByteArray("Connection: Upgrade"), QByteArray("Sec-WebSocket-Version: 13"),
        "Host: 127.0.0.1:" + QByteArray::number(server.port()),
        "Origin: http://127.0.0.1:" + QByteArray::number(server.port())})
    EXPECT_TRUE(request.contains(header + "\r\n")) << header.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !client.binaries().isEmpty(); }, kPhoneWait));
  EXPECT_EQ(client.texts(), QStringList{"hello"});
  EXPECT_EQ(client.binaries(), QList<QByteArray>{QByteArray("\x00\xff", 2)});
  EXPECT_EQ(client.pings_heard(), 1);

  // Its frames are masked: the ping's pong, a text, a ping of its own.
  client.send_text("back");
  client.ping("p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames().size() == 3; }, kPhoneWait));
  const QList<QPair<quint8, QByteArray>> expected = {{quint8(0x8A), "are you there"},
                                                     {quint8(0x81), "back"},
                                                     {quint8(0x89), "p"}};
  EXPECT_EQ(server.frames(), expected);

  // A new key for every request.
  ScriptedServer second([](const QByteArray& key) { return switching(key); });
  PhoneClient again(second.port());
  ASSERT_TRUE(again.open(QStringLiteral("/ws/ACDEFGHJ?g=token")));
  const auto key_of = [](const QByteArray& head) { return head.mid(head.indexOf("Sec-WebSocket-Key: "), 43); };
  EXPECT_NE(key_of(second.request()), key_of(request));

  // The server's close is answered with its code, and the link goes.
  server.send(server_frame(0x88, QByteArray("\x0f\xa1", 2) + "bye"));
  ASSERT_TRUE(client.closed_by_server());
  EXPECT_EQ(client.close_code(), 4001);
  EXPECT_EQ(client.close_reason(), "bye");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames().size() == 4; }, kPhoneWait));
  EXPECT_EQ(server.frames().last(), (QPair<quint8, QByteArray>(0x88, QByteArray("\x0f\xa1", 2))));
  EXPECT_EQ(client.violations(), QStringList());
}

TEST(PhoneClientTest, ARefusalIsNoViolation) {
  ScriptedServer server([](const QByteArray&) { return QByteArray("HTTP/1.1 403 Forbidden\r\n\r\n"); });
  PhoneClient client(server.port());
  client.start_open(QStringLiteral("/ws/ACDEFGHJ?g=token"));
  EXPECT_TRUE(client.refused());
  EXPECT_EQ(client.status(), 403);
  EXPECT_EQ(client.violations(), QStringList());
}

TEST(PhoneClientTest, WhatABrowserWouldNotTakeIsNotedAndEndsTheConnection) {
  struct Case {
    const char* name;
    std::function<QByteArray(const QByteArray&)> answer;
    const char* noted;  // in what the client notes
  };
  const auto after_switching = [](const QByteArray& bytes) {
    return [bytes](const QByteArray& key) { return switching(key) + bytes; };
  };
  const QList<Case> cases = {
      {"a wrong accept",
       [](const QByteArray&) {
         return QByteArray(
             "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
       },
       "Sec-WebSocket-Accept"},
      {"no Upgrade header",
       [](const QByteArray& key) {
         return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                websocket_accept(key) + "\r\n\r\n";
       },
       "without Upgrade"},
      {"an extension not asked for",
       [](const QByteArray& key) {
         return switching(key).chopped(2) + "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
       },
       "not asked for"},
      {"a masked frame", after_switching(QByteArray("\x81\x82mask", 6) + "xy"), "masked"},
      {"a reserved bit", after_switching(server_frame(0xC1, "x")), "reserved bits"},
      {"a reserved opcode", after_switching(server_frame(0x83, "x")), "reserved opcode"},
      {"a fragmented ping", after_switching(server_frame(0x09, "x")), "control frame"},
      {"a long ping", after_switching(QByteArray("\x89\x7e\x00\x7e", 4) + QByteArray(126, 'x')), "control frame"},
      {"a 16-bit length for a short text", after_switching(QByteArray("\x81\x7e\x00\x05", 4) + "hello"),
       "16-bit length"},
      {"a continuation with nothing begun", after_switching(server_frame(0x80, "x")), "continuation"},
      {"a text inside a fragmented one", after_switching(server_frame(0x01, "a") + server_frame(0x81, "b")),
       "inside a fragmented"},
      {"a text that is not UTF-8", after_switching(server_frame(0x81, "\xc3\x28")), "not UTF-8"},
      {"a close code no frame may carry", after_switching(server_frame(0x88, QByteArray("\x03\xed", 2))),
       "close code 1005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.answer);
    PhoneClient client(server.port());
    client.start_open(QStringLiteral("/ws/ACDEFGHJ?g=token"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.violations().isEmpty(); }, kPhoneWait));
    EXPECT_TRUE(client.violations().join(QLatin1Char('|')).contains(QLatin1String(c.noted)))
        << client.violations().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.down(); }, kPhoneWait));
    EXPECT_TRUE(client.texts().isEmpty());
  }
}

}  // namespace
}  // namespace trivora::testing
