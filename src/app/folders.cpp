#include "app/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace trivora {

QString RESOURCE_DIR;
QString ORVANE_ROOT;
QString DATA_FOLDER;
QString LIBRARY_FILE;
QString CARDS_FILE;
QString SETTINGS_FILE;
QString SFX_FOLDER;

namespace {

bool is_dir(const QString& path) { return QFileInfo(path).isDir(); }

// mkpath answers true for an existing folder; a file in the way makes it fail.
bool ensure_dir(const QString& path) { return is_dir(path) || QDir().mkpath(path); }

}  // namespace

QString join_path(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

QString resource_dir_for(const QString& executable_dir, const QString& working_dir) {
  if (!executable_dir.isEmpty()) {
    // A build keeps its assets beside the program; an installed program
    // finds them in share/trivora under its prefix, beside bin/.
    for (const QString& candidate : {QStringLiteral("/assets"), QStringLiteral("/../share/trivora")}) {
      const QString folder = executable_dir + candidate;
      if (is_dir(folder)) return QDir::toNativeSeparators(QDir::cleanPath(folder));
    }
  }
  return QDir::toNativeSeparators(working_dir);
}

QString default_resource_dir() { return resource_dir_for(QCoreApplication::applicationDirPath(), QDir::currentPath()); }

QString resource_path(const QString& relative_path) { return join_path(RESOURCE_DIR, relative_path); }

// The user's profile folder. On Windows the profile the environment names
// comes first: it is the same folder Qt would find through the account,
// and it lets a host (or a test) run the program on another profile.
QString home_folder() {
#ifdef Q_OS_WIN
  const QString profile = qEnvironmentVariable("USERPROFILE");
  if (!profile.isEmpty() && is_dir(profile)) return QDir::fromNativeSeparators(profile);
#endif
  return QDir::homePath();
}

QString desktop_folder() { return join_path(home_folder(), QStringLiteral("Desktop")); }

QString get_orvane_root() {
  if (QFileInfo::exists(OVERRIDE_ROOT)) return OVERRIDE_ROOT;
  const QString root = join_path(desktop_folder(), QStringLiteral("Trivora"));
  ensure_dir(root);
  return root;
}

QString get_data_folder() {
  const QString data = join_path(get_orvane_root(), QStringLiteral("Trivora_Data"));
  ensure_dir(data);
  return data;
}

QString get_pdf_folder() {
  const QString folder = join_path(desktop_folder(), QStringLiteral("PRINTED_CARDS"));
  if (!ensure_dir(folder))
    throw std::runtime_error(QStringLiteral("Cannot create the printed-cards folder %1").arg(folder).toStdString());
  return folder;
}

std::optional<QString> init_folders(std::optional<QString> resource_dir) {
  RESOURCE_DIR = resource_dir ? *resource_dir : default_resource_dir();
  ORVANE_ROOT = get_orvane_root();
  DATA_FOLDER = get_data_folder();
  LIBRARY_FILE = join_path(DATA_FOLDER, QStringLiteral("quiz_library.json"));
  CARDS_FILE = join_path(DATA_FOLDER, QStringLiteral("quiz_active_cards.json"));
  SETTINGS_FILE = join_path(DATA_FOLDER, QStringLiteral("settings.json"));

  const QString shipped_sfx = resource_path(QStringLiteral("sound_effect"));
  if (is_dir(shipped_sfx)) {
    SFX_FOLDER = shipped_sfx;
  } else {
    SFX_FOLDER = join_path(ORVANE_ROOT, QStringLiteral("sound_effect"));
    ensure_dir(SFX_FOLDER);
  }

  // The program cannot keep packs, cards or settings without its data folder.
  if (!is_dir(DATA_FOLDER))
    return QStringLiteral(
               "The data folder %1 could not be created.\n"
               "Check that the folder %2 can be written to.")
        .arg(DATA_FOLDER, ORVANE_ROOT);
  return std::nullopt;
}

}  // namespace trivora
