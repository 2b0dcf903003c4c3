// Import and library-load figures: a 10,000-row workbook, a 100,000-row CSV
// and a library of 200 packs x 500 questions.
// TRIVORA_BENCH_XLSX names a workbook to import instead of the generated one
// (bench/openpyxl_read.py uses it to time both readers on the same file).

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>

#include "app/memory_policy.h"
#include "packs/ascii_json.h"
#include "packs/csv_reader.h"
#include "packs/safe_file.h"
#include "packs/workbook_reading.h"
#include "packs/xlsx_reader.h"

namespace trivora {
namespace {

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

QString column_name(int c) { return QString(QChar(u'A' + c)); }

// A workbook in the usual shape: shared strings for the texts, a number
// column, a date column with a date style.
QString write_workbook(int rows) {
  QByteArray strings =
      R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  QByteArray sheet =
      R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  int next_string = 0;
  const auto shared = [&](const QString& text) {
    strings += "<si><t>" + text.toUtf8() + "</t></si>";
    return next_string++;
  };
  for (int r = 1; r <= rows; ++r) {
    sheet += "<row r=\"" + QByteArray::number(r) + "\">";
    const QString texts[] = {QStringLiteral("Question number %1 about something?").arg(r), QString(),
                             QStringLiteral("First clue %1").arg(r), QStringLiteral("Second clue %1").arg(r)};
    for (int c = 0; c < 4; ++c) {
      const QByteArray ref = (column_name(c) + QString::number(r)).toUtf8();
      if (c == 1 && r % 2 == 0) {
        sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 3.25) + "</v></c>";
      } else if (c == 1) {
        sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + QByteArray::number(25000 + r) + "</v></c>";
      } else {
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(shared(texts[c])) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  strings += "</sst>";
  const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const QList<std::pair<const char*, QByteArray>> parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                              rel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           rel +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"" +
           rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", strings},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  const QString path = scratch().filePath(QStringLiteral("bench_%1.xlsx").arg(rows));
  int error = 0;
  zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  QList<QByteArray> keep;
  for (const auto& [name, bytes] : parts) {
    keep.append(bytes);
    zip_source_t* source = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
    zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  return path;
}

QString workbook_path() {
  if (const char* given = std::getenv("TRIVORA_BENCH_XLSX")) return QString::fromLocal8Bit(given);
  static const QString generated = write_workbook(10'001);
  return generated;
}

void BM_ImportWorkbook10k(benchmark::State& state) {
  const QString path = workbook_path();
  for (auto _ : state) {
    Pack pack = testing::read_xlsx_pack(path);
    benchmark::DoNotOptimize(pack);
  }
}
BENCHMARK(BM_ImportWorkbook10k)->Unit(benchmark::kMillisecond);

// TRIVORA_BENCH_CSV names a CSV file to import instead of the generated one
// (bench/python_csv_read.py uses it to time both readers on the same file).
QString csv_path() {
  if (const char* given = std::getenv("TRIVORA_BENCH_CSV")) return QString::fromLocal8Bit(given);
  static const QString generated = [] {
    QByteArray csv = "Question,Answer,Hint 1,Hint 2\r\n";
    for (int r = 1; r <= 100'000; ++r)
      csv += "\"Question " + QByteArray::number(r) + ", with a comma?\",  Answer " + QByteArray::number(r) +
             "  ,First clue,\"Second \"\"clue\"\"\"\r\n";
    const QString path = scratch().filePath(QStringLiteral("bench.csv"));
    write_whole_file(path, csv);
    return path;
  }();
  return generated;
}

void BM_ImportCsv100k(benchmark::State& state) {
  const QString path = csv_path();
  for (auto _ : state) {
    Pack pack = read_csv_pack(path);
    benchmark::DoNotOptimize(pack);
  }
}
BENCHMARK(BM_ImportCsv100k)->Unit(benchmark::kMillisecond);

qint64 status_kib(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}

// The import's own peak of resident memory. Run it alone
// (--benchmark_filter=CsvPeak): memory that earlier benchmarks freed would
// be reused and hide part of the peak.
void BM_ImportCsvPeakMemory(benchmark::State& state) {
  const QString path = csv_path();
  const double file_mib = double(QFileInfo(path).size()) / (1 << 20);
  for (auto _ : state) {
    // Writing 5 resets the high-water mark to the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) state.SkipWithError("cannot reset the peak");
    clear.close();
    const qint64 before = status_kib("VmRSS:");
    {
      Pack pack = read_csv_pack(path);
      benchmark::DoNotOptimize(pack);
    }
    state.counters["peak_MiB"] = double(status_kib("VmHWM:") - before) / 1024;
  }
  state.counters["file_MiB"] = file_mib;
  state.counters["goal_MiB"] = 3 * file_mib + 30;
}
BENCHMARK(BM_ImportCsvPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// What load_data does with the library file: read it whole and parse it
// into the ordered map (the selector refill is a few hundred items).
// TRIVORA_BENCH_LIBRARY names a library file to load instead of the
// generated one (bench/python_json_load.py).
QString library_path() {
  if (const char* given = std::getenv("TRIVORA_BENCH_LIBRARY")) return QString::fromLocal8Bit(given);
  PackLibrary library;
  for (int p = 0; p < 200; ++p) {
    Pack pack;
    for (int q = 0; q < 500; ++q)
      pack.append({QStringLiteral("Question %1 of pack %2, caf\u00e9?").arg(q).arg(p),
                   QStringLiteral("Answer %1").arg(q), QStringLiteral("First clue"), QStringLiteral("Second clue")});
    library.insert(QStringLiteral("Pack %1.xlsx").arg(p), pack);
  }
  const QString path = scratch().filePath(QStringLiteral("quiz_library.json"));
  write_whole_file(path, library_to_json(library));
  return path;
}

void BM_LoadLibrary200x500(benchmark::State& state) {
  const QString path = library_path();
  for (auto _ : state) {
    auto loaded = library_from_json(*read_whole_file(path, MAX_DATA_FILE_BYTES));
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadLibrary200x500)->Unit(benchmark::kMillisecond);

// What a page fresh from the system costs on its first touch, the figure
// behind the program's memory policy: 64 MiB mapped, one byte written per
// 4 KiB page, unmapped again. Reported per page.
void BM_FreshPageFirstTouch(benchmark::State& state) {
  constexpr std::size_t page = 4096;
  constexpr std::size_t pages = 16384;
  for (auto _ : state) {
    void* mapping = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* bytes = static_cast<volatile char*>(mapping);
    for (std::size_t i = 0; i < pages; ++i) bytes[i * page] = 1;
    munmap(mapping, pages * page);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(pages));
  state.counters["per_page"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreshPageFirstTouch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trivora

// The program keeps freed memory for reuse, so these figures do too: each
// iteration after the first reuses pages, as a host's second import does.
// TRIVORA_FRESH_MEMORY=1 leaves the allocator as it comes, so every
// iteration pays for memory fresh from the system, as a first import in a
// new process does.
int main(int argc, char** argv) {
  trivora::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
