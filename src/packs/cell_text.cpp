/*
 * Turns spreadsheet cell values into text. classify_number_format sorts a number format into
 * plain, date-time or duration, from its code when there is one and from the built-in id
 * otherwise. The other functions render a double, a stored integer, a serial date or a duration in
 * one fixed form each. Dates and clock times are written digit by digit into char buffers through
 * put_digits and put_clock.
 */
#include "packs/cell_text.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace trivora {

namespace {

constexpr long long MS_PER_DAY = 86'400'000;

// Removes the parts of a format code that never carry date or time letters.
QString strip_format_literals(const QString& code) {
  // Example: "Total"0.00\h[Red][h] becomes 0.00[h]: the quoted text, the escaped h and the colour
  // bracket go, the elapsed-time bracket stays. An unclosed quote or bracket ends the scan there.
  QString out;
  out.reserve(code.size());
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'"') {
      const qsizetype close = code.indexOf(u'"', i + 1);
      if (close < 0) break;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;  // the next character is literal, a spacer width or a fill
    } else if (c == u'[') {
      const qsizetype close = code.indexOf(u']', i + 1);
      if (close < 0) break;
      const QString inner = code.mid(i + 1, close - i - 1).toLower();
      static const QStringList elapsed = {"h", "hh", "m", "mm", "s", "ss"};
      if (elapsed.contains(inner)) out += code.mid(i, close - i + 1);
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

bool has_date_letters(const QString& stripped) {
  for (const QChar c : stripped) {
    switch (c.toLower().unicode()) {
      case u'd':
      case u'm':
      case u'y':
      case u'h':
      case u's': return true;
      default: break;
    }
  }
  return false;
}

// Writes v (0 <= v < 10^width) with leading zeros; gives the end.
char* put_digits(char* out, long long v, int width) {
  // Example: v 7 with width 2 writes 07; a larger v keeps only its last width digits.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = char('0' + v % 10);
    v /= 10;
  }
  return out + width;
}

// hh:mm:ss, and .ffffff when there are milliseconds, for a time of day
// (cells are built by the tens of thousands, so no QString arithmetic).
char* put_clock(char* out, long long ms_of_day) {
  out = put_digits(out, ms_of_day / 3'600'000, 2);
  *out++ = ':';
  out = put_digits(out, ms_of_day / 60'000 % 60, 2);
  *out++ = ':';
  out = put_digits(out, ms_of_day / 1000 % 60, 2);
  // Example: 45296789 ms gives 12:34:56.789000, the milliseconds times 1000 filling six digits.
  if (const long long ms = ms_of_day % 1000) {
    *out++ = '.';
    out = put_digits(out, ms * 1000, 6);
  }
  return out;
}

QString clock_text(long long ms_of_day) {
  char buffer[16];
  return QString::fromLatin1(buffer, put_clock(buffer, ms_of_day) - buffer);
}

}  // namespace

NumberKind classify_number_format(int id, const std::optional<QString>& code) {
  if (code) {
    const QString first_section = code->section(u';', 0, 0);
    const QString stripped = strip_format_literals(first_section).toLower();
    // Elapsed brackets are looked for first, because [h]:mm:ss also holds the h, m and s that
    // would otherwise make it a date-time.
    if (stripped.contains(u"[h]") || stripped.contains(u"[hh]") || stripped.contains(u"[m]") ||
        stripped.contains(u"[mm]") || stripped.contains(u"[s]") || stripped.contains(u"[ss]"))
      return NumberKind::Duration;
    // Here every section counts, so a date letter in any of them makes the format a date-time.
    return has_date_letters(strip_format_literals(*code)) ? NumberKind::DateTime : NumberKind::Plain;
  }
  if (id == 46) return NumberKind::Duration;  // [h]:mm:ss
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 || (id >= 50 && id <= 58))
    return NumberKind::DateTime;
  return NumberKind::Plain;
}

