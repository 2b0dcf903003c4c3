/*
 * Tests the functions that turn spreadsheet cell values into text: the shortest double text,
 * integer text from a stored string, serial dates and times, durations, and the classification of
 * number formats by id and format code. Each test is a table of inputs with the exact expected
 * text or kind.
 */
#include <gtest/gtest.h>

#include "packs/cell_text.h"

namespace trivora {
namespace {

TEST(CellText, ShortestDoubleText) {
  const std::pair<double, const char*> cases[] = {
      {3.14, "3.14"},
      {2.0, "2.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"},
      {9999999999999998.0, "9999999999999998.0"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {1.2345e-300, "1.2345e-300"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {-0.0, "-0.0"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  // Integral values keep ".0". 1e16 switches to an exponent while 9999999999999998.0 stays plain,
  // 1.5e-05 uses an exponent while 0.0001 does not, and -0.0 keeps its sign.
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_double_text(value), text) << text;
}

TEST(CellText, IntegerText) {
  const std::pair<const char*, const char*> cases[] = {
      {"1969", "1969"}, {"-5", "-5"},  {"007", "7"},
      {"-0", "0"},      {"+12", "12"}, {"123456789012345678901234567890", "123456789012345678901234567890"}};
  // Leading zeros and a plus sign go, "-0" becomes "0", and a thirty-digit value comes back digit
  // for digit.
  for (const auto& [stored, text] : cases) EXPECT_EQ(integer_text(QString(stored)), QString(text)) << stored;
  // No text is given for an empty or sign-only string, a decimal point, an exponent, a leading
  // space, "inf" or hex.
  for (const char* stored : {"", "-", "1.0", "1e3", " 1", "inf", "0x10"})
    EXPECT_FALSE(integer_text(QString(stored))) << stored;
}

TEST(CellText, SerialDates) {
  struct Case {
    double serial;
    bool date1904;
    const char* text;
  };
  // Serials 59 and 60 both give 1900-02-28, and 61 gives March 1. Serials below one give a time
  // only: 0.6041666666666666 × 86400 = 52200 s = 14:30:00, and the next case is half a second
  // later. In the 1904 system, serial 1 is 1904-01-02, and the same day in July 1969 is 23942
  // instead of 25404.
  const Case cases[] = {
      {25404, false, "1969-07-20 00:00:00"},
      {0.6041666666666666, false, "14:30:00"},
      {0.6041724537037037, false, "14:30:00.500000"},
      {0, false, "00:00:00"},
      {1, false, "1900-01-01 00:00:00"},
      {59, false, "1900-02-28 00:00:00"},
      {60, false, "1900-02-28 00:00:00"},
      {61, false, "1900-03-01 00:00:00"},
      {45351.78159722222, false, "2024-02-29 18:45:30"},
      {0.5, true, "12:00:00"},
      {1, true, "1904-01-02 00:00:00"},
      {23942, true, "1969-07-20 00:00:00"},
      {-1, false, "1899-12-29 00:00:00"},
      {0.9999999999, false, "1900-01-01 00:00:00"},
      {0.99999999, false, "23:59:59.999000"},
  };
  for (const Case& c : cases) EXPECT_EQ(serial_date_text(c.serial, c.date1904), QString(c.text)) << c.serial;
  // Serials far outside the calendar give no text.
  EXPECT_FALSE(serial_date_text(3e6, false));
  EXPECT_FALSE(serial_date_text(-700000, false));
}

TEST(CellText, Durations) {
  // 1 + 2/24 + 3/1440 days is one day, two hours and three minutes.
  EXPECT_EQ(duration_text(1 + 2.0 / 24 + 3.0 / 1440), "1 day, 2:03:00");
  EXPECT_EQ(duration_text(2.5), "2 days, 12:00:00");
  EXPECT_EQ(duration_text(0.25), "6:00:00");
  // A negative duration floors to whole days: -0.25 is -1 day plus 18 hours.
  EXPECT_EQ(duration_text(-0.25), "-1 day, 18:00:00");
  EXPECT_EQ(duration_text(0), "0:00:00");
}

TEST(CellText, NumberFormats) {
  struct Case {
    int id;
    std::optional<QString> code;
    NumberKind kind;
  };
  // Built-in ids need no code: 14, 21 and 22 are dates, 46 is a duration, and 0, 2 and 49 are
  // plain. From 164 on, the code decides. Quoted or backslash-escaped letters, colour and locale
  // brackets, and _ or * padding do not make a date, while [h] or [MM] elapsed brackets make a
  // duration.
  const Case cases[] = {
      {0, std::nullopt, NumberKind::Plain},
      {2, std::nullopt, NumberKind::Plain},
      {14, std::nullopt, NumberKind::DateTime},
      {22, std::nullopt, NumberKind::DateTime},
      {21, std::nullopt, NumberKind::DateTime},
      {46, std::nullopt, NumberKind::Duration},
      {49, std::nullopt, NumberKind::Plain},
      {164, QString("General"), NumberKind::Plain},
      {164, QString("YYYY\\-MM\\-DD"), NumberKind::DateTime},
      {165, QString("0 \"days\""), NumberKind::Plain},
      {165, QString("[Red]0.00;[Blue]-0.00"), NumberKind::Plain},
      {165, QString("[$-409]mmmm d, yyyy"), NumberKind::DateTime},
      {165, QString("\\d0"), NumberKind::Plain},
      {165, QString("_m0*s"), NumberKind::Plain},
      {165, QString("0.00E+00"), NumberKind::Plain},
      {165, QString("[h]:mm:ss"), NumberKind::Duration},
      {165, QString("[MM]:SS"), NumberKind::Duration},
      {165, QString("hh:mm AM/PM"), NumberKind::DateTime},
      {14, QString("0.00"), NumberKind::Plain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_number_format(c.id, c.code), c.kind) << c.id << " " << c.code.value_or("-").toStdString();
}

}  // namespace
}  // namespace trivora
