#include "guest/guest_painter.h"

#include <QPaintDevice>
#include <QPainter>

namespace trivora {
namespace {

// The scene measured its texts at 96 dpi; draw them at the same pixel size
// on a device that reports another density.
QFont device_font(const QFont& font, const QPaintDevice* device) {
  const int dpi = device ? device->logicalDpiY() : 96;
  if (dpi == 96 || dpi <= 0) return font;
  QFont scaled = font;
  scaled.setPointSizeF(font.pointSizeF() * 96.0 / dpi);
  return scaled;
}

void paint_rect(QPainter& painter, const DisplayItem& item) {
  if (item.outline.isValid() && item.outline_width > 0) {
    QPen pen(item.outline, item.outline_width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
  painter.drawRect(item.rect);
}

// An opaque item that hides the whole device makes everything before it
// invisible; painting starts there (the verification cover, a full background).
qsizetype first_visible(const DisplayList& list, const QRectF& visible) {
  for (qsizetype i = list.size() - 1; i > 0; --i) {
    const DisplayItem& item = list.at(i);
    const bool opaque_rect = item.kind == DisplayItem::Kind::Rect && item.fill.isValid() && item.fill.alpha() == 255;
    const bool opaque_image = item.kind == DisplayItem::Kind::Image && !item.image.hasAlphaChannel();
    if ((opaque_rect || opaque_image) && item.rect.contains(visible)) return i;
  }
  return 0;
}

void paint_text(QPainter& painter, const DisplayItem& item, const QRectF& visible) {
  painter.setFont(device_font(item.font, painter.device()));
  painter.setPen(item.colour);
  for (const TextLine& line : item.lines) {
    if (!line.rect.intersects(visible)) continue;
    painter.drawText(QPointF(line.rect.left(), line.rect.top() + line.ascent), line.text);
  }
}

}  // namespace

void paint_display_list(QPainter& painter, const DisplayList& list) {
  painter.save();
  // Crisp, unsmoothed rectangles like a plain canvas draws them; smooth text.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QPaintDevice* device = painter.device();
  const QRectF visible = device ? QRectF(0, 0, device->width(), device->height()) : QRectF(-1e6, -1e6, 2e6, 2e6);
  for (qsizetype i = first_visible(list, visible); i < list.size(); ++i) {
    const DisplayItem& item = list.at(i);
    switch (item.kind) {
      case DisplayItem::Kind::Image: painter.drawImage(item.rect.topLeft(), item.image); break;
      case DisplayItem::Kind::Rect: paint_rect(painter, item); break;
      case DisplayItem::Kind::Text: paint_text(painter, item, visible); break;
    }
  }
  painter.restore();
}

}  // namespace trivora
