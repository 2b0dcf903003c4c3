/*
 * Turns a client's raw bytes into whole messages and control frames. read walks the buffer frame
 * by frame and checks each header before the payload has all arrived. It unmasks the payload, then
 * reports a control frame at once or adds a data fragment to message_ until the final fragment.
 * Between calls the reader keeps the partial message, its kind and its UTF-8 progress, and whether
 * the peer failed or closed; the caller must drop `used` bytes after every read.
 */
#include "server/websocket_reader.h"

#include <utility>

#include "server/websocket_frame.h"

namespace trivora {

namespace {

bool is_control(quint8 opcode) { return (opcode & 0x8) != 0; }

bool is_known(quint8 opcode) {
  // A value that names no enumerator falls out of the switch and counts as unknown.
  switch (WebSocketOpcode(opcode)) {
    case WebSocketOpcode::Continuation:
    case WebSocketOpcode::Text:
    case WebSocketOpcode::Binary:
    case WebSocketOpcode::Close:
    case WebSocketOpcode::Ping:
    case WebSocketOpcode::Pong: return true;
  }
  return false;
}

}  // namespace

bool is_valid_close_code(int code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

bool WebSocketReader::Utf8Check::add(QByteArrayView bytes) {
  for (const char c : bytes) {
    const auto b = quint8(c);
    if (needed > 0) {
      // Example: E0 80 80 fails here because E0 narrowed low to 0xA0; after any accepted
      // continuation byte the range goes back to 80..BF.
      if (b < low || b > high) return false;
      low = 0x80;
      high = 0xBF;
      --needed;
      continue;
    }
    if (b < 0x80) continue;
    // The lead byte says how many follow, and the first of them is narrowed
    // where a wider range would be an overlong form, a surrogate or beyond
    // U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b == 0xE0) {
      needed = 2;
      low = 0xA0;
    } else if (b == 0xED) {
      needed = 2;
      high = 0x9F;
    } else if (b >= 0xE1 && b <= 0xEF) {
      needed = 2;
    } else if (b == 0xF0) {
      needed = 3;
      low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      needed = 3;
    } else if (b == 0xF4) {
      needed = 3;
      high = 0x8F;
    } else {
      return false;
    }
  }
  return true;
}

WebSocketRead WebSocketReader::fail(int code, qsizetype used) {
  failed_ = code;
  message_.clear();
  WebSocketRead read;
  read.kind = WebSocketRead::Kind::Failed;
  read.used = used;
  read.close_code = code;
  return read;
}

WebSocketRead WebSocketReader::read(QByteArrayView bytes) {
  // A failed reader reports the same code again but takes no bytes.
  if (failed_) return fail(failed_, 0);
  WebSocketRead read;
  if (closed_) return read;
  qsizetype at = 0;
  for (;;) {
    const QByteArrayView rest = bytes.sliced(at);
    // used marks the end of the last whole frame taken, so an Incomplete read leaves a
    // half-arrived frame in the caller's buffer to be read again once more bytes come.
    read.used = at;
    if (rest.size() < 2) return read;
    const auto first = quint8(rest[0]);
    const auto second = quint8(rest[1]);
    const bool fin = (first & 0x80) != 0;
    const quint8 opcode = first & 0x0F;
    const qsizetype length7 = second & 0x7F;
    // No extension is ever agreed on, so no reserved bit may be set.
    if ((first & 0x70) != 0 || !is_known(opcode)) return fail(CLOSE_PROTOCOL_ERROR, at);
    // A client masks every frame.
    if ((second & 0x80) == 0) return fail(CLOSE_PROTOCOL_ERROR, at);
    if (is_control(opcode)) {
      if (!fin || length7 > MAX_CONTROL_PAYLOAD) return fail(CLOSE_PROTOCOL_ERROR, at);
    } else if ((opcode == quint8(WebSocketOpcode::Continuation)) != in_message_) {
      // A continuation with no message begun, or a new message inside one.
      return fail(CLOSE_PROTOCOL_ERROR, at);
    }

    const qsizetype extra = length7 == 127 ? 8 : length7 == 126 ? 2 : 0;
    if (rest.size() < 2 + extra) return read;
    quint64 length = quint64(length7);
    if (extra > 0) {
      length = 0;
      for (qsizetype i = 0; i < extra; ++i) length = (length << 8) | quint8(rest[2 + i]);
      // The shortest form only, and the top bit clear.
      const quint64 least = extra == 2 ? 126 : 0x10000;
      // Example: the marker 126 followed by 0x00 0x7D claims 125 bytes, which fits the one-byte
      // form, so the frame is refused.
      if (length < least || (length >> 63) != 0) return fail(CLOSE_PROTOCOL_ERROR, at);
    }
    // This check runs before the payload arrives, against what the partial message leaves of the
    // limit; control frames are already capped at 125 bytes.
    if (!is_control(opcode) && length > quint64(max_message_ - message_.size())) return fail(CLOSE_TOO_BIG, at);
    const qsizetype head = 2 + extra + 4;
    if (rest.size() < head || quint64(rest.size() - head) < length) return read;

    const QByteArrayView mask = rest.sliced(2 + extra, 4);
    QByteArray payload = rest.sliced(head, qsizetype(length)).toByteArray();
    char* unmasked = payload.data();
    // Each payload byte is XORed with the mask byte at its position modulo 4.
    for (qsizetype i = 0; i < payload.size(); ++i) unmasked[i] = char(unmasked[i] ^ mask[i % 4]);
    at += head + qsizetype(length);
    read.used = at;

    if (is_control(opcode)) {
      switch (WebSocketOpcode(opcode)) {
        case WebSocketOpcode::Ping: read.kind = WebSocketRead::Kind::Ping; break;
        case WebSocketOpcode::Pong: read.kind = WebSocketRead::Kind::Pong; break;
        // Only Close reaches here, since Ping and Pong have their own cases and is_known lets no
        // other control opcode through.
        default: {
          // Empty, or a code a peer may send and a UTF-8 reason.
          if (payload.size() == 1) return fail(CLOSE_PROTOCOL_ERROR, at);
          read.close_code = CLOSE_NO_STATUS;
          if (payload.size() >= 2) {
            read.close_code = (quint8(payload[0]) << 8) | quint8(payload[1]);
            if (!is_valid_close_code(read.close_code)) return fail(CLOSE_PROTOCOL_ERROR, at);
            payload.remove(0, 2);
            Utf8Check reason;
            if (!reason.add(payload) || !reason.whole()) return fail(CLOSE_INVALID_DATA, at);
          }
          read.kind = WebSocketRead::Kind::Close;
          closed_ = true;
          message_.clear();
          break;
        }
      }
      read.payload = payload;
      return read;
    }

    // A first frame sets the message's kind and restarts the UTF-8 check; a continuation keeps
    // both, so a character split across fragments is still checked whole.
    if (opcode != quint8(WebSocketOpcode::Continuation)) {
      binary_ = opcode == quint8(WebSocketOpcode::Binary);
      utf8_ = Utf8Check{};
    }
    if (!binary_ && !utf8_.add(payload)) return fail(CLOSE_INVALID_DATA, at);
    message_.append(payload);
    if (!fin) {
      in_message_ = true;
      // The fragment stays in message_, and the loop reads the next frame from the same bytes.
      continue;
    }
    if (!binary_ && !utf8_.whole()) return fail(CLOSE_INVALID_DATA, at);
    in_message_ = false;
    read.kind = binary_ ? WebSocketRead::Kind::Binary : WebSocketRead::Kind::Text;
    read.payload = std::exchange(message_, QByteArray());
    return read;
  }
}

}  // namespace trivora
