/*
 * Reads the last --phones option from the arguments into an address and port, keeping a null
 * address and the default port for whatever the option leaves out.
 */
#include "phones/phones_option.h"

namespace trivora {

std::optional<PhonesOption> phones_option(const QStringList& arguments, QString& error) {
  const QString flag = QStringLiteral("--phones");
  std::optional<PhonesOption> found;
  for (const QString& argument : arguments) {
    // Only the bare flag or flag= matches, so --phonesx is skipped; a later occurrence replaces an
    // earlier one, and an unreadable one ends the search at once.
    if (argument != flag && !argument.startsWith(flag + QLatin1Char('='))) continue;
    PhonesOption option;
    const QString value = argument.mid(flag.size() + 1);
    if (argument != flag) {
      const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
      const QString port_text = colon < 0 ? value : value.mid(colon + 1);
      if (colon >= 0) {
        option.address = QHostAddress(value.left(colon));
        if (option.address.isNull() || option.address.protocol() != QAbstractSocket::IPv4Protocol) {
          error = QStringLiteral("--phones: %1 is not an IPv4 address").arg(value.left(colon));
          return std::nullopt;
        }
      }
      bool ok = false;
      const uint port = port_text.toUInt(&ok);
      // A leading plus is refused, as are zero and anything above 65535.
      if (!ok || port == 0 || port > 65535 || port_text.startsWith(QLatin1Char('+'))) {
        error = QStringLiteral("--phones: %1 is not a port").arg(port_text);
        return std::nullopt;
      }
      option.port = quint16(port);
    }
    found = option;
  }
  return found;
}

}  // namespace trivora
