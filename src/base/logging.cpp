/*
 * Defines one logging category per subsystem, each showing info messages and above, and turns the
 * exception being handled into text for a log line.
 */
#include "base/logging.h"

#include <exception>

namespace trivora {

Q_LOGGING_CATEGORY(log_app, "trivora.app", QtInfoMsg)
Q_LOGGING_CATEGORY(log_packs, "trivora.packs", QtInfoMsg)
Q_LOGGING_CATEGORY(log_cards, "trivora.cards", QtInfoMsg)
Q_LOGGING_CATEGORY(log_show, "trivora.show", QtInfoMsg)
Q_LOGGING_CATEGORY(log_sound, "trivora.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(log_guest, "trivora.guest", QtInfoMsg)
Q_LOGGING_CATEGORY(log_phones, "trivora.phones", QtInfoMsg)

std::string current_exception_text() {
  // Outside a handler there is nothing to rethrow, and std::rethrow_exception on a null pointer is
  // undefined, so a fixed text is returned first.
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

}  // namespace trivora
