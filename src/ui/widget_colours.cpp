/*
 * Sets and reads a widget's colours through its palette, changing only the named colour roles and
 * leaving every other role as it was. A null widget is ignored, and reading from one gives an
 * invalid QColor.
 */
#include "ui/widget_colours.h"

#include <QPalette>
#include <QWidget>

namespace trivora {

void set_text_colour(QWidget* widget, const QColor& colour) {
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

QColor text_colour(const QWidget* widget) { return widget ? widget->palette().color(QPalette::WindowText) : QColor(); }

void set_background_colour(QWidget* widget, const QColor& colour) {
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
  // Without auto-fill the widget does not paint its own Window role, so the new background colour
  // would not show behind it.
  widget->setAutoFillBackground(true);
}

}  // namespace trivora
