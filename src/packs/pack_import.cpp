#include <QComboBox>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "packs/ascii_json.h"
#include "packs/csv_reader.h"
#include "packs/import_limits.h"
#include "packs/safe_file.h"
#include "packs/xlsx_reader.h"
#include "packs/zip_archive.h"
#include "ui/busy_cursor.h"

namespace trivora {

namespace {

ZipLimits pack_zip_limits() {
  ZipLimits limits;
  limits.max_entry_bytes = MAX_WORKBOOK_PART_BYTES;
  limits.max_total_bytes = MAX_WORKBOOK_UNPACKED_BYTES;
  limits.max_read_bytes = MAX_WORKBOOK_UNPACKED_BYTES;
  return limits;
}

[[noreturn]] void refuse(const QString& description) { throw std::runtime_error(description.toStdString()); }

void check_file_size(const QString& path) {
  const QFileInfo info(path);
  if (info.isFile() && info.size() > MAX_PACK_FILE_BYTES)
    refuse(QStringLiteral("The file %1 is too large for a question pack (%2 MB at most).")
               .arg(path)
               .arg(MAX_PACK_FILE_BYTES >> 20));
}

// Line ends in one chunk of a file: CR LF, LF and a lone CR each count
// once. after_cr tells whether the chunk before ended with a CR, whose LF
// may open this one.
qint64 line_ends(const QByteArray& chunk, bool& after_cr) {
  qint64 count = chunk.count('\n') + chunk.count('\r');
  for (qsizetype at = chunk.indexOf("\r\n"); at >= 0; at = chunk.indexOf("\r\n", at + 2)) --count;
  if (after_cr && chunk.startsWith('\n')) --count;
  after_cr = chunk.endsWith('\r');
  return count;
}

// Counted as a stream, so the check itself costs no memory. A file that
// cannot be opened is left to the reader, which says why.
void check_line_count(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  qint64 lines = 0;
  bool after_cr = false;
  for (QByteArray chunk = file.read(1 << 20); !chunk.isEmpty(); chunk = file.read(1 << 20)) {
    lines += line_ends(chunk, after_cr);
    if (lines > MAX_PACK_LINES)
      refuse(QStringLiteral("The file %1 is too large for a question pack (%2 lines at most).")
                 .arg(path)
                 .arg(MAX_PACK_LINES));
  }
}

Pack read_pack(const QString& path) {
  check_file_size(path);
  // Only the suffix decides: anything that is not .xlsx is read as CSV.
  if (path.toLower().endsWith(QStringLiteral(".xlsx"))) {
    ZipArchive workbook = ZipArchive::open_file(path, pack_zip_limits());
    Pack pack = xlsx_pack_from_rows(read_active_sheet(workbook));
    if (pack.size() > MAX_PACK_QUESTIONS)
      refuse(QStringLiteral("The file %1 is too large for a question pack (%2 questions at most).")
                 .arg(path)
                 .arg(MAX_PACK_QUESTIONS));
    return pack;
  }
  check_line_count(path);
  return read_csv_pack(path);
}

// The library file with the pack stored under name. It must stay within
// what load_data reads back, or the next start would find every pack gone.
QByteArray library_file_with(const PackLibrary& library, const QString& name, const Pack& pack) {
  PackLibrary with_pack = library;
  with_pack.insert(name, pack);
  QByteArray file = library_to_json(with_pack);
  if (file.size() > MAX_DATA_FILE_BYTES)
    refuse(QStringLiteral("The pack %1 is too large: the library file would grow beyond %2 MB.")
               .arg(name)
               .arg(MAX_DATA_FILE_BYTES >> 20));
  return file;
}

}  // namespace

void TrivoraApp::load_game_file() {
  const std::optional<QString> path = dialogs->ask_open_file(QStringLiteral("Sheets (*.xlsx *.csv)"));
  if (!path || path->isEmpty()) return;
  try {
    const BusyCursor busy;  // a large sheet holds the event loop while it is read
    Pack pack = read_pack(*path);
    const QString name = QFileInfo(*path).fileName();
    {
      const QByteArray library_file = library_file_with(library, name, pack);
      library.insert(name, pack);
      // What save_library writes, already built for the check above (and
      // gone before the reload reads it back).
      write_whole_file(LIBRARY_FILE, library_file);
    }
    load_data();
    if (quiz_selector) {
      // Showing the name is not a pick by the host; the arming follows.
      const QSignalBlocker hold(quiz_selector);
      quiz_selector->setCurrentText(name);
    }
    on_quiz_selected();
  } catch (const std::exception& failure) {
    dialogs->error(QStringLiteral("Error"), QString::fromUtf8(failure.what()));
  }
}

}  // namespace trivora
