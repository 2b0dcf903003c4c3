/*
 * Drives pack import end to end through app().load_game_file, answering its file dialog from the
 * queue in dialogs().file_answers and recording every dialog it shows. Each test checks the
 * library in memory, the bytes of LIBRARY_FILE, the quiz selector and the error boxes. The offer
 * helper writes a file into the temporary home and queues its path, so each offer feeds exactly
 * one later load_game_file call, in order. The tests cover the reader chosen by suffix,
 * re-imports, refused files, failed saves and each size limit, both at the limit and one past it.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "packs/import_limits.h"
#include "support/app_fixture.h"
#include "workbook_builder.h"

namespace trivora::testing {
namespace {

// TRIVORA_FIXTURES_DIR is a string literal, joined at compile time with the packs subfolder.
QString fixture(const QString& name) { return QStringLiteral(TRIVORA_FIXTURES_DIR "/packs/") + name; }

class PackImport : public AppTest {
 protected:
  // Copies a fixture (or writes bytes) to a file of the given name in a
  // folder of the temporary home, and queues it as the dialog's answer.
  QString offer(const QString& name, const QByteArray& bytes, const QString& folder = "sheets") {
    const QString path = harness->home.file(folder + "/" + name);
    write_file(path, bytes);
    dialogs().file_answers.push_back(path);
    return path;
  }
  QByteArray fixture_bytes(const QString& name) {
    QFile f(fixture(name));
    // EXPECT rather than ASSERT, so a missing fixture is reported and the test goes on with empty
    // bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
  }
  QStringList selector_values() {
    QStringList values;
    for (int i = 0; i < app().quiz_selector->count(); ++i) values << app().quiz_selector->itemText(i);
    return values;
  }
};

TEST_F(PackImport, PubNightCsvIsStoredSavedAndSelected) {
  offer("Pub Night.csv", fixture_bytes("Pub Night.csv"));
  app().load_game_file();
  ASSERT_EQ(dialogs().calls.size(), 1);
  EXPECT_EQ(dialogs().calls[0].kind, "open_file");
  EXPECT_EQ(dialogs().calls[0].text, "Sheets (*.xlsx *.csv)");
  // Cells a row lacks read as empty strings; the third row has only its question.
  const Pack expected = {{"What is the capital of France?", "Paris", "European city", "Eiffel Tower"},
                         {"Largest planet, by mass?", "Jupiter", "Gas giant", ""},
                         {"2 + 2", "", "", ""}};
  EXPECT_EQ(app().library.value("Pub Night.csv"), expected);
  PackLibrary saved;
  saved.insert("Pub Night.csv", expected);
  // The saved file is the whole library serialized, here just this one pack.
  EXPECT_EQ(read_file(LIBRARY_FILE), library_to_json(saved));
  EXPECT_EQ(selector_values(), QStringList{"Pub Night.csv"});
  EXPECT_EQ(app().quiz_selector->currentText(), "Pub Night.csv");
}

TEST_F(PackImport, CancelChangesNothing) {
  app().load_game_file();
  // The first call runs with nothing queued and the second gets an empty path; both open the
  // dialog, yet no error shows and no library file appears.
  dialogs().file_answers.push_back(QString());
  app().load_game_file();
  EXPECT_EQ(dialogs().calls.size(), 2);
  EXPECT_TRUE(dialogs().of_kind("error").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(LIBRARY_FILE));
}

TEST_F(PackImport, SuffixDecidesTheReaderAndNamesKeepTheirCase) {
  offer("Moon Quiz.XLSX", fixture_bytes("xlsxwriter_1904.xlsx"));
  app().load_game_file();
  offer("pub night.txt", "h\nQ,A\n");
  app().load_game_file();
  // The suffix, not the content, picks the reader, so workbook bytes under .xls go to the CSV
  // reader and fail its UTF-8 check, while an upper-case .XLSX still reads as a workbook and .txt
  // reads as CSV.
  offer("Sheet.xls", fixture_bytes("xlsxwriter_1904.xlsx"));  // read as CSV: not UTF-8
  app().load_game_file();
  EXPECT_EQ(app().library.keys(), (QList<QString>{"Moon Quiz.XLSX", "pub night.txt"}));
  EXPECT_EQ(app().library.value("Moon Quiz.XLSX").size(), 2);
  EXPECT_EQ(app().library.value("pub night.txt"), (Pack{{"Q", "A", "", ""}}));
  ASSERT_EQ(dialogs().of_kind("error").size(), 1);
  EXPECT_EQ(dialogs().of_kind("error")[0].title, "Error");
  EXPECT_TRUE(dialogs().of_kind("error")[0].text.contains("UTF-8"));
}

TEST_F(PackImport, ReimportReplacesInPlaceAndByteOrderMarkReadsTheSame) {
  offer("A.csv", "h\n1,2\n");
  app().load_game_file();
  offer("B.csv", "h\nold,old\n");
  app().load_game_file();
  offer("C.csv", "h\n");
  app().load_game_file();
  // The same name from another folder, now with a leading byte order mark: the pack keeps its
  // place, second of three, and only its content is replaced.
  offer("B.csv", "\xEF\xBB\xBFh\nnew,new\n", "other folder");
  app().load_game_file();
  EXPECT_EQ(app().library.keys(), (QList<QString>{"A.csv", "B.csv", "C.csv"}));
  EXPECT_EQ(app().library.value("B.csv"), (Pack{{"new", "new", "", ""}}));
  // A heading with no rows still imports as an empty pack and is listed.
  EXPECT_TRUE(app().library.value("C.csv").isEmpty());
  EXPECT_EQ(selector_values(), (QStringList{"A.csv", "B.csv", "C.csv"}));
  EXPECT_EQ(app().quiz_selector->currentText(), "B.csv");
}

TEST_F(PackImport, BadFilesShowTheErrorAndChangeNothing) {
  offer("Keep.csv", "h\nq,a\n");
  app().load_game_file();
  const QByteArray saved = read_file(LIBRARY_FILE);
  const PackLibrary before = app().library;
  QStringList bad_files = QDir(fixture("")).entryList({"bad_*.xlsx"});
  // Guards the loop below: an empty glob would let the test pass having checked nothing.
  ASSERT_GE(bad_files.size(), 10);
  for (const QString& name : bad_files) offer(name, fixture_bytes(name));
  offer("latin1.csv", "h\nCaf\xE9,x\n");
  // A single cell of 131073 characters.
  offer("long.csv", "h\n" + QByteArray(131073, 'x') + ",a\n");
  dialogs().file_answers.push_back(harness->home.file("missing.csv"));
  // Counted after queueing, so it is the number of bad fixtures plus the three added here.
  const int attempts = int(dialogs().file_answers.size());
  for (int i = 0; i < attempts; ++i) app().load_game_file();

  const auto errors = dialogs().of_kind("error");
  ASSERT_EQ(errors.size(), attempts);
  for (const auto& error : errors) {
    EXPECT_EQ(error.title, "Error");
    EXPECT_FALSE(error.text.isEmpty());
  }
  EXPECT_EQ(app().library, before);
  EXPECT_EQ(read_file(LIBRARY_FILE), saved);
  EXPECT_EQ(selector_values(), QStringList{"Keep.csv"});
  EXPECT_EQ(app().quiz_selector->currentText(), "Keep.csv");
}

TEST_F(PackImport, FailedSaveKeepsThePackInMemoryOnly) {
  QDir().mkpath(LIBRARY_FILE);  // a folder in the file's place: every write fails
  offer("New.csv", "h\nq,a\n");
  app().load_game_file();
  ASSERT_EQ(dialogs().of_kind("error").size(), 1);
  EXPECT_TRUE(dialogs().of_kind("error")[0].text.contains("quiz_library.json"));
  EXPECT_TRUE(app().library.contains("New.csv"));
  // The pack stays in memory, but the selector is not refilled after the failed save, so it lists
  // nothing.
  EXPECT_EQ(app().quiz_selector->count(), 0);
  EXPECT_EQ(app().quiz_selector->currentText(), "");
}

// A pack file of exactly size bytes, in lines of a hundred.
QByteArray csv_of_size(qint64 size) {
  const QByteArray line = QByteArray(97, 'x') + ",a\n";
  // Each line is 100 bytes, 97 x's plus ",a\n". For 1050 bytes, (1050 - 2) / 100 gives 10 lines
  // and 1002 bytes, and the remaining 48 become 47 x's and a comma with no line end. A size of at
  // least 2 is assumed.
  QByteArray csv = "h\n" + line.repeated((size - 2) / line.size());
  const qint64 rest = size - csv.size();
  if (rest > 0) csv += QByteArray(rest - 1, 'x') + ",";
  return csv;
}

// Rows of two numbers, the heading row included.
QByteArray numbered_rows(qint64 count) {
  QByteArray xml;
  // Row r holds r and 2, so count rows give count - 1 questions after the heading.
  for (qint64 r = 1; r <= count; ++r) xml += "<row><c><v>" + QByteArray::number(r) + "</v></c><c><v>2</v></c></row>";
  return xml;
}

// Files beyond the import's limits are refused before they cost memory, with
// the "Error" box, and nothing changes.
TEST_F(PackImport, OversizedFilesAreRefusedAndChangeNothing) {
  offer("Keep.csv", "h\nq,a\n");
  app().load_game_file();
  const QByteArray saved = read_file(LIBRARY_FILE);
  const PackLibrary before = app().library;

  // Each case passes one limit by one: file bytes, line count under each line ending, blank lines
  // alone, and a workbook's file size. Its bytes are no workbook at all, so only the size check
  // can give the "too large" text expected below.
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"big.csv", csv_of_size(MAX_PACK_FILE_BYTES + 1)},
      {"lines lf.csv", QByteArray("q,a\n").repeated(MAX_PACK_LINES + 1)},
      {"lines cr.csv", QByteArray("q,a\r").repeated(MAX_PACK_LINES + 1)},
      {"lines crlf.csv", QByteArray("q,a\r\n").repeated(MAX_PACK_LINES + 1)},
      {"blank lines.csv", QByteArray("\n").repeated(MAX_PACK_LINES + 1)},
      {"big.xlsx", QByteArray(MAX_PACK_FILE_BYTES + 1, 'x')},
  };
  for (const auto& c : cases) {
    offer(c.name, c.bytes);
    app().load_game_file();
  }
  // A workbook whose sheet unpacks beyond the limit, though its file is small.
  const QString bomb = harness->home.file("sheets/bomb.xlsx");
  write_file(bomb, "");
  // Each row is 26 bytes, so MAX_WORKBOOK_PART_BYTES / 26 + 1 rows pass the part limit by at most
  // 26 bytes; repeated rows compress well, which the next check relies on.
  ASSERT_TRUE(
      write_workbook(bomb, QByteArray("<row><c><v>0</v></c></row>").repeated(MAX_WORKBOOK_PART_BYTES / 26 + 1)));
  // Keeps the file itself under the file limit, so only its unpacked size can refuse it.
  ASSERT_LT(QFileInfo(bomb).size(), MAX_PACK_FILE_BYTES);
  dialogs().file_answers.push_back(bomb);
  app().load_game_file();
  // One row more than a pack may hold, within the unpacked limits.
  const QString rows = harness->home.file("sheets/rows.xlsx");
  write_file(rows, "");
  // The heading plus MAX_PACK_QUESTIONS + 1 questions.
  ASSERT_TRUE(write_workbook(rows, numbered_rows(MAX_PACK_QUESTIONS + 2)));
  dialogs().file_answers.push_back(rows);
  app().load_game_file();

  const auto errors = dialogs().of_kind("error");
  // The six cases plus the two workbooks.
  ASSERT_EQ(errors.size(), std::size(cases) + 2);
  for (const auto& error : errors) {
    EXPECT_EQ(error.title, "Error");
    EXPECT_TRUE(error.text.contains("too large")) << error.text.toStdString();
  }
  EXPECT_EQ(app().library, before);
  EXPECT_EQ(read_file(LIBRARY_FILE), saved);
  EXPECT_EQ(selector_values(), QStringList{"Keep.csv"});
  EXPECT_EQ(app().quiz_selector->currentText(), "Keep.csv");
}

TEST_F(PackImport, FilesAtTheLimitsAreAccepted) {
  // The heading's line end and MAX_PACK_LINES - 1 records, however the lines end.
  for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r"), QByteArray("\r\n")}) {
    // Each pass reuses the name and replaces the previous pack; the error check below covers all
    // passes so far.
    offer("At the limit.csv", "h" + end + ("q,a" + end).repeated(MAX_PACK_LINES - 1));
    app().load_game_file();
    EXPECT_TRUE(dialogs().of_kind("error").isEmpty()) << end.toHex().toStdString();
    EXPECT_EQ(app().library.value("At the limit.csv").size(), MAX_PACK_LINES - 1);
  }
  offer("At the size.csv", csv_of_size(MAX_PACK_FILE_BYTES));
  app().load_game_file();
  EXPECT_TRUE(dialogs().of_kind("error").isEmpty());
  EXPECT_EQ(app().current_quiz_name, "At the size.csv");
  const QString rows = harness->home.file("sheets/At the limit.xlsx");
  write_file(rows, "");
  // The heading plus exactly MAX_PACK_QUESTIONS questions.
  ASSERT_TRUE(write_workbook(rows, numbered_rows(MAX_PACK_QUESTIONS + 1)));
  dialogs().file_answers.push_back(rows);
  app().load_game_file();
  EXPECT_TRUE(dialogs().of_kind("error").isEmpty());
  // The import also loads the pack as the current questions.
  EXPECT_EQ(app().questions.size(), MAX_PACK_QUESTIONS);
}

// The library file may never grow past what load_data reads back.
TEST_F(PackImport, APackThatWouldOverfillTheLibraryFileIsRefused) {
  // Each control character is written as six: this pack alone fills the file.
  app().library.insert("Huge.csv", {{QString(MAX_DATA_FILE_BYTES / 6 + 1, QChar(1)), "a", "", ""}});
  // Huge.csv lives only in memory, so the import of Small.csv is what finds that the saved library
  // would pass MAX_DATA_FILE_BYTES.
  const PackLibrary before = app().library;
  offer("Small.csv", "h\nq,a\n");
  app().load_game_file();
  const auto errors = dialogs().of_kind("error");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].text.contains("too large")) << errors[0].text.toStdString();
  // Unlike a failed write, this refusal keeps even Small.csv out of memory, and no file is
  // created.
  EXPECT_EQ(app().library, before);
  EXPECT_FALSE(QFileInfo::exists(LIBRARY_FILE));
  EXPECT_EQ(app().quiz_selector->count(), 0);
}

}  // namespace
}  // namespace trivora::testing
