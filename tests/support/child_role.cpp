#include "support/child_role.h"

#include <QMap>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace trivora::testing {

namespace {

constexpr char ROLE_VARIABLE[] = "TRIVORA_CHILD_ROLE";

QMap<QString, ChildRole>& roles() {
  static QMap<QString, ChildRole> registered;
  return registered;
}

}  // namespace

bool register_child_role(const char* name, ChildRole role) {
  roles().insert(QString::fromLatin1(name), role);
  return true;
}

QProcessEnvironment child_role_environment(const char* role) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(ROLE_VARIABLE), QString::fromLatin1(role));
  return environment;
}

std::optional<int> run_child_role() {
  const QString name = qEnvironmentVariable(ROLE_VARIABLE);
  if (name.isEmpty()) return std::nullopt;
#ifdef Q_OS_WIN
  // The parent reads the role's reports byte for byte, as on Linux: in the
  // C runtime's default text mode every "\n" written would reach it as
  // "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const ChildRole role = roles().value(name);
  if (!role) {
    std::fprintf(stderr, "no child role %s\n", qPrintable(name));
    return 2;
  }
  return role();
}

}  // namespace trivora::testing
