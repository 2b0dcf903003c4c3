#pragma once

#include <QByteArray>
#include <QImage>

namespace trivora {

// The white border around a code as qr_image makes it, in modules.
inline constexpr int QR_QUIET_MODULES = 4;

// A QR code of the text (error correction M), one pixel per module, black on
// white, with the standard four-module quiet zone. Null when the text
// cannot be encoded.
QImage qr_image(const QByteArray& text);

// The code scaled by a whole number of pixels per module, the largest that
// fits in `side` pixels, without smoothing (scanners want sharp modules).
QImage qr_scaled(const QImage& modules, int side);

// The code at `scale` pixels a module with only `quiet` modules of its white
// border (1 to QR_QUIET_MODULES), for a place too small for the whole border.
QImage qr_trimmed(const QImage& modules, int scale, int quiet);

}  // namespace trivora
