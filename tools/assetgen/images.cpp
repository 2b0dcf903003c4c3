// Makes the shipped pictures: the logo (logo.png, and logo.ico for the
// window icon) and the guest-view background (tv_background.jpg, 1920x1080).
// Everything is drawn from shapes, without fonts or randomness, so the same
// Qt build gives the same files.
//
//   trivora_assetgen_images [OUTDIR]      (default: assets)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assetgen/logo.h"
#include "ui/palette.h"

namespace {

using trivora::ORVANE_CYAN;
using trivora::ORVANE_NAVY;
using trivora::ORVANE_PINK;
using trivora::ORVANE_PURPLE;
using trivora::assetgen::draw_logo;

// Smooth dark gradients band visibly in 8 bits on a big screen; a fixed
// one-step pattern (a hash of the position, not a random source) breaks the
// bands up and keeps the file reproducible.
void dither(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      unsigned hash = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
      hash ^= hash >> 13;
      hash *= 0x5bd1e995u;
      hash ^= hash >> 15;
      const int d = static_cast<int>(hash % 3) - 1;
      const QRgb c = line[x];
      line[x] =
          qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255), std::clamp(qBlue(c) + d, 0, 255));
    }
  }
}

// Dark and quiet: a deep navy field, a faint glow behind the centre where
// the question box sits, a few large, very dim colour pools at the edges and
// a vignette. White, pink and cyan text keep their contrast everywhere.
QImage draw_background(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient field(0, 0, 0, h);
  field.setColorAt(0.0, QColor(0x0b, 0x10, 0x20));
  field.setColorAt(1.0, QColor(ORVANE_NAVY));
  p.fillRect(image.rect(), field);

  auto pool = [&](double cx, double cy, double r, QColor colour, int alpha) {
    QRadialGradient g(QPointF(cx * w, cy * h), r * w);
    colour.setAlpha(alpha);
    g.setColorAt(0.0, colour);
    colour.setAlpha(0);
    g.setColorAt(1.0, colour);
    p.fillRect(image.rect(), g);
  };
  pool(0.5, 0.45, 0.45, QColor(0x1e, 0x29, 0x3b), 150);
  pool(0.08, 0.12, 0.30, QColor(ORVANE_PURPLE), 34);
  pool(0.95, 0.85, 0.32, QColor(ORVANE_CYAN), 22);
  pool(0.88, 0.08, 0.20, QColor(ORVANE_PINK), 18);
  pool(0.12, 0.92, 0.22, QColor(ORVANE_CYAN), 14);

  // Thin, barely visible stage lines sweeping across the lower half.
  QPen line(QColor(255, 255, 255, 9));
  line.setWidthF(2.0);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 6; ++i) {
    QPainterPath arc;
    const double y = h * (0.70 + 0.05 * i);
    arc.moveTo(-0.05 * w, y);
    arc.cubicTo(0.3 * w, y - 0.12 * h, 0.7 * w, y + 0.10 * h, 1.05 * w, y - 0.04 * h);
    p.drawPath(arc);
  }

  QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), std::hypot(w, h) / 2.0);
  vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
  vignette.setColorAt(1.0, QColor(0, 0, 0, 120));
  p.fillRect(image.rect(), vignette);
  p.end();
  dither(image);
  return image;
}

bool save(const QImage& image, const QString& path, const char* format, int quality = -1) {
  QImageWriter writer(path, format);
  if (quality >= 0) writer.setQuality(quality);
  if (writer.write(image)) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
  QDir().mkpath(out);
  bool ok = save(draw_logo(256), out + "/logo.png", "png");
  // One 64-pixel image through Qt's own ICO writer: crisp on a taskbar.
  ok = save(draw_logo(64).convertToFormat(QImage::Format_ARGB32), out + "/logo.ico", "ico") && ok;
  ok = save(draw_background(1920, 1080), out + "/tv_background.jpg", "jpg", 90) && ok;
  return ok ? 0 : 1;
}
