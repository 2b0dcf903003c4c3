#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace trivora {

// How a cell's number format asks for its number to be shown.
enum class NumberKind { Plain, DateTime, Duration };

// Classifies a number format: the built-in id's meaning, or the format code
// the workbook defines for it (a defined code wins). Quoted text, \x escapes,
// _x and *x spacers and [..] sections other than [h] [m] [s] are ignored
// before looking for date and time letters.
NumberKind classify_number_format(int format_id, const std::optional<QString>& format_code);

// The shortest text that reads back as the same double, positional with at
// least one digit after the point from 1e-4 up to below 1e16, otherwise in
// exponent form with a sign and at least two exponent digits.
QString shortest_double_text(double value);

// A number stored without point or exponent, as plain digits with a minus
// sign when negative ("007" gives "7", "-0" gives "0"). Nothing when the text
// is not such a number.
std::optional<QString> integer_text(QStringView stored);

// A date-formatted serial number as "YYYY-MM-DD HH:MM:SS" or, below 1, as a
// time of day "HH:MM:SS"; ".ffffff" follows when there is a fraction of a
// second (the serial is taken to the nearest millisecond). Nothing when the
// date falls outside the years 1 to 9999.
std::optional<QString> serial_date_text(double serial, bool date1904);

// A duration-formatted number of days as "[N day(s), ]H:MM:SS[.ffffff]".
std::optional<QString> duration_text(double days);

}  // namespace trivora
