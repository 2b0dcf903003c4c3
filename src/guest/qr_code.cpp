/*
 * Encodes text as a QR code with libqrencode, one pixel per module inside a white quiet zone, then
 * enlarges it by whole pixels per module, optionally cropping part of the quiet zone first.
 */
#include "guest/qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace trivora {

QImage qr_image(const QByteArray& text) {
  if (text.isEmpty()) return {};
  // Version 0 lets the library pick the smallest version that fits; the unique_ptr frees the code
  // on every return.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M),
                                                             &QRcode_free);
  if (!code) return {};
  constexpr int quiet = QR_QUIET_MODULES;
  const int width = code->width;
  QImage image(width + 2 * quiet, width + 2 * quiet, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      if (code->data[y * width + x] & 1) image.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
    }
  }
  return image;
}

QImage qr_scaled(const QImage& modules, int side) {
  if (modules.isNull() || side <= 0) return {};
  // Example: a 29-pixel image and side 200 give scale 6, 174 pixels.
  const int scale = std::max(1, side / modules.width());
  return modules.scaled(modules.width() * scale, modules.height() * scale, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

QImage qr_trimmed(const QImage& modules, int scale, int quiet) {
  // Example: quiet 2 cuts 2 modules from each edge, so 29 modules become 25.
  const int cut = QR_QUIET_MODULES - std::clamp(quiet, 1, QR_QUIET_MODULES);
  const int side = modules.width() - 2 * cut;
  if (modules.isNull() || scale <= 0 || side <= 0) return {};
  return modules.copy(cut, cut, side, side)
      .scaled(side * scale, side * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace trivora
