#pragma once

#include <QLayout>
#include <QList>

namespace trivora {

// A horizontal row that gives every item its natural width and then shares
// only the width left over (or missing) by weight. Qt's own stretch factors
// share the whole width instead, which would make a short caption's button
// as wide as a long one's and skew the console's 1 : 3 column split.
// Every item fills the row's height.
class SpareShareLayout : public QLayout {
 public:
  explicit SpareShareLayout(QWidget* parent = nullptr) : QLayout(parent) {}
  ~SpareShareLayout() override;

  void add_widget(QWidget* widget, int weight);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

  // The widths the items get in a row of the given inner width (after margins).
  QList<int> widths_for(int inner_width) const;

 private:
  struct Entry {
    QLayoutItem* item;
    int weight;
  };
  QSize total(bool minimum) const;
  QList<Entry> items_;
};

}  // namespace trivora
