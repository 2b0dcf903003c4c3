#include "pdf_readback.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <tuple>

namespace trivora::testing {
namespace {

constexpr double kPageHeight = 792.0;
// poppler boxes the standard Helvetica faces from 0.207 below the baseline
// to 0.718 above it, in units of the font size.
constexpr double kDescent = 0.207;
constexpr double kBoxHeight = 0.718 + kDescent;

QByteArray run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput();
}

// Grid columns split lines that share a baseline across neighbouring cells.
int grid_column(double x, double baseline) {
  if (x < 50.0 || x > 562.0 || baseline > 642.0) return -1;
  return std::min(4, static_cast<int>((x - 50.0) / 102.4));
}

}  // namespace

QList<ReadLine> read_lines(const QString& pdf) {
  QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {"-bbox", "-enc", "UTF-8", pdf, "-"}));
  QList<ReadLine> lines;
  int page = -1;
  // (page, baseline in hundredths, column) -> index in lines
  QMap<std::tuple<int, long long, int>, qsizetype> index;
  while (!xml.atEnd()) {
    if (!xml.readNextStartElement()) continue;
    if (xml.name() == QStringLiteral("page")) {
      ++page;
      continue;
    }
    if (xml.name() != QStringLiteral("word")) continue;
    const auto attr = xml.attributes();
    const double x_min = attr.value("xMin").toDouble();
    const double x_max = attr.value("xMax").toDouble();
    const double y_min = attr.value("yMin").toDouble();
    const double y_max = attr.value("yMax").toDouble();
    const QString text = xml.readElementText();
    const double size = (y_max - y_min) / kBoxHeight;
    const double baseline = kPageHeight - y_max + kDescent * size;
    const auto key = std::make_tuple(page, std::llround(baseline * 100), grid_column((x_min + x_max) / 2, baseline));
    if (const auto found = index.find(key); found != index.end()) {
      ReadLine& line = lines[*found];
      line.text += QLatin1Char(' ') + text;
      line.x_min = std::min(line.x_min, x_min);
      line.x_max = std::max(line.x_max, x_max);
    } else {
      index.insert(key, lines.size());
      lines.append({page, text, x_min, x_max, baseline, size});
    }
  }
  return lines;
}

int page_count(const QString& pdf) {
  const QByteArray info = run(QStringLiteral("pdfinfo"), {pdf});
  const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<ReadRect> read_rects(const QString& pdf, int page) {
  const QString number = QString::number(page + 1);
  const QString svg =
      QString::fromUtf8(run(QStringLiteral("pdftocairo"), {"-svg", "-f", number, "-l", number, pdf, "-"}));
  // Cairo writes a rectangle as a closed path of four corners in PDF units.
  static const QRegularExpression path(QStringLiteral(
      R"re(<path style="([^"]*)" d="M ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+) Z)re"));
  QList<ReadRect> rects;
  for (auto it = path.globalMatch(svg); it.hasNext();) {
    const auto m = it.next();
    const double x0 = m.captured(2).toDouble(), y0 = m.captured(3).toDouble();
    const double x2 = m.captured(6).toDouble(), y2 = m.captured(7).toDouble();
    // Glyph outlines are filled paths too; the page's boxes are all stroked.
    if (!m.captured(1).contains(QStringLiteral("stroke:rgb"))) continue;
    const bool filled = m.captured(1).contains(QStringLiteral("fill:rgb"));
    rects.append({std::min(x0, x2), std::min(y0, y2), std::abs(x2 - x0), std::abs(y2 - y0), filled});
  }
  return rects;
}

}  // namespace trivora::testing
