/*
 * Reads and writes the small JSON settings file: read_saved_delay falls back to DEFAULT_DELAY on
 * any problem rather than failing, and write_settings turns a failed write into a logged false.
 */
#include "show/settings_file.h"

#include <QFile>

#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/logging.h"
#include "packs/safe_file.h"

namespace trivora {

namespace {
constexpr qint64 MAX_SETTINGS_BYTES = 64 * 1024;  // the real file is one short line
}

int read_saved_delay(const QString& path) {
  QFile file(path);
  // The size is checked before reading, so an oversized file is never loaded.
  if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_SETTINGS_BYTES) return DEFAULT_DELAY;
  const QByteArray bytes = file.readAll();
  // Parsing without exceptions marks malformed text as discarded instead of throwing.
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return DEFAULT_DELAY;
  const auto member = json.find("auto_interval");
  if (member == json.end() || !member->is_number()) return DEFAULT_DELAY;
  // Used only for numbers stored with a fraction: 2.9 becomes 2 and -2.9 becomes -2, while a value
  // beyond int's range, such as 1e20, falls back to the default.
  const double value = std::trunc(member->get<double>());
  // Non-negative integers are parsed as unsigned; read as signed, the largest
  // ones would wrap round to small negative delays.
  if (member->is_number_unsigned()) {
    const auto whole = member->get<unsigned long long>();
    return whole <= static_cast<unsigned long long>(std::numeric_limits<int>::max()) ? static_cast<int>(whole)
                                                                                     : DEFAULT_DELAY;
  }
  if (member->is_number_integer()) {
    const auto whole = member->get<long long>();
    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
      return static_cast<int>(whole);
    return DEFAULT_DELAY;
  }
  if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return DEFAULT_DELAY;
  return static_cast<int>(value);
}

QString settings_text(int total_timer, int delay) {
  return QStringLiteral("{\"total_timer\": %1, \"auto_interval\": %2}").arg(total_timer).arg(delay);
}

bool write_settings(const QString& path, int total_timer, int delay) {
  try {
    // The text holds only digits, a possible minus sign, letters and ASCII punctuation, so Latin-1
    // keeps every character.
    write_whole_file(path, settings_text(total_timer, delay).toLatin1());
  } catch (const std::exception& failure) {
    qCWarning(log_show) << "Settings not saved:" << failure.what();
    return false;
  }
  return true;
}

}  // namespace trivora
