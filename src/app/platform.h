#pragma once

#include <QString>

class QWidget;

namespace trivora {

inline const QString APP_USER_MODEL_ID = QStringLiteral("orvane.games.trivora.pro");

// Each call does its platform's part and nothing on other systems.
void platform_set_dpi_awareness();
void platform_set_app_id();
void platform_set_window_icon(QWidget* window, const QString& ico_path);
// Opens a file with its default application (Windows) or "open" (macOS).
// Throws std::runtime_error with the system's description on failure.
void platform_open_file(const QString& path);

}  // namespace trivora