QString shortest_double_text(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string sci(buffer, result.ptr);  // "-1.2345e+02"
  const auto e_at = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e_at; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exponent = std::atoi(sci.c_str() + e_at + 1);

  std::string out = negative ? "-" : "";
  // Examples: 123.45 (digits 12345, exponent 2) gives 123.45, 100 gives 100.0 and 0.00012 gives
  // 0.00012; outside the range 1e20 gives 1e+20 and 1.5e-7 gives 1.5e-07.
  if (exponent >= -4 && exponent < 16) {
    const int point = exponent + 1;  // digits before the point
    if (point <= 0) {
      out += "0." + std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
      out += digits + std::string(size_t(point) - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  }
  return QString::fromLatin1(out);
}

// Examples: +12 gives 12, 007 gives 7, -000 gives 0 and -5 gives -5; an empty text, a lone sign or
// any non-digit gives nothing.
std::optional<QString> integer_text(QStringView stored) {
  qsizetype i = 0;
  bool negative = false;
  if (i < stored.size() && (stored[i] == u'-' || stored[i] == u'+')) negative = stored[i++] == u'-';
  if (i == stored.size()) return std::nullopt;
  for (qsizetype j = i; j < stored.size(); ++j)
    if (stored[j] < u'0' || stored[j] > u'9') return std::nullopt;
  while (i + 1 < stored.size() && stored[i] == u'0') ++i;
  QString digits = stored.sliced(i).toString();
  if (digits == u"0") return digits;
  return negative ? u'-' + digits : digits;
}

std::optional<QString> serial_date_text(double serial, bool date1904) {
  if (!std::isfinite(serial) || std::abs(serial) > 4e6) return std::nullopt;
  long long day = static_cast<long long>(std::floor(serial));
  long long ms = std::llround((serial - double(day)) * double(MS_PER_DAY));
  // A serial in [0, 1) is a time of day alone. One that rounds up to a full day, such as
  // 0.9999999999, fails the ms check and goes on as a date, coming out as 1900-01-01 00:00:00 in
  // the 1900 system.
  if (serial >= 0 && serial < 1 && ms < MS_PER_DAY) return clock_text(ms);
  // The 1900 system counts a 29 February 1900 that never was: serials
  // before it land one day early against a 1899-12-30 epoch.
  if (!date1904 && serial > 0 && serial < 60) ++day;
  day += ms / MS_PER_DAY;
  ms %= MS_PER_DAY;
  // Example: serial 1 becomes day 2 after 1899-12-30, which is 1900-01-01; serial 61 is 1900-03-01
  // with no shift.
  const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  const QDate date = epoch.addDays(day);
  // Years outside 1 to 9999 are refused, so the year always fits its four digits.
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return std::nullopt;
  char buffer[32];
  char* out = put_digits(buffer, date.year(), 4);
  *out++ = '-';
  out = put_digits(out, date.month(), 2);
  *out++ = '-';
  out = put_digits(out, date.day(), 2);
  *out++ = ' ';
  out = put_clock(out, ms);
  return QString::fromLatin1(buffer, out - buffer);
}

std::optional<QString> duration_text(double days) {
  if (!std::isfinite(days) || std::abs(days) > 1e9) return std::nullopt;
  const long long total = std::llround(days * double(MS_PER_DAY));
  long long whole_days = total / MS_PER_DAY;
  long long rest = total % MS_PER_DAY;
  // rest is brought into [0, one day) with the days floored, so negative durations keep a positive
  // clock. Example: 1.5 gives 1 day, 12:00:00; 0.25 gives 6:00:00; -0.25 gives -1 day, 18:00:00.
  if (rest < 0) {
    rest += MS_PER_DAY;
    --whole_days;
  }
  QString text;
  if (whole_days != 0) text = QStringLiteral("%1 day%2, ").arg(whole_days).arg(std::llabs(whole_days) == 1 ? "" : "s");
  QString clock = clock_text(rest);
  if (clock.startsWith(u'0')) clock.remove(0, 1);  // hours are not padded
  return text + clock;
}

}  // namespace trivora
