#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace trivora {

// Reads the TV background, scaled down while it is decoded when it is larger
// than a TV can show. None when the file is missing or unreadable.
std::optional<QImage> read_background(const QString& path);

// Whether the picture at `path` is too large to read on the GUI thread
// without holding up the show: judged from its header alone.
bool read_background_later(const QString& path);

// A background read on a pool thread, and fitted to the window there too.
struct ReadBackground {
  std::optional<QImage> raw;
  QImage fitted;  // raw resampled to `fitted_for`; null when not made
  QSize fitted_for;
};

// Reads and fits the picture on a pool thread; `done` then runs on
// `receiver`'s thread, and never once `receiver` is gone.
void read_background_async(const QString& path, QSize fit_to, QObject* receiver,
                           std::function<void(ReadBackground)> done);

}  // namespace trivora
