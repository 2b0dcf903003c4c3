#pragma once

// The frames a phone or a screen sends on its socket, read strictly as RFC
// 6455 asks of a server: every frame masked, no reserved bit or opcode, control
// frames whole and short, fragments in order, text UTF-8 across fragments,
// every message within the server's limit, and close frames with a code a
// peer may send. Pure: the server (server/phone_server.h) keeps the bytes
// received and hands them over; everything here is untrusted input.

#include <QByteArray>
#include <QByteArrayView>

namespace trivora {

// The close codes the server uses and reads.
inline constexpr int CLOSE_NORMAL = 1000;
inline constexpr int CLOSE_GOING_AWAY = 1001;
inline constexpr int CLOSE_PROTOCOL_ERROR = 1002;
// A close frame without a code; never sent, only read.
inline constexpr int CLOSE_NO_STATUS = 1005;
inline constexpr int CLOSE_INVALID_DATA = 1007;
inline constexpr int CLOSE_POLICY = 1008;
inline constexpr int CLOSE_TOO_BIG = 1009;

// Whether a peer may send that code in a close frame: 1000–1003, 1007–1011
// and 3000–4999. 1004–1006 and 1015 are never sent, and the rest below 3000
// is not assigned.
bool is_valid_close_code(int code);

struct WebSocketRead {
  enum class Kind {
    Incomplete,  // no whole frame yet to report (fragments may have been taken)
    Text,        // a whole text message, valid UTF-8
    Binary,      // a whole binary message
    Ping,
    Pong,
    Close,   // the peer closes; nothing after it is read
    Failed,  // the peer broke the protocol: close with `close_code`
  };
  Kind kind = Kind::Incomplete;
  // How many bytes at the start of the input this read took: the caller
  // drops them before the next read (for Incomplete too: fragments of a
  // message are kept by the reader).
  qsizetype used = 0;
  // Text, Binary: the message; Ping, Pong: the payload; Close: the reason.
  QByteArray payload;
  // Close: the peer's code, CLOSE_NO_STATUS when it gave none. Failed: the
  // code to close with (CLOSE_PROTOCOL_ERROR, CLOSE_INVALID_DATA,
  // CLOSE_TOO_BIG).
  int close_code = 0;
};

class WebSocketReader {
 public:
  // Messages longer than `max_message` bytes, whole or in fragments, fail
  // with CLOSE_TOO_BIG as soon as a frame's length says so.
  explicit WebSocketReader(qsizetype max_message) : max_message_(max_message) {}

  // Reads the bytes received so far, less those earlier reads used: the
  // next message or control frame, or Incomplete while it has not all
  // arrived. After a failure every read fails alike; after a close frame
  // nothing more is read.
  WebSocketRead read(QByteArrayView bytes);

 private:
  // UTF-8 checked as it arrives: a character may be cut at a fragment's
  // end, never wrong.
  struct Utf8Check {
    int needed = 0;  // continuation bytes still to come
    quint8 low = 0x80;
    quint8 high = 0xBF;  // the range of the next continuation byte
    bool add(QByteArrayView bytes);
    bool whole() const { return needed == 0; }
  };

  WebSocketRead fail(int code, qsizetype used);

  qsizetype max_message_;
  bool in_message_ = false;  // fragments of a message have come, not its last
  bool binary_ = false;
  QByteArray message_;
  Utf8Check utf8_;
  bool closed_ = false;
  int failed_ = 0;
};

}  // namespace trivora
