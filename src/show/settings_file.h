#pragma once

#include <QString>

namespace trivora {

inline constexpr int DEFAULT_TOTAL_PACE = 40;
inline constexpr int DEFAULT_DELAY = 3;

// The saved delay, or 3 when the file is missing, unreadable, not a JSON
// object or has no usable "auto_interval". A stored number that is not whole
// is truncated toward zero, as the delay's entry would read it.
int read_saved_delay(const QString& path);

// The file's one line: {"total_timer": T, "auto_interval": D}
QString settings_text(int total_timer, int delay);

// Writes the file whole; answers false when it could not be written.
bool write_settings(const QString& path, int total_timer, int delay);

}  // namespace trivora
