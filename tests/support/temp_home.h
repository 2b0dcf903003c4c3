#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace trivora::testing {

// Points HOME (on Windows, USERPROFILE) at a fresh folder for as long as
// it lives.
class TempHome {
 public:
#ifdef Q_OS_WIN
  static constexpr const char* kHome = "USERPROFILE";
#else
  static constexpr const char* kHome = "HOME";
#endif
  TempHome() : old_home_(qgetenv(kHome)) { qputenv(kHome, QDir::toNativeSeparators(dir_.path()).toLocal8Bit()); }
  ~TempHome() { qputenv(kHome, old_home_); }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // In the platform's own form, as the program names its folders.
  QString path() const { return QDir::toNativeSeparators(dir_.path()); }
  QString file(const QString& relative) const { return QDir::toNativeSeparators(dir_.filePath(relative)); }

 private:
  QTemporaryDir dir_;
  QByteArray old_home_;
};

}  // namespace trivora::testing
