#pragma once

#include <QWidget>

#include <functional>

#include "guest/guest_scene.h"

class QTimer;

namespace trivora {

// The drawing surface of the guest view: black, never takes the keyboard,
// shows the last display list it was given.
class GuestCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit GuestCanvas(QWidget* parent = nullptr);

  void set_display_list(DisplayList list);
  const DisplayList& display_list() const { return list_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DisplayList list_;
};

// The audience window. It owns the one-shot timer of its redraw chain, so
// destroying the window also cancels a pending redraw. Double-click or F11
// toggles full screen; Escape leaves it.
class GuestWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRedrawMs = 100;

  explicit GuestWindow(std::function<void()> redraw);

  GuestCanvas* canvas() const { return canvas_; }
  void schedule_redraw();
  bool redraw_pending() const;
  void toggle_full_screen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  GuestCanvas* canvas_ = nullptr;
  QTimer* redraw_timer_ = nullptr;
};

}  // namespace trivora
