#pragma once

#include <QList>
#include <QString>

#include <gtest/gtest.h>

// Reads a written PDF back through poppler's command-line tools, so the
// tests see what a PDF reader sees, not what the writer meant. On Windows
// they are the Linux tools, which Wine starts; Windows itself has none.
namespace trivora::testing {

// Why this system has no PDF reader for the tests, or empty when it has
// one: Linux always (a missing poppler fails the tests), Windows only under
// Wine with poppler's tools on the Linux side.
QString pdf_reader_missing();

// Skips the rest of a test that reads a PDF back where there is no reader.
#define TRIVORA_SKIP_WITHOUT_PDF_READER()                                              \
  if (const QString trivora_reader_missing = ::trivora::testing::pdf_reader_missing(); \
      !trivora_reader_missing.isEmpty())                                               \
  GTEST_SKIP() << trivora_reader_missing.toStdString()

// One line of text as pdftotext places it: words on one baseline within one
// grid column (or outside the grid), joined by single spaces.
struct ReadLine {
  int page = 0;  // from 0
  QString text;
  double x_min = 0, x_max = 0;
  double baseline = 0;  // PDF coordinates, y up
  double size = 0;      // the font size the box implies
  double centre_x() const { return (x_min + x_max) / 2.0; }
  double width() const { return x_max - x_min; }
};

// Every line of every page (pdftotext -bbox), in reading order per page.
QList<ReadLine> read_lines(const QString& pdf);

// The number of pages poppler finds, -1 when it cannot read the file.
int page_count(const QString& pdf);

struct ReadRect {
  double x, y, w, h;  // PDF coordinates, y up
  bool filled;
};

// The rectangles drawn on one page (pdftocairo -svg).
QList<ReadRect> read_rects(const QString& pdf, int page);

}  // namespace trivora::testing
