#include "guest/guest_window.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "guest/guest_painter.h"

namespace trivora {
namespace {

void paint_black(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::black);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

GuestCanvas::GuestCanvas(QWidget* parent) : QWidget(parent) {
  paint_black(this);
  setFocusPolicy(Qt::NoFocus);
  // Every pixel is painted from the display list.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GuestCanvas::set_display_list(DisplayList list) {
  list_ = std::move(list);
  update();
}

void GuestCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  paint_display_list(painter, list_);
}

GuestWindow::GuestWindow(std::function<void()> redraw) {
  setWindowTitle(QStringLiteral("GUEST VIEW BROADCAST"));
  paint_black(this);
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the console ends the program even while the TV window is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFocusPolicy(Qt::ClickFocus);

  canvas_ = new GuestCanvas(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(canvas_);

  redraw_timer_ = new QTimer(this);
  redraw_timer_->setSingleShot(true);
  redraw_timer_->setTimerType(Qt::PreciseTimer);
  connect(redraw_timer_, &QTimer::timeout, this, std::move(redraw));

  resize(1280, 720);
}

void GuestWindow::schedule_redraw() { redraw_timer_->start(kRedrawMs); }

bool GuestWindow::redraw_pending() const { return redraw_timer_->isActive(); }

void GuestWindow::toggle_full_screen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void GuestWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    toggle_full_screen();
  } else if (event->key() == Qt::Key_Escape && isFullScreen()) {
    showNormal();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void GuestWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    toggle_full_screen();
  else
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace trivora
