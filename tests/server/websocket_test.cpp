// The guest server's WebSocket layer against RFC 6455: the opening
// handshake, the frames the server writes, and what the frame reader makes
// of a client's bytes (the messages it delivers, or the close code a
// conforming server fails the connection with), read whole and a byte at a
// time.

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include "server/http_request.h"
#include "server/phone_message.h"
#include "server/websocket_frame.h"
#include "server/websocket_handshake.h"
#include "server/websocket_reader.h"

namespace trivora {
namespace {

// The RFC's own example key and the accept it gives (section 1.3).
constexpr char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr char kAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

HttpRequest request_with(const QByteArray& headers, const QByteArray& method = "GET") {
  const HttpRead read = read_http_request(method + " /ws/ACDEFGHJ?g=abcdefghijklmnop HTTP/1.1\r\nHost: h\r\n" +
                                          "Upgrade: websocket\r\nConnection: Upgrade\r\n" + headers + "\r\n");
  EXPECT_EQ(read.kind, HttpRead::Kind::Done) << headers.toStdString();
  return read.request;
}

TEST(WebSocketHandshake, TheRfcExampleKeyGivesItsAcceptAndA101) {
  EXPECT_EQ(websocket_accept(kKey), kAccept);
  const HttpRequest request =
      request_with(QByteArray("Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ") + kKey + "\r\n");
  EXPECT_EQ(websocket_refusal(request), 0);
  EXPECT_EQ(websocket_accept_response(request), QByteArray("HTTP/1.1 101 Switching Protocols\r\n"
                                                           "Upgrade: websocket\r\n"
                                                           "Connection: Upgrade\r\n"
                                                           "Sec-WebSocket-Accept: ") +
                                                    kAccept + "\r\n\r\n");
}

TEST(WebSocketHandshake, RefusesOtherVersionsAndMalformedKeys) {
  struct Case {
    const char* name;
    QByteArray headers;
    int status;
  };
  const QByteArray good_key = QByteArray("Sec-WebSocket-Key: ") + kKey + "\r\n";
  const QList<Case> cases = {
      {"version 8", "Sec-WebSocket-Version: 8\r\n" + good_key, 426},
      {"no version", good_key, 426},
      {"no key", "Sec-WebSocket-Version: 13\r\n", 400},
      {"a key of 10 bytes", "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZQ==\r\n", 400},
      {"a key of 17 bytes", "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZSE=\r\n", 400},
      // The same 16 bytes, but with bits set that base64 leaves clear.
      {"a key spelt otherwise", "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZR==\r\n", 400},
      {"a key with a space", "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25j ==\r\n", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(websocket_refusal(request_with(c.headers)), c.status) << c.name;
  EXPECT_EQ(websocket_refusal(request_with("Sec-WebSocket-Version: 13\r\n" + good_key, "HEAD")), 400);
  EXPECT_EQ(websocket_refusal_headers(426), "Sec-WebSocket-Version: 13\r\n");
  EXPECT_EQ(status_text(426), "Upgrade Required");
}

TEST(WebSocketFrames, TheServerWritesUnmaskedFinalFrames) {
  EXPECT_EQ(websocket_binary_frame("\xff\xd8"), QByteArray("\x82\x02\xff\xd8"));
  EXPECT_EQ(websocket_ping_frame(), QByteArray("\x89\x00", 2));
  EXPECT_EQ(websocket_pong_frame("Hello"), QByteArray("\x8a\x05Hello"));
  EXPECT_EQ(websocket_close_frame(1000), QByteArray("\x88\x02\x03\xe8"));
  EXPECT_EQ(websocket_close_frame(4001, "new code"), QByteArray("\x88\x0a\x0f\xa1new code"));
  // A reason too long for a control frame is cut before a character, never
  // inside one.
  const QByteArray reason = QByteArray(122, 'x') + "\xe2\x82\xac";
  const QByteArray frame = websocket_close_frame(1000, reason);
  EXPECT_EQ(frame.size(), 2 + 2 + 122);
  EXPECT_EQ(frame.mid(4), QByteArray(122, 'x'));
}

// A client's frame: FIN and opcode in `first`, the payload masked with the
// RFC's example key unless `masked` is false, the length in its shortest
// form.
QByteArray frame(quint8 first, const QByteArray& payload, bool masked = true) {
  QByteArray bytes(1, char(first));
  const quint8 mask_bit = masked ? 0x80 : 0x00;
  const qsizetype size = payload.size();
  if (size < 126) {
    bytes += char(mask_bit | size);
  } else if (size <= 0xFFFF) {
    bytes += char(mask_bit | 126);
    bytes += char(size >> 8);
    bytes += char(size & 0xFF);
  } else {
    bytes += char(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char((quint64(size) >> shift) & 0xFF);
  }
  if (!masked) return bytes + payload;
  const QByteArray key("\x37\xfa\x21\x3d", 4);
  bytes += key;
  for (qsizetype i = 0; i < size; ++i) bytes += char(payload[i] ^ key[i % 4]);
  return bytes;
}

constexpr quint8 TEXT = 0x81, BINARY = 0x82, CLOSE = 0x88, PING = 0x89, PONG = 0x8A;
constexpr quint8 TEXT_START = 0x01, MORE = 0x00, LAST = 0x80;

QByteArray close_payload(int code, const QByteArray& reason = {}) {
  return QByteArray(1, char(code >> 8)) + char(code & 0xFF) + reason;
}

// Everything the reader reports, in order, up to a close or a failure.
QString described(const WebSocketRead& read) {
  const QString payload = QString::fromLatin1(read.payload.toHex());
  switch (read.kind) {
    case WebSocketRead::Kind::Incomplete: return QStringLiteral("incomplete");
    case WebSocketRead::Kind::Text: return QStringLiteral("text ") + QString::fromUtf8(read.payload);
    case WebSocketRead::Kind::Binary: return QStringLiteral("binary ") + payload;
    case WebSocketRead::Kind::Ping: return QStringLiteral("ping ") + payload;
    case WebSocketRead::Kind::Pong: return QStringLiteral("pong ") + payload;
    case WebSocketRead::Kind::Close: return QStringLiteral("close %1 ").arg(read.close_code) + payload;
    case WebSocketRead::Kind::Failed: return QStringLiteral("fail %1").arg(read.close_code);
  }
  return {};
}

// Reads `bytes` arriving `step` bytes at a time (all at once for 0), as the
// server does: every read on what is buffered, what it used dropped.
QStringList read_all(const QByteArray& bytes, qsizetype step) {
  WebSocketReader reader(MAX_PHONE_MESSAGE);
  QStringList seen;
  QByteArray buffered;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype take = step == 0 ? bytes.size() : step;
    buffered += bytes.mid(at, take);
    at += take;
    for (;;) {
      const WebSocketRead read = reader.read(buffered);
      EXPECT_GE(read.used, 0);
      EXPECT_LE(read.used, buffered.size());
      buffered.remove(0, read.used);
      if (read.kind == WebSocketRead::Kind::Incomplete) break;
      seen << described(read);
      if (read.kind == WebSocketRead::Kind::Close || read.kind == WebSocketRead::Kind::Failed) return seen;
    }
  }
  return seen;
}

TEST(WebSocketReader, ReadsWhatAConformingServerReadsAndFailsTheRest) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList expected;
  };
  const QByteArray full(MAX_PHONE_MESSAGE, 'x');
  // clang-format off
  const QList<Case> cases = {
      // The RFC's examples (section 5.7): a masked "Hello" is read; the same
      // unmasked, as a server would send it, is a client breaking the rules.
      {"masked Hello", QByteArray("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58"), {"text Hello"}},
      {"unmasked Hello", QByteArray("\x81\x05\x48\x65\x6c\x6c\x6f"), {"fail 1002"}},
      {"unmasked ping", frame(PING, "Hello", false), {"fail 1002"}},
      {"a fragmented message with a ping between its fragments",
       frame(TEXT_START, "Hel") + frame(PING, "?") + frame(MORE, "l") + frame(PONG, "") + frame(LAST, "o"),
       {"ping 3f", "pong ", "text Hello"}},
      {"a binary message in two fragments", frame(0x02, "\x01\x02") + frame(LAST, "\x03"), {"binary 010203"}},
      {"an empty text", frame(TEXT, ""), {"text "}},
      {"a ping of 125 bytes", frame(PING, QByteArray(125, 'p')), {"ping " + QString("70").repeated(125)}},
      {"a ping of 126 bytes", frame(PING, QByteArray(126, 'p')), {"fail 1002"}},
      {"a fragmented ping", frame(0x09, "a") + frame(LAST, "b"), {"fail 1002"}},
      {"a fragmented close", frame(0x08, close_payload(1000)), {"fail 1002"}},
      {"reserved bit 1", frame(0xC1, "x"), {"fail 1002"}},
      {"reserved bit 2", frame(0xA1, "x"), {"fail 1002"}},
      {"reserved bit 3 on a ping", frame(0x99, "x"), {"fail 1002"}},
      {"opcode 3", frame(0x83, "x"), {"fail 1002"}},
      {"opcode 11", frame(0x8B, ""), {"fail 1002"}},
      {"a continuation with nothing begun", frame(LAST, "x"), {"fail 1002"}},
      {"a new message inside a fragmented one", frame(TEXT_START, "a") + frame(TEXT, "b"), {"fail 1002"}},
      {"a length in a longer form than needed", QByteArray("\x81\xfe\x00\x05\x37\xfa\x21\x3d", 8) + "hello",
       {"fail 1002"}},
      // UTF-8: a surrogate, an overlong slash, a byte never used; across
      // fragments, and a character left unfinished at the message's end.
      {"a surrogate in a text", frame(TEXT, "\xce\xba\xed\xa0\x80"), {"fail 1007"}},
      {"an overlong form", frame(TEXT, "\xc0\xaf"), {"fail 1007"}},
      {"a byte never used", frame(TEXT, "ok\xff"), {"fail 1007"}},
      {"invalid UTF-8 in a later fragment", frame(TEXT_START, "\xce\xba") + frame(MORE, "\x80") + frame(LAST, "x"),
       {"fail 1007"}},
      {"a character unfinished at the end", frame(TEXT_START, "\xe2\x82") + frame(LAST, ""), {"fail 1007"}},
      {"a character split over three fragments",
       frame(TEXT_START, "\xe2") + frame(MORE, "\x82") + frame(LAST, "\xac!"), {"text \u20ac!"}},
      {"a four-byte character split in two", frame(TEXT_START, "\xf0\x9f") + frame(LAST, "\x8e\xb2"),
       {"text \U0001F3B2"}},
      {"binary is not UTF-8", frame(BINARY, "\xff"), {"binary ff"}},
      // Close frames: empty, or a code a peer may send and a UTF-8 reason.
      {"a close without a code", frame(CLOSE, ""), {"close 1005 "}},
      {"a close 1000 with a reason", frame(CLOSE, close_payload(1000, "bye")), {"close 1000 627965"}},
      {"a close 1011", frame(CLOSE, close_payload(1011)), {"close 1011 "}},
      {"a close 3000", frame(CLOSE, close_payload(3000)), {"close 3000 "}},
      {"a close 4999", frame(CLOSE, close_payload(4999)), {"close 4999 "}},
      {"a close of one byte", frame(CLOSE, "\x03"), {"fail 1002"}},
      {"a close 0", frame(CLOSE, close_payload(0)), {"fail 1002"}},
      {"a close 999", frame(CLOSE, close_payload(999)), {"fail 1002"}},
      {"a close 1004", frame(CLOSE, close_payload(1004)), {"fail 1002"}},
      {"a close 1005", frame(CLOSE, close_payload(1005)), {"fail 1002"}},
      {"a close 1006", frame(CLOSE, close_payload(1006)), {"fail 1002"}},
      {"a close 1012", frame(CLOSE, close_payload(1012)), {"fail 1002"}},
      {"a close 1015", frame(CLOSE, close_payload(1015)), {"fail 1002"}},
      {"a close 2999", frame(CLOSE, close_payload(2999)), {"fail 1002"}},
      {"a close 5000", frame(CLOSE, close_payload(5000)), {"fail 1002"}},
      {"a close with a reason that is no UTF-8", frame(CLOSE, close_payload(1000, "\xce")), {"fail 1007"}},
      {"nothing is read after a close", frame(CLOSE, close_payload(1001)) + frame(TEXT, "late"), {"close 1001 "}},
      // The message limit, whole and over fragments.
      {"a message of the largest size", frame(TEXT, full), {"text " + QString::fromLatin1(full)}},
      {"a message one byte over", frame(TEXT, full + 'x'), {"fail 1009"}},
      {"fragments one byte over", frame(TEXT_START, full.left(4000)) + frame(LAST, full.left(97)), {"fail 1009"}},
      // Said by the length alone, before the payload arrives.
      {"a frame that claims 2^62 bytes", QByteArray("\x81\xff\x40\x00\x00\x00\x00\x00\x00\x00", 10), {"fail 1009"}},
      {"a length with its top bit set", QByteArray("\x81\xff\x80\x00\x00\x00\x00\x00\x00\x00", 10), {"fail 1002"}},
      {"messages after a failure are not read", frame(0xC1, "x") + frame(TEXT, "ok"), {"fail 1002"}},
      {"two messages", frame(TEXT, "{\"t\":\"hi\"}") + frame(TEXT, "2"), {"text {\"t\":\"hi\"}", "text 2"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.bytes, 0), c.expected) << c.name;
    EXPECT_EQ(read_all(c.bytes, 1), c.expected) << c.name << ", one byte at a time";
  }
}

TEST(WebSocketReader, ATruncatedFrameWaitsAndAFailureStays) {
  WebSocketReader reader(MAX_PHONE_MESSAGE);
  const QByteArray hello = frame(TEXT, "Hello");
  for (qsizetype size = 0; size < hello.size(); ++size) {
    const WebSocketRead read = reader.read(hello.left(size));
    EXPECT_EQ(read.kind, WebSocketRead::Kind::Incomplete) << size;
    EXPECT_EQ(read.used, 0) << size;
  }
  // Fragments are taken as they come: the caller drops them.
  const WebSocketRead first = reader.read(frame(TEXT_START, "Hel"));
  EXPECT_EQ(first.kind, WebSocketRead::Kind::Incomplete);
  EXPECT_EQ(first.used, frame(TEXT_START, "Hel").size());
  EXPECT_EQ(reader.read(frame(LAST, "lo")).payload, "Hello");

  EXPECT_EQ(reader.read(frame(0x83, "")).close_code, CLOSE_PROTOCOL_ERROR);
  const WebSocketRead after = reader.read(frame(TEXT, "ok"));
  EXPECT_EQ(after.kind, WebSocketRead::Kind::Failed);
  EXPECT_EQ(after.close_code, CLOSE_PROTOCOL_ERROR);
}

}  // namespace
}  // namespace trivora
