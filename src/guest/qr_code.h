#pragma once

#include <QByteArray>
#include <QImage>

namespace trivora {

// A QR code of the text (error correction M), one pixel per module, black on
// white, with the standard four-module quiet zone. Null when the text
// cannot be encoded.
QImage qr_image(const QByteArray& text);

// The code scaled by a whole number of pixels per module, the largest that
// fits in `side` pixels, without smoothing (scanners want sharp modules).
QImage qr_scaled(const QImage& modules, int side);

}  // namespace trivora
