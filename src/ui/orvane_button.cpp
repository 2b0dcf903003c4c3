#include "ui/orvane_button.h"

#include <qdrawutil.h>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <array>

#include "ui/palette.h"

namespace trivora {

namespace {

// Horizontal room beside the caption; the callers only choose the vertical.
constexpr int kPadX = 8;
constexpr int kReleaseMs = 100;
constexpr int kBevel = 2;

bool wants_black_text(const QString& bg) {
  const QString key = bg.toLower();
  const std::array<QString, 6> light = {QString::fromLatin1(ORVANE_CYAN).toLower(),
                                        QString::fromLatin1(ORVANE_YELLOW).toLower(),
                                        QString::fromLatin1(ORVANE_PINK).toLower(),
                                        QStringLiteral("cyan"),
                                        QStringLiteral("yellow"),
                                        QStringLiteral("pink")};
  return std::find(light.begin(), light.end(), key) != light.end();
}

}  // namespace

QFont OrvaneButton::default_font() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(11);
  font.setBold(true);
  return font;
}

OrvaneButton::OrvaneButton(QWidget* parent, const QString& text, std::function<void()> command_, const QString& bg,
                           QString fg, const QFont& font, int pady)
    : QLabel(text, parent),
      normal_bg(bg),
      command(std::move(command_)),
      fg_(wants_black_text(bg) ? QStringLiteral("black") : std::move(fg)),
      pady_(pady) {
  setFont(font);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // The bevel is painted by hand and the padding added to the size hints:
  // QFrame's contents margins would put the bevel inside the padding, and
  // QFrame resets them whenever they exceed a small widget's height.
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  set_sunken(false);
  show_background(normal_bg);
}

QSize OrvaneButton::padding() const { return {2 * (kPadX + kBevel), 2 * (pady_ + kBevel)}; }

QSize OrvaneButton::sizeHint() const { return QLabel::sizeHint() + padding(); }

QSize OrvaneButton::minimumSizeHint() const { return QLabel::minimumSizeHint() + padding(); }

void OrvaneButton::on_click() {
  set_sunken(true);
  // The timer is the button's child: when the command destroys the window
  // holding the button, the pending release goes with it.
  auto* release = new QTimer(this);
  release->setObjectName(QStringLiteral("release"));
  release->setSingleShot(true);
  release->setInterval(kReleaseMs);
  connect(release, &QTimer::timeout, this, [this, release] {
    set_sunken(false);
    release->deleteLater();
  });
  release->start();
  // Run a copy: the command may destroy this button and its members.
  const auto run = command;
  if (run) run();
}

void OrvaneButton::set_background(const QString& bg) {
  normal_bg = bg;
  show_background(bg);
}

void OrvaneButton::set_colours(const QString& bg, const QString& fg) {
  fg_ = fg;
  set_background(bg);
}

QString OrvaneButton::adjust_color(const QString& hex_color, int amount) {
  if (!hex_color.startsWith(QLatin1Char('#'))) return hex_color;
  // Anything other than #rrggbb is left alone rather than guessed at.
  if (hex_color.size() != 7) return hex_color;
  QString out = QStringLiteral("#");
  for (int i = 1; i < 7; i += 2) {
    bool ok = false;
    const int channel = hex_color.mid(i, 2).toInt(&ok, 16);
    if (!ok) return hex_color;
    out += QStringLiteral("%1").arg(std::clamp(channel + amount, 0, 255), 2, 16, QLatin1Char('0'));
  }
  return out;
}

void OrvaneButton::enterEvent(QEnterEvent* event) {
  show_background(adjust_color(normal_bg, 15));
  QLabel::enterEvent(event);
}

void OrvaneButton::leaveEvent(QEvent* event) {
  show_background(normal_bg);
  QLabel::leaveEvent(event);
}

void OrvaneButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  event->accept();
  on_click();
}

void OrvaneButton::take_keyboard_focus() { setFocusPolicy(Qt::TabFocus); }

void OrvaneButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (focusPolicy() != Qt::NoFocus && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    event->accept();
    if (!event->isAutoRepeat()) on_click();
    return;
  }
  QLabel::keyPressEvent(event);
}

void OrvaneButton::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  update();
}

void OrvaneButton::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
}

void OrvaneButton::show_background(const QString& bg) {
  shown_bg_ = bg;
  restyle();
}

void OrvaneButton::set_sunken(bool sunken) {
  sunken_ = sunken;
  update();
}

void OrvaneButton::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), sunken_);
  if (hasFocus()) {
    QPen pen(QColor(fg_), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(kBevel + 2, kBevel + 2, -kBevel - 3, -kBevel - 3));
  }
}

void OrvaneButton::restyle() {
  // The bevel is drawn from the Light and Dark roles: derive them from the
  // face so the border reads as a lit edge of the same colour.
  const QColor face(shown_bg_);
  const QColor text(fg_);
  QPalette palette = this->palette();
  for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) palette.setColor(role, face);
  for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) palette.setColor(role, text);
  palette.setColor(QPalette::Light, face.lighter(150));
  palette.setColor(QPalette::Midlight, face.lighter(125));
  palette.setColor(QPalette::Dark, face.darker(170));
  palette.setColor(QPalette::Mid, face.darker(130));
  palette.setColor(QPalette::Shadow, face.darker(250));
  setPalette(palette);
  update();
}

}  // namespace trivora
