// The logo, drawn from one description: a bingo ball in the show's colours,
// a pink-to-purple sphere with a white face carrying a three-by-three card of
// dots, the middle one marked. draw_logo() paints it into a picture of any
// size; logo_svg() writes the same shapes as a scalable picture, so the
// desktop icon and the window logo cannot drift apart.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include "ui/palette.h"

namespace trivora::assetgen {

// Every length is a fraction of the picture's side.
struct LogoCircle {
  double cx, cy, r;
};
// A circle given by the square around it.
struct LogoSquare {
  double x, y, side;
  constexpr LogoCircle circle() const { return {x + side / 2, y + side / 2, side / 2}; }
};

inline constexpr LogoSquare LOGO_BALL{0.03, 0.03, 0.94};
inline constexpr LogoSquare LOGO_FACE{0.22, 0.22, 0.56};
// The sphere's shading: centre and radius of the gradient, and where the
// pure pink sits between the lit and the shadowed colour.
inline constexpr LogoCircle LOGO_SHADING{0.38, 0.32, 0.62};
inline constexpr double LOGO_SHADING_MID = 0.55;
inline constexpr int LOGO_FACE_ALPHA = 245;
inline constexpr double LOGO_DOT_PITCH = 0.13;
inline constexpr double LOGO_DOT = 0.085;
inline constexpr double LOGO_MARKED_SCALE = 1.3;
// A soft highlight for the glossy look of a real ball: a gradient centred
// at LOGO_GLOSS, filling an ellipse, clipped to the ball.
inline constexpr LogoCircle LOGO_GLOSS{0.33, 0.2, 0.22};
inline constexpr double LOGO_GLOSS_X = 0.12, LOGO_GLOSS_Y = 0.05, LOGO_GLOSS_W = 0.45, LOGO_GLOSS_H = 0.3;
inline constexpr int LOGO_GLOSS_ALPHA = 110;

inline QColor logo_lit() { return QColor(trivora::ORVANE_PINK).lighter(125); }
inline QColor logo_shadow() { return QColor(trivora::ORVANE_PURPLE).darker(130); }

// Calls dot(column, row, marked) for the nine dots of the card.
template <typename Dot>
void for_each_logo_dot(Dot dot) {
  for (int row = -1; row <= 1; ++row)
    for (int col = -1; col <= 1; ++col) dot(col, row, row == 0 && col == 0);
}

inline QRectF square_of(const LogoSquare& q, double s) { return QRectF(s * q.x, s * q.y, s * q.side, s * q.side); }

inline QImage draw_logo(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;

  QRadialGradient sphere(QPointF(s * LOGO_SHADING.cx, s * LOGO_SHADING.cy), s * LOGO_SHADING.r);
  sphere.setColorAt(0.0, logo_lit());
  sphere.setColorAt(LOGO_SHADING_MID, QColor(trivora::ORVANE_PINK));
  sphere.setColorAt(1.0, logo_shadow());
  p.setPen(Qt::NoPen);
  p.setBrush(sphere);
  const QRectF ball = square_of(LOGO_BALL, s);
  p.drawEllipse(ball);

  p.setBrush(QColor(255, 255, 255, LOGO_FACE_ALPHA));
  const QRectF face = square_of(LOGO_FACE, s);
  p.drawEllipse(face);

  const double pitch = s * LOGO_DOT_PITCH;
  const double dot = s * LOGO_DOT;
  const QPointF centre = face.center();
  for_each_logo_dot([&](int col, int row, bool marked) {
    p.setBrush(marked ? QColor(trivora::ORVANE_PINK) : QColor(trivora::ORVANE_CYAN));
    const double d = marked ? dot * LOGO_MARKED_SCALE : dot;
    p.drawEllipse(QPointF(centre.x() + col * pitch, centre.y() + row * pitch), d / 2, d / 2);
  });

  QRadialGradient gloss(QPointF(s * LOGO_GLOSS.cx, s * LOGO_GLOSS.cy), s * LOGO_GLOSS.r);
  gloss.setColorAt(0.0, QColor(255, 255, 255, LOGO_GLOSS_ALPHA));
  gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  QPainterPath inside;
  inside.addEllipse(ball);
  p.setClipPath(inside);
  p.drawEllipse(QRectF(s * LOGO_GLOSS_X, s * LOGO_GLOSS_Y, s * LOGO_GLOSS_W, s * LOGO_GLOSS_H));
  return image;
}

// The same picture as SVG text, on a canvas of `size` units.
inline QString logo_svg(int size = 256) {
  const double s = size;
  auto n = [](double v) { return QString::number(v, 'g', 6); };
  auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  auto alpha = [&](int a) { return n(a / 255.0); };
  auto circle = [&](const LogoCircle& c, const QString& paint, int indent = 2) {
    return QString(indent, QLatin1Char(' ')) +
           QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"%4/>\n")
               .arg(n(s * c.cx), n(s * c.cy), n(s * c.r), paint.isEmpty() ? QString() : QLatin1Char(' ') + paint);
  };

