#pragma once

#include <QColor>

class QWidget;

namespace trivora {

// Text and background colours go through the palette, never a style sheet,
// so code that changes one colour (the prompter's text, say) keeps the font
// and the other colour the console gave the widget.
void set_text_colour(QWidget* widget, const QColor& colour);
QColor text_colour(const QWidget* widget);
void set_background_colour(QWidget* widget, const QColor& colour);

}  // namespace trivora
