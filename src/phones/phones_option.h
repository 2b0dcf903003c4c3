#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivora {

inline constexpr quint16 PHONE_DEFAULT_PORT = 8080;

// The command line's --phones[=PORT] or --phones=ADDRESS:PORT.
struct PhonesOption {
  QHostAddress address;  // null: the default choice
  quint16 port = PHONE_DEFAULT_PORT;
};
// Nothing when the option is absent; an option that cannot be read gives
// nothing and the reason in `error`.
std::optional<PhonesOption> phones_option(const QStringList& arguments, QString& error);

}  // namespace trivora
