/*
 * Lays items out in one row. Each shown item gets its size-hint width plus a share of the spare
 * width in proportion to its weight, and never less than its minimum width. Items that report
 * empty get no width and no spacing. Items from addItem weigh 1. The layout owns its items and
 * deletes them when it is destroyed.
 */
#include "ui/spare_share_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace trivora {

SpareShareLayout::~SpareShareLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// addChildWidget puts the widget under the layout's parent widget; invalidate() asks for a new
// layout pass.
void SpareShareLayout::add_widget(QWidget* widget, int weight) {
  addChildWidget(widget);
  items_.append({new QWidgetItem(widget), weight});
  invalidate();
}

void SpareShareLayout::addItem(QLayoutItem* item) { items_.append({item, 1}); }

QLayoutItem* SpareShareLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* SpareShareLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index).item;
}

// Widths add up and the height is the tallest one; for example, widths 50 and 70 with spacing 6
// total 126 plus the margins.
QSize SpareShareLayout::total(bool minimum) const {
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const auto& entry : items_) {
    if (entry.item->isEmpty()) continue;
    const QSize size = minimum ? entry.item->minimumSize() : entry.item->sizeHint();
    width += size.width();
    height = std::max(height, size.height());
    ++shown;
  }
  width += std::max(0, shown - 1) * spacing();
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize SpareShareLayout::sizeHint() const { return total(false); }
QSize SpareShareLayout::minimumSize() const { return total(true); }

QList<int> SpareShareLayout::widths_for(int inner_width) const {
  QList<int> widths;
  int natural = 0;
  int weights = 0;
  int shown = 0;
  for (const auto& entry : items_) {
    if (entry.item->isEmpty()) continue;
    natural += entry.item->sizeHint().width();
    weights += entry.weight;
    ++shown;
  }
  // Negative when the row is too narrow: the items then shrink, but each stops at its minimum
  // width.
  const int spare = inner_width - natural - std::max(0, shown - 1) * spacing();
  // Hand out the spare width by running totals so rounding never loses a pixel.
  int given = 0;
  int weight_so_far = 0;
  for (const auto& entry : items_) {
    if (entry.item->isEmpty()) {
      widths.append(0);
      continue;
    }
    weight_so_far += entry.weight;
    // Spare 10 with weights 1 and 3: the running ends are 2 and 10, so the shares are 2 and 8. The
    // long long keeps spare times weight from overflowing int.
    const int share_end = weights > 0 ? static_cast<int>(static_cast<long long>(spare) * weight_so_far / weights) : 0;
    const int share = share_end - given;
    given = share_end;
    widths.append(std::max(entry.item->minimumSize().width(), entry.item->sizeHint().width() + share));
  }
  return widths;
}

void SpareShareLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  // One width per item, zero for empty ones, so index i matches items_.
  const QList<int> widths = widths_for(inner.width());
  int x = inner.x();
  for (int i = 0; i < items_.size(); ++i) {
    if (items_[i].item->isEmpty()) continue;
    items_[i].item->setGeometry(QRect(x, inner.y(), widths[i], inner.height()));
    x += widths[i] + spacing();
  }
}

}  // namespace trivora
