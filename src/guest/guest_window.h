#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "guest/guest_scene.h"

class QScreen;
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

// The screen the TV window belongs on: the one it is on when that is not
// the console's, else the first other screen; none when the console's is
// the only one.
QScreen* screen_for_tv(const QList<QScreen*>& screens, const QScreen* console, const QScreen* current);

// The audience window. It owns the one-shot timer of its redraw chain, so
// destroying the window also cancels a pending redraw. Double-click or F11
// toggles full screen; Escape leaves it.
class GuestWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRedrawMs = 100;
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;

  explicit GuestWindow(std::function<void()> redraw);

  GuestCanvas* canvas() const { return canvas_; }
  // The texts this window's scenes laid out lately (GUI thread).
  SceneTexts& scene_texts() { return scene_texts_; }
  void schedule_redraw();
  bool redraw_pending() const;
  void toggle_full_screen();

  // Shows the window full screen on a screen other than the console's when
  // there is one, else as an ordinary window the system places. From then
  // on it follows screens plugged in or out and the console's moves, so it
  // never ends up off every screen or over the console.
  void show_for_tv(QWidget* console);
  // Places the window again for the screens there are now.
  void follow_screens();
  // Puts the window on the screen, full screen or as a window: where a
  // resumed show had it.
  void place(QScreen* screen, bool full_screen);

  // Told when the window is shown or hidden, changes screen or goes in or
  // out of full screen.
  std::function<void()> on_placement;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QScreen* console_screen() const;
  void full_screen_on(QScreen* screen);
  void keep_within(QScreen* screen);
  void watch_console_screen();
  void follow_later();
  void placed();

  GuestCanvas* canvas_ = nullptr;
  QTimer* redraw_timer_ = nullptr;
  QTimer* follow_timer_ = nullptr;  // one placement for a burst of screen changes
  QPointer<QWidget> console_;
  bool on_tv_ = false;  // this window put itself full screen on a screen of its own
  SceneTexts scene_texts_;
};

}  // namespace trivora
