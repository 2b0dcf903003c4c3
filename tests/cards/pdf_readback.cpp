#include "pdf_readback.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <tuple>

#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <windows.h>
#endif

namespace trivora::testing {
namespace {

constexpr double kPageHeight = 792.0;
// poppler boxes the standard Helvetica faces from 0.207 below the baseline
// to 0.718 above it, in units of the font size.
constexpr double kDescent = 0.207;
constexpr double kBoxHeight = 0.718 + kDescent;

#ifdef Q_OS_WIN
// Wine's kernel32 (and no Windows) names the Linux file behind a Windows
// path; the caller frees the name from the process heap.
using UnixFileName = char*(CDECL*)(const wchar_t*);

UnixFileName unix_file_name_function() {
  static const auto function = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  return function;
}

QString unix_file_name(const QString& path) {
  const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  char* name = unix_file_name_function()(reinterpret_cast<const wchar_t*>(native.utf16()));
  if (!name) return {};
  QString unix_name = QString::fromUtf8(name);
  HeapFree(GetProcessHeap(), 0, name);
  return unix_name;
}

// Wine's Z: drive is the Linux root.
QString linux_program(const QString& path) { return QStringLiteral("Z:") + QDir::toNativeSeparators(path); }

// Wine starts a Linux program named by its Z: path, but gives back neither
// a process to wait for nor the program's output. So a Linux shell runs the
// tool with its output in a file, then writes the tool's exit status beside
// it under a temporary name and renames it: the status file appearing means
// the output is complete, and that is what is waited for.
QByteArray run(const QString& tool, const QStringList& options, const QString& pdf, const QStringList& after) {
  QTemporaryDir scratch;
  const QString folder = unix_file_name(scratch.path());
  const QString pdf_name = unix_file_name(pdf);
  if (folder.isEmpty() || pdf_name.isEmpty()) return {};
  const QString script =
      QStringLiteral(R"(cd "$1" && shift && "$@" >out 2>err; echo $? >status.part && mv status.part status)");
  QStringList arguments = {QStringLiteral("-c"), script, QStringLiteral("sh"), folder, "/usr/bin/" + tool};
  arguments << options << pdf_name << after;
  if (!QProcess::startDetached(linux_program(QStringLiteral("/bin/sh")), arguments)) return {};
  const QString status = scratch.filePath(QStringLiteral("status"));
  QDeadlineTimer deadline(120000);
  while (!QFileInfo::exists(status) && !deadline.hasExpired()) QThread::msleep(5);
  QFile status_file(status);
  if (!status_file.open(QIODevice::ReadOnly)) {
    qWarning("%s did not finish", qPrintable(tool));
    return {};
  }
  if (status_file.readAll().trimmed() != "0") {
    QFile errors(scratch.filePath(QStringLiteral("err")));
    errors.open(QIODevice::ReadOnly);
    qWarning("%s failed: %s", qPrintable(tool), errors.readAll().constData());
    return {};
  }
  QFile output(scratch.filePath(QStringLiteral("out")));
  return output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
}
#else
QByteArray run(const QString& tool, const QStringList& options, const QString& pdf, const QStringList& after) {
  QProcess process;
  process.start(tool, options + QStringList{pdf} + after);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput();
}
#endif

// Grid columns split lines that share a baseline across neighbouring cells.
int grid_column(double x, double baseline) {
  if (x < 50.0 || x > 562.0 || baseline > 642.0) return -1;
  return std::min(4, static_cast<int>((x - 50.0) / 102.4));
}

}  // namespace

QString pdf_reader_missing() {
#ifdef Q_OS_WIN
  if (!unix_file_name_function())
    return QStringLiteral(
        "no PDF reader here: the sheets are read back with poppler's Linux tools, which only "
        "Wine can start from a Windows program");
  for (const QString path : {QStringLiteral("/bin/sh"), QStringLiteral("/usr/bin/pdftotext"),
                             QStringLiteral("/usr/bin/pdfinfo"), QStringLiteral("/usr/bin/pdftocairo")})
    if (!QFileInfo::exists(linux_program(path)))
      return path + QStringLiteral(" is missing on Wine's Linux side (Debian's poppler-utils)");
#endif
  return {};
}

QList<ReadLine> read_lines(const QString& pdf) {
  QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {"-bbox", "-enc", "UTF-8"}, pdf, {"-"}));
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
  const QByteArray info = run(QStringLiteral("pdfinfo"), {}, pdf, {});
  const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<ReadRect> read_rects(const QString& pdf, int page) {
  const QString number = QString::number(page + 1);
  const QString svg =
      QString::fromUtf8(run(QStringLiteral("pdftocairo"), {"-svg", "-f", number, "-l", number}, pdf, {"-"}));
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
