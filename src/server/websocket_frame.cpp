/*
 * Builds the server's outgoing WebSocket frames as byte arrays: websocket_frame writes the header
 * and the payload, and the typed helpers pick the opcode, the control-frame ones first cutting the
 * payload to what a control frame may carry. The mask bit is never set.
 */
#include "server/websocket_frame.h"

#include <algorithm>

namespace trivora {

QByteArray websocket_frame(WebSocketOpcode opcode, QByteArrayView payload) {
  const qsizetype size = payload.size();
  QByteArray frame;
  // Ten bytes cover the longest header: two bytes plus an eight-byte length.
  frame.reserve(size + 10);
  frame.append(char(0x80 | quint8(opcode)));  // FIN: every server message is one frame
  if (size < 126) {
    frame.append(char(size));
  } else if (size <= 0xFFFF) {
    frame.append(char(126));
    frame.append(char(size >> 8));
    frame.append(char(size & 0xFF));
  } else {
    frame.append(char(127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.append(char((quint64(size) >> shift) & 0xFF));
  }
  frame.append(payload);
  return frame;
}

QByteArray websocket_text_frame(QByteArrayView utf8) { return websocket_frame(WebSocketOpcode::Text, utf8); }

QByteArray websocket_binary_frame(QByteArrayView bytes) { return websocket_frame(WebSocketOpcode::Binary, bytes); }

QByteArray websocket_ping_frame(QByteArrayView payload) {
  return websocket_frame(WebSocketOpcode::Ping, payload.first(std::min(payload.size(), MAX_CONTROL_PAYLOAD)));
}

QByteArray websocket_pong_frame(QByteArrayView payload) {
  return websocket_frame(WebSocketOpcode::Pong, payload.first(std::min(payload.size(), MAX_CONTROL_PAYLOAD)));
}

QByteArray websocket_close_frame(quint16 code, QByteArrayView reason) {
  QByteArray payload;
  payload.append(char(code >> 8));
  payload.append(char(code & 0xFF));
  // Cut at a character's start, so the reason stays UTF-8.
  qsizetype size = std::min(reason.size(), MAX_CONTROL_PAYLOAD - 2);
  // Only when the reason was cut: if the first byte left out is a continuation byte (10xxxxxx),
  // the cut moves back to that character's lead byte and drops the partial character.
  if (size < reason.size())
    while (size > 0 && (quint8(reason[size]) & 0xC0) == 0x80) --size;
  payload.append(reason.first(size));
  return websocket_frame(WebSocketOpcode::Close, payload);
}

}  // namespace trivora
