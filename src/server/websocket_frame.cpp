#include "server/websocket_frame.h"

namespace trivora {

QByteArray websocket_text_frame(QByteArrayView utf8) {
  const qsizetype size = utf8.size();
  QByteArray frame;
  frame.reserve(size + 10);
  frame.append(char(0x81));  // FIN, text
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
  frame.append(utf8);
  return frame;
}

}  // namespace trivora
