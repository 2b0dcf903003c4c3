/*
 * Builds the audience window: a black canvas that paints the latest display list, a single-shot
 * timer that calls the redraw callback given at construction, and placement that keeps the window
 * full screen on a screen other than the console's. show_for_tv remembers the console and places
 * the window once. It then routes screen additions, removals and either window's screen changes to
 * follow_later, whose zero-delay timer turns a burst of them into one follow_screens call. Shows,
 * hides, window-state changes and screen changes are reported through on_placement.
 */
#include "guest/guest_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "guest/guest_painter.h"

namespace trivora {
namespace {

// The Window role turns black and auto-fill paints it, so the widget shows black before any
// content is drawn.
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

// update() only schedules a repaint, so several lists set before the next paint give one
// paintEvent that draws the last of them.
void GuestCanvas::set_display_list(DisplayList list) {
  list_ = std::move(list);
  update();
}

void GuestCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent stops Qt from clearing the widget first, so this fill covers whatever the
  // display list leaves undrawn.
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

  resize(kWidth, kHeight);

  follow_timer_ = new QTimer(this);
  follow_timer_->setSingleShot(true);
  connect(follow_timer_, &QTimer::timeout, this, &GuestWindow::follow_screens);
}

// start() restarts a running timer, so calls within kRedrawMs of each other push the redraw back
// and it runs once, kRedrawMs after the last call.
void GuestWindow::schedule_redraw() { redraw_timer_->start(kRedrawMs); }

bool GuestWindow::redraw_pending() const { return redraw_timer_->isActive(); }

void GuestWindow::toggle_full_screen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

// Example: screens {A, B, C} with console A give C when current is C and B when current is null,
// while {A} alone gives null; a current screen no longer in the list is passed over.
QScreen* screen_for_tv(const QList<QScreen*>& screens, const QScreen* console, const QScreen* current) {
  if (current && current != console && screens.contains(current)) return const_cast<QScreen*>(current);
  for (QScreen* screen : screens)
    if (screen != console) return screen;
  return nullptr;
}

void GuestWindow::show_for_tv(QWidget* console) {
  console_ = console;
  QScreen* tv = screen_for_tv(QGuiApplication::screens(), console_screen(), nullptr);
  if (tv)
    full_screen_on(tv);
  else
    show();

  // Deferred: Qt moves the windows of a removed screen only after telling.
  connect(qGuiApp, &QGuiApplication::screenAdded, this, &GuestWindow::follow_later);
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &GuestWindow::follow_later);
  if (QWindow* handle = windowHandle()) {
    connect(handle, &QWindow::screenChanged, this, &GuestWindow::follow_later);
    connect(handle, &QWindow::screenChanged, this, &GuestWindow::placed);
  }
  watch_console_screen();
}

void GuestWindow::watch_console_screen() {
  if (!console_) return;
  QWidget* window = console_->window();
  if (!window->windowHandle()) return;
  connect(window->windowHandle(), &QWindow::screenChanged, this, &GuestWindow::follow_later, Qt::UniqueConnection);
}

// Restarting the timer drops an earlier pending start, so any number of signals in one pass of the
// event loop give a single follow_screens.
void GuestWindow::follow_later() { follow_timer_->start(0); }

void GuestWindow::follow_screens() {
  QScreen* console = console_screen();
  if (QScreen* tv = screen_for_tv(QGuiApplication::screens(), console, screen())) {
    full_screen_on(tv);
    return;
  }
  // One screen left: a window that went full screen on the TV comes back
  // as a window beside the console instead of covering it.
  if (on_tv_ || screen() != console) {
    on_tv_ = false;
    if (isFullScreen()) showNormal();
    resize(kWidth, kHeight);
  }
  keep_within(console);
}

QScreen* GuestWindow::console_screen() const {
  QScreen* screen = console_ ? console_->window()->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

void GuestWindow::full_screen_on(QScreen* screen) {
  // setScreen below emits screenChanged, which comes back here through follow_screens; this check
  // ends that round trip once the window is full screen on that screen.
  if (on_tv_ && isVisible() && isFullScreen() && this->screen() == screen) return;
  on_tv_ = true;
  if (isFullScreen()) showNormal();
  setScreen(screen);
  // The window's own size, centred on the TV, for when full screen is left.
  QRect normal(QPoint(), QSize(kWidth, kHeight).boundedTo(screen->availableGeometry().size()));
  normal.moveCenter(screen->availableGeometry().center());
  setGeometry(normal);
  showFullScreen();
}

void GuestWindow::keep_within(QScreen* screen) {
  if (!screen) return;
  if (screen != this->screen()) setScreen(screen);
  const QRect area = screen->availableGeometry();
  // A full-screen window, or one whose frame still touches the available area, stays where it is;
  // otherwise it is shrunk to fit and moved to the area's top-left corner.
  if (isFullScreen() || area.intersects(frameGeometry())) return;
  resize(size().boundedTo(area.size()));
  move(area.topLeft());
}

void GuestWindow::place(QScreen* screen, bool full_screen) {
  if (!screen) return;
  if (full_screen) {
    full_screen_on(screen);
    return;
  }
  on_tv_ = false;
  if (isFullScreen()) showNormal();
  keep_within(screen);
  show();
}

void GuestWindow::placed() {
  if (on_placement) on_placement();
}

void GuestWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) placed();
}

void GuestWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placed();
}

void GuestWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  placed();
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
