#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace trivora {

// A whole WebSocket text message as the server puts it on the wire: one
// final, unmasked frame. Server frames carry no mask, so the same bytes go
// to every phone and are built once however many phones there are.
QByteArray websocket_text_frame(QByteArrayView utf8);

}  // namespace trivora
