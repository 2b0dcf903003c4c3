#pragma once

#include <QGuiApplication>

namespace trivora {

// The wait cursor over every window of the program for as long as it lives,
// around work the host started that holds the event loop.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace trivora
