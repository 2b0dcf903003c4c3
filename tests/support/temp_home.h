#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace trivora::testing {

// Points HOME at a fresh folder for as long as it lives.
class TempHome {
 public:
  TempHome() : old_home_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toLocal8Bit()); }
  ~TempHome() { qputenv("HOME", old_home_); }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString path() const { return dir_.path(); }
  QString file(const QString& relative) const { return dir_.filePath(relative); }

 private:
  QTemporaryDir dir_;
  QByteArray old_home_;
};

}  // namespace trivora::testing
