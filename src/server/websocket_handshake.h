#pragma once

// The opening handshake of a WebSocket, the server's side: what a request
// the routes let upgrade must carry besides, and the answer that turns the
// connection into a socket. Pure rules over a request as the request reader
// gives it; the server (server/phone_server.h) writes the answers.

#include <QByteArray>
#include <QByteArrayView>

#include "server/http_request.h"

namespace trivora {

// The one version of the protocol there is.
inline constexpr QByteArrayView WEBSOCKET_VERSION = "13";

// A Sec-WebSocket-Key as a client must send it: the base64 of 16 bytes,
// written exactly as base64 writes them.
bool is_websocket_key(QByteArrayView key);

// The Sec-WebSocket-Accept for a key: the base64 of the SHA-1 of the key
// followed by the protocol's own GUID.
QByteArray websocket_accept(QByteArrayView key);

// Why a request that asks for an upgrade cannot have one: 0 when it can,
// 426 for a version other than 13 (the answer then names 13), 400 for a key
// missing or malformed, or a method other than GET.
int websocket_refusal(const HttpRequest& request);

// The headers a refusal with that status carries besides the usual ones:
// a 426 names the version the server speaks.
QByteArray websocket_refusal_headers(int status);

// The whole 101 answer to a request websocket_refusal let through. No
// extension and no subprotocol is taken: frames go as the protocol itself
// defines them.
QByteArray websocket_accept_response(const HttpRequest& request);

}  // namespace trivora
