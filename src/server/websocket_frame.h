#pragma once

// The frames the server writes. Server frames carry no mask, so the same
// bytes go to every phone and are built once however many phones there are.

#include <QByteArray>
#include <QByteArrayView>

namespace trivora {

// The opcodes of the protocol's frames.
enum class WebSocketOpcode : quint8 {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

// The longest payload of a control frame (ping, pong, close).
inline constexpr qsizetype MAX_CONTROL_PAYLOAD = 125;

// One final, unmasked frame of that opcode and payload. A control frame's
// payload must be at most MAX_CONTROL_PAYLOAD bytes.
QByteArray websocket_frame(WebSocketOpcode opcode, QByteArrayView payload);

// A whole text message (UTF-8) as one frame.
QByteArray websocket_text_frame(QByteArrayView utf8);
// A whole binary message (a TV mirror's picture) as one frame.
QByteArray websocket_binary_frame(QByteArrayView bytes);
// A ping, and the pong that answers a ping with that payload.
QByteArray websocket_ping_frame(QByteArrayView payload = {});
QByteArray websocket_pong_frame(QByteArrayView payload);
// A close frame with its code (1000..4999) and a UTF-8 reason, cut to
// what a control frame holds.
QByteArray websocket_close_frame(quint16 code, QByteArrayView reason = {});

}  // namespace trivora