  QString svg;
  svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg += QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
             "viewBox=\"0 0 %1 %1\">\n")
             .arg(size);
  svg += QStringLiteral("  <defs>\n");
  svg += QStringLiteral(
             "    <radialGradient id=\"sphere\" gradientUnits=\"userSpaceOnUse\" "
             "cx=\"%1\" cy=\"%2\" r=\"%3\">\n")
             .arg(n(s * LOGO_SHADING.cx), n(s * LOGO_SHADING.cy), n(s * LOGO_SHADING.r));
  svg += QStringLiteral("      <stop offset=\"0\" stop-color=\"%1\"/>\n").arg(hex(logo_lit()));
  svg += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"/>\n")
             .arg(n(LOGO_SHADING_MID), hex(QColor(trivora::ORVANE_PINK)));
  svg += QStringLiteral("      <stop offset=\"1\" stop-color=\"%1\"/>\n").arg(hex(logo_shadow()));
  svg += QStringLiteral("    </radialGradient>\n");
  svg += QStringLiteral(
             "    <radialGradient id=\"gloss\" gradientUnits=\"userSpaceOnUse\" "
             "cx=\"%1\" cy=\"%2\" r=\"%3\">\n")
             .arg(n(s * LOGO_GLOSS.cx), n(s * LOGO_GLOSS.cy), n(s * LOGO_GLOSS.r));
  svg += QStringLiteral("      <stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"%1\"/>\n")
             .arg(alpha(LOGO_GLOSS_ALPHA));
  svg += QStringLiteral("      <stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/>\n");
  svg += QStringLiteral("    </radialGradient>\n");
  svg += QStringLiteral("    <clipPath id=\"ball\">\n") + circle(LOGO_BALL.circle(), QString(), 6);
  svg += QStringLiteral("    </clipPath>\n");
  svg += QStringLiteral("  </defs>\n");

  svg += circle(LOGO_BALL.circle(), QStringLiteral("fill=\"url(#sphere)\""));
  svg += circle(LOGO_FACE.circle(), QStringLiteral("fill=\"#ffffff\" fill-opacity=\"%1\"").arg(alpha(LOGO_FACE_ALPHA)));
  for_each_logo_dot([&](int col, int row, bool marked) {
    const double r = (marked ? LOGO_DOT * LOGO_MARKED_SCALE : LOGO_DOT) / 2;
    const LogoCircle face = LOGO_FACE.circle();
    const LogoCircle dot{face.cx + col * LOGO_DOT_PITCH, face.cy + row * LOGO_DOT_PITCH, r};
    const QColor colour(marked ? trivora::ORVANE_PINK : trivora::ORVANE_CYAN);
    svg += circle(dot, QStringLiteral("fill=\"%1\"").arg(hex(colour)));
  });
  svg += QStringLiteral(
             "  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"url(#gloss)\" "
             "clip-path=\"url(#ball)\"/>\n")
             .arg(n(s * (LOGO_GLOSS_X + LOGO_GLOSS_W / 2)), n(s * (LOGO_GLOSS_Y + LOGO_GLOSS_H / 2)),
                  n(s * LOGO_GLOSS_W / 2), n(s * LOGO_GLOSS_H / 2));
  svg += QStringLiteral("</svg>\n");
  return svg;
}

}  // namespace trivora::assetgen
