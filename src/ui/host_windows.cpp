#include "ui/host_windows.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <algorithm>

#include "app/trivora_app.h"

namespace trivora {

namespace {

int clamped(int start, int length, int area_start, int area_length) {
  if (length >= area_length) return area_start;
  return std::clamp(start, area_start, area_start + area_length - length);
}

}  // namespace

QRect host_window_place(const QSize& size, const QRect& anchor, const QRect& area) {
  QRect placed(QPoint(), size);
  placed.moveCenter(anchor.center());
  placed.moveLeft(clamped(placed.left(), placed.width(), area.left(), area.width()));
  placed.moveTop(clamped(placed.top(), placed.height(), area.top(), area.height()));
  return placed;
}

HostWindows::HostWindows(TrivoraApp& app) : app_(app) { qApp->installEventFilter(this); }

HostWindows::~HostWindows() {
  if (qApp) qApp->removeEventFilter(this);
}

bool HostWindows::is_host_window(const QWidget* widget) const {
  if (!widget->isWindow() || widget == app_.root) return false;
  if (app_.second_window && widget == app_.second_window.data()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

void HostWindows::place(QWidget* window) const {
  if (!app_.root) return;
  QScreen* screen = app_.root->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  const bool parent_here = parent && parent->screen() == screen && area.intersects(parent->frameGeometry());
  // A dialog centres itself over its parent as it shows (and a message box
  // takes its final size only then): over a window on the console's screen
  // that is the right place already.
  if (qobject_cast<QDialog*>(window) && parent_here) return;
  if (window->testAttribute(Qt::WA_Moved) && window->screen() == screen && area.contains(window->frameGeometry()))
    return;

  // Over the window it belongs to when that one is on the console's screen,
  // else over the console.
  const QWidget* anchor = parent_here ? parent : app_.root;
  QRect anchor_area = anchor->frameGeometry();
  if (!area.intersects(anchor_area)) anchor_area = area;
  if (window->screen() != screen) window->setScreen(screen);
  // Before its first show a window has no frame yet: its own size is the
  // best measure there is.
  window->move(host_window_place(window->frameGeometry().size(), anchor_area, area).topLeft());
}

bool HostWindows::eventFilter(QObject* watched, QEvent* event) {
  // The spontaneous Show of a window coming back from the taskbar keeps
  // wherever the host put it.
  if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (is_host_window(widget)) place(widget);
  return false;
}

}  // namespace trivora
