#pragma once

#include <QString>

#include <optional>

namespace trivora {

// The folder that redirects the root when it exists. Tested literally.
inline const QString OVERRIDE_ROOT = QStringLiteral("C:\\Orvane_bingo_zorp");

// Module-level folder values, filled by init_folders() before any window exists.
extern QString RESOURCE_DIR;
extern QString ORVANE_ROOT;
extern QString DATA_FOLDER;
extern QString LIBRARY_FILE;
extern QString CARDS_FILE;
extern QString SETTINGS_FILE;
extern QString SFX_FOLDER;

// The folder "assets" in executable_dir when it exists, else "../share/trivora"
// relative to executable_dir when that exists, else working_dir. An empty
// executable_dir (no known program location) gives working_dir.
QString resource_dir_for(const QString& executable_dir, const QString& working_dir);

// resource_dir_for() with the running executable's folder and the current
// working directory made absolute.
QString default_resource_dir();

// Computes the folder values above in order, creating the folders that must
// exist. resource_dir replaces default_resource_dir() (tests use it).
// Returns a description of the failure when a folder the program cannot run
// without could not be made.
std::optional<QString> init_folders(std::optional<QString> resource_dir = std::nullopt);

QString resource_path(const QString& relative_path);
QString desktop_folder();
QString get_orvane_root();
QString get_data_folder();
// Creates the printed-cards folder when missing; throws std::runtime_error
// with the file system's description when it cannot be had.
QString get_pdf_folder();

// Joins with the platform's separator.
QString join_path(const QString& folder, const QString& name);

}  // namespace trivora
