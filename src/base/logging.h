#pragma once

#include <QLoggingCategory>

#include <string>

// One category per subsystem, so a failure the host is deliberately not told
// about still leaves a line in the log. Debug lines are off by default; turn a
// category on with QT_LOGGING_RULES="trivora.packs.debug=true".
namespace trivora {

Q_DECLARE_LOGGING_CATEGORY(log_app)
Q_DECLARE_LOGGING_CATEGORY(log_packs)
Q_DECLARE_LOGGING_CATEGORY(log_cards)
Q_DECLARE_LOGGING_CATEGORY(log_show)
Q_DECLARE_LOGGING_CATEGORY(log_sound)
Q_DECLARE_LOGGING_CATEGORY(log_guest)
Q_DECLARE_LOGGING_CATEGORY(log_phones)

// Inside a catch block: the caught exception's own description, or a
// placeholder for one that is not a std::exception.
std::string current_exception_text();

}  // namespace trivora
