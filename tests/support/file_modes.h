#pragma once

// File permissions in tests: a file's mode as text, and a umask held for a
// scope.

#include <QFile>
#include <QString>

#include <string>

#include <sys/stat.h>

namespace trivora::testing {

// A file's permission bits in octal ("644"), or "none" when it is missing.
inline std::string mode_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "none";
  return QString::number(st.st_mode & 07777, 8).toStdString();
}

// The process's umask while it lives.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : before_(::umask(mask)) {}
  ~UmaskScope() { ::umask(before_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t before_;
};

}  // namespace trivora::testing
