#pragma once

#include <QString>

class QWidget;

namespace trivora {

inline const QString APP_USER_MODEL_ID = QStringLiteral("orvane.games.trivora.pro");

// Each call does its platform's part and nothing on other systems.
void platform_set_dpi_awareness();
void platform_set_app_id();
void platform_set_window_icon(QWidget* window, const QString& ico_path);
// Opens a file with its default application (Windows), "open" (macOS) or
// the desktop's opener, xdg-open (Linux). Throws std::runtime_error with the
// system's description on a Windows failure; answers false where the opener
// is missing or fails (no viewer for the file) and where there is no
// desktop (the offscreen and minimal platforms), true otherwise.
bool platform_open_file(const QString& path);

// How long platform_open_file waits for the opener's answer. An opener
// still running then shows the file itself (xdg-open does so without a
// known desktop) and is left running.
inline constexpr int OPENER_WAIT_MS = 5000;

// Runs `opener path` (no shell) and waits up to wait_ms for it: false when
// it cannot start or ends in failure, true when it ends well or still runs.
bool open_with_opener(const QString& opener, const QString& path, int wait_ms);

}  // namespace trivora
