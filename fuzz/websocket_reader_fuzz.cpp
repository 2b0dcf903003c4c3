// The guest server's frame reader on any bytes a client may send. The first
// byte chooses how the rest arrives; read whole, in pieces of that size and
// a byte at a time, the reader reports the same. What it delivers keeps the
// limits (a text is UTF-8 as the packs' strict check judges it, a close has
// a code a peer may send), and framed again as a client frames it, each
// report reads back the same from a fresh reader. The input is also tried
// as a handshake key.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "packs/utf8_text.h"
#include "server/phone_message.h"
#include "server/websocket_handshake.h"
#include "server/websocket_reader.h"

namespace {

using trivora::WebSocketRead;

void check(bool condition) {
  if (!condition) std::abort();
}

bool same(const WebSocketRead& a, const WebSocketRead& b) {
  return a.kind == b.kind && a.payload == b.payload && a.close_code == b.close_code;
}

// Every report up to a close or a failure, the bytes arriving `step` at a
// time (all at once for 0).
std::vector<WebSocketRead> read_all(const QByteArray& bytes, qsizetype step) {
  trivora::WebSocketReader reader(trivora::MAX_PHONE_MESSAGE);
  std::vector<WebSocketRead> reports;
  QByteArray buffered;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype take = step == 0 ? bytes.size() : step;
    buffered += bytes.mid(at, take);
    at += take;
    for (;;) {
      WebSocketRead read = reader.read(buffered);
      check(read.used >= 0 && read.used <= buffered.size());
      buffered.remove(0, read.used);
      if (read.kind == WebSocketRead::Kind::Incomplete) break;
      const bool last = read.kind == WebSocketRead::Kind::Close || read.kind == WebSocketRead::Kind::Failed;
      reports.push_back(std::move(read));
      if (last) return reports;
    }
    // What waits is less than one frame of the largest message.
    check(buffered.size() <= trivora::MAX_PHONE_MESSAGE + 14);
  }
  return reports;
}

bool is_utf8(const QByteArray& bytes) { return trivora::scan_utf8(bytes.constData(), bytes.size()).valid; }

void check_report(const WebSocketRead& read) {
  switch (read.kind) {
    case WebSocketRead::Kind::Text:
      check(read.payload.size() <= trivora::MAX_PHONE_MESSAGE && is_utf8(read.payload));
      break;
    case WebSocketRead::Kind::Binary: check(read.payload.size() <= trivora::MAX_PHONE_MESSAGE); break;
    case WebSocketRead::Kind::Ping:
    case WebSocketRead::Kind::Pong: check(read.payload.size() <= 125); break;
    case WebSocketRead::Kind::Close:
      check(read.payload.size() <= 123 && is_utf8(read.payload));
      check(trivora::is_valid_close_code(read.close_code) ||
            (read.close_code == trivora::CLOSE_NO_STATUS && read.payload.isEmpty()));
      break;
    case WebSocketRead::Kind::Failed:
      check(read.close_code == trivora::CLOSE_PROTOCOL_ERROR || read.close_code == trivora::CLOSE_INVALID_DATA ||
            read.close_code == trivora::CLOSE_TOO_BIG);
      break;
    case WebSocketRead::Kind::Incomplete: check(false); break;
  }
}

// The report as one masked client frame.
QByteArray framed(const WebSocketRead& read, const QByteArray& mask) {
  quint8 opcode = 0;
  QByteArray payload = read.payload;
  switch (read.kind) {
    case WebSocketRead::Kind::Text: opcode = 0x1; break;
    case WebSocketRead::Kind::Binary: opcode = 0x2; break;
    case WebSocketRead::Kind::Ping: opcode = 0x9; break;
    case WebSocketRead::Kind::Pong: opcode = 0xA; break;
    case WebSocketRead::Kind::Close:
      opcode = 0x8;
      if (read.close_code != trivora::CLOSE_NO_STATUS)
        payload.prepend(QByteArray(1, char(read.close_code >> 8)) + char(read.close_code & 0xFF));
      break;
    default: return {};
  }
  QByteArray bytes(1, char(0x80 | opcode));
  const qsizetype size = payload.size();
  if (size < 126) {
    bytes += char(0x80 | size);
  } else {
    bytes += char(0x80 | 126);
    bytes += char(size >> 8);
    bytes += char(size & 0xFF);
  }
  bytes += mask;
  for (qsizetype i = 0; i < size; ++i) bytes += char(payload[i] ^ mask[i % 4]);
  return bytes;
}

void check_key(const QByteArray& bytes) {
  if (!trivora::is_websocket_key(bytes)) return;
  const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
  check(bytes.size() == 24 && decoded && decoded.decoded.size() == 16);
  check(trivora::websocket_accept(bytes).size() == 28);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const qsizetype step = 1 + data[0] % 64;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  check_key(bytes);

  const std::vector<WebSocketRead> whole = read_all(bytes, 0);
  const auto agree = [&whole](const std::vector<WebSocketRead>& other) {
    check(other.size() == whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) check(same(other[i], whole[i]));
  };
  agree(read_all(bytes, step));
  // A byte at a time costs a read per byte: the smaller inputs only.
  if (bytes.size() <= 1024) agree(read_all(bytes, 1));

  const QByteArray mask = (bytes + QByteArray("\x37\xfa\x21\x3d", 4)).left(4);
  for (const WebSocketRead& read : whole) {
    check_report(read);
    if (read.kind == WebSocketRead::Kind::Failed) continue;
    trivora::WebSocketReader fresh(trivora::MAX_PHONE_MESSAGE);
    const QByteArray again = framed(read, mask);
    const WebSocketRead back = fresh.read(again);
    check(same(back, read) && back.used == again.size());
  }
  return 0;
}
