/*
 * Checks a client's upgrade request and builds the server's answer: websocket_refusal decides
 * whether to refuse, websocket_refusal_headers adds what a refusal needs, and
 * websocket_accept_response, meant only for requests that passed, derives the accept value from
 * the same key header.
 */
#include "server/websocket_handshake.h"

#include <QCryptographicHash>

namespace trivora {

namespace {

constexpr QByteArrayView WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

}  // namespace

bool is_websocket_key(QByteArrayView key) {
  // 16 bytes are 24 characters with their padding; decoding strictly and
  // writing back again refuses every other spelling of them.
  if (key.size() != 24) return false;
  const auto decoded = QByteArray::fromBase64Encoding(key.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
  // The round trip also rejects a key whose last character carries bits that base64 would write as
  // zero, even though such a key decodes to 16 bytes.
  return decoded && decoded.decoded.size() == 16 && decoded.decoded.toBase64() == key;
}

QByteArray websocket_accept(QByteArrayView key) {
  QCryptographicHash sha1(QCryptographicHash::Sha1);
  sha1.addData(key);
  sha1.addData(WEBSOCKET_GUID);
  return sha1.result().toBase64();
}

int websocket_refusal(const HttpRequest& request) {
  // The checks run in this order, so a wrong method answers 400 even when the version is wrong
  // too.
  if (request.method != "GET") return 400;
  if (request.header("sec-websocket-version") != WEBSOCKET_VERSION) return 426;
  if (!is_websocket_key(request.header("sec-websocket-key"))) return 400;
  return 0;
}

QByteArray websocket_refusal_headers(int status) {
  if (status == 426) return "Sec-WebSocket-Version: " + WEBSOCKET_VERSION.toByteArray() + "\r\n";
  return {};
}

QByteArray websocket_accept_response(const HttpRequest& request) {
  return "HTTP/1.1 101 Switching Protocols\r\n"
         "Upgrade: websocket\r\n"
         "Connection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         websocket_accept(request.header("sec-websocket-key")) + "\r\n\r\n";
}

}  // namespace trivora
