#pragma once

#include <QByteArray>

namespace trivora {

// The headers every answer carries: the page keeps to this server, is never
// cached, sniffed or framed.
QByteArray guarded_headers();

}  // namespace trivora
