#pragma once

// The host's own windows (the verification center, manual windows, every
// dialog and message box) belong on the console's screen, never over the
// full-screen TV window in front of the room.

#include <QObject>

class QScreen;
class QWidget;

namespace trivora {

class TrivoraApp;

// Where a window of `size` opens: centred over `anchor` (the window it
// belongs to), kept wholly inside `area` (the usable part of the console's
// screen) as far as it fits.
QRect host_window_place(const QSize& size, const QRect& anchor, const QRect& area);

// Application-wide event filter: a window or dialog about to show that has
// no place of its own yet, or whose place is not wholly on the console's
// screen, is moved onto that screen, centred over the window it belongs to
// (the console when that one is elsewhere). The console and the TV window
// place themselves and are left alone, as are popups and tooltips.
class HostWindows : public QObject {
 public:
  explicit HostWindows(TrivoraApp& app);
  ~HostWindows() override;
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  // Puts one window on the console's screen as above.
  void place(QWidget* window) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool is_host_window(const QWidget* widget) const;

  TrivoraApp& app_;
};

}  // namespace trivora
