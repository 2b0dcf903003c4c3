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
// the desktop's default viewer (Linux). Throws std::runtime_error with the
// system's description on a Windows failure; answers false where Linux has
// no application registered for the file, true otherwise.
bool platform_open_file(const QString& path);

}  // namespace trivora
