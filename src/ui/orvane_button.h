#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>

namespace trivora {

// The show's action button: a flat block of strong colour rather than a
// native push button, so that every console reads the same on any platform.
// It brightens under the pointer, sinks for 100 ms when pressed and runs its
// command at the press itself (not at the release), so a host's click acts
// even when the pointer slips off before the mouse button comes up.
//
// A background that is black-text-worthy (cyan, yellow, pink, by hex or by
// name) overrides the given text colour at construction only; later colour
// changes through set_background()/set_colours() are taken as given.
class OrvaneButton : public QLabel {
  // Its own meta-object: qobject_cast, findChildren<OrvaneButton*>() and
  // metaObject()->className() tell it from a plain label.
  Q_OBJECT

 public:
  static QFont default_font();  // Arial 11 bold

  OrvaneButton(QWidget* parent, const QString& text, std::function<void()> command, const QString& bg,
               QString fg = QStringLiteral("white"), const QFont& font = default_font(), int pady = 10);

  // Runs the press: border sunken, release timer armed, command run at once.
  void on_click();

  // Sets the resting background; shown at once, brightened by the next hover.
  void set_background(const QString& bg);
  // Sets resting background and text colour together (no black-text rule).
  void set_colours(const QString& bg, const QString& fg);

  // "#rrggbb" with amount added to each channel, capped at 255, small digits.
  // Texts not starting with '#' (colour names) come back unchanged.
  static QString adjust_color(const QString& hex_color, int amount);

  // Colour text for the rest state; what the button falls back to on leave.
  QString normal_bg;
  std::function<void()> command;

  // What the button shows right now (for tests and the verification center).
  const QString& shown_background() const { return shown_bg_; }
  const QString& text_colour_name() const { return fg_; }
  bool is_sunken() const { return sunken_; }
  int pady() const { return pady_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Lets Tab reach the button; Space or Enter then presses it, and a dotted
  // frame inside the bevel shows that it holds the keyboard. The console's
  // buttons stay out of the Tab chain: there Space steps the show.
  void take_keyboard_focus();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize padding() const;
  void show_background(const QString& bg);
  void set_sunken(bool sunken);
  void restyle();

  QString shown_bg_;
  QString fg_;
  int pady_;
  bool sunken_ = false;
};

}  // namespace trivora
