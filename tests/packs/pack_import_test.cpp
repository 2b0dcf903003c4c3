#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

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
  const Pack expected = {{"What is the capital of France?", "Paris", "European city", "Eiffel Tower"},
                         {"Largest planet, by mass?", "Jupiter", "Gas giant", ""},
                         {"2 + 2", "", "", ""}};
  EXPECT_EQ(app().library.value("Pub Night.csv"), expected);
  PackLibrary saved;
  saved.insert("Pub Night.csv", expected);
  EXPECT_EQ(read_file(LIBRARY_FILE), library_to_json(saved));
  EXPECT_EQ(selector_values(), QStringList{"Pub Night.csv"});
  EXPECT_EQ(app().quiz_selector->currentText(), "Pub Night.csv");
}

TEST_F(PackImport, CancelChangesNothing) {
  app().load_game_file();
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
  offer("B.csv", "\xEF\xBB\xBFh\nnew,new\n", "other folder");
  app().load_game_file();
  EXPECT_EQ(app().library.keys(), (QList<QString>{"A.csv", "B.csv", "C.csv"}));
  EXPECT_EQ(app().library.value("B.csv"), (Pack{{"new", "new", "", ""}}));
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
  ASSERT_GE(bad_files.size(), 10);
  for (const QString& name : bad_files) offer(name, fixture_bytes(name));
  offer("latin1.csv", "h\nCaf\xE9,x\n");
  offer("long.csv", "h\n" + QByteArray(131073, 'x') + ",a\n");
  dialogs().file_answers.push_back(harness->home.file("missing.csv"));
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
  EXPECT_EQ(app().quiz_selector->count(), 0);
  EXPECT_EQ(app().quiz_selector->currentText(), "");
}

}  // namespace
}  // namespace trivora::testing
