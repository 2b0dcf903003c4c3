#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace trivora {

// A path as the C libraries we link (libzip, SDL) take a file name. On
// Windows they read it as UTF-8 and open it through the wide-character
// calls, so a name outside the ANSI code page (a profile called "Zoë" on
// a machine set to another language, say) still opens; the local 8-bit
// form would not even be UTF-8. Elsewhere it is the file system's own
// encoding.
inline QByteArray c_library_file_name(const QString& path) {
#ifdef Q_OS_WIN
  return path.toUtf8();
#else
  return QFile::encodeName(path);
#endif
}

}  // namespace trivora
