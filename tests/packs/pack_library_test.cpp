/*
 * Tests the library and card files at two levels. The AsciiJson tests call the writers and readers
 * from packs/ascii_json.h directly: string escapes, the exact bytes of a file, round trips,
 * refusal of wrong shapes, and duplicate pack names. The fixture tests go through TrivoraApp:
 * loading at start-up, saving, setting unreadable files aside and announcing them once, the answer
 * tree, deleting one pack and the master reset. DeleteAndReset starts each test with both files
 * saved and reloaded, and Pub Night.csv shown with a one-entry play queue.
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

const QByteArray kTwoPackFile =
    R"({"Pub Night.csv": [{"q": "Capital of France?", "a": "Paris", "c1": "European city", "c2": ""}, )"
    R"({"q": "Caf\u00e9 drink with foam?", "a": "Cappuccino", "c1": "Italian", "c2": "Milk"}], "Empty.csv": []})";

PackLibrary two_pack_library() {
  PackLibrary library;
  library.insert("Pub Night.csv", {{"Capital of France?", "Paris", "European city", ""},
                                   {QString::fromUtf8("Café drink with foam?"), "Cappuccino", "Italian", "Milk"}});
  library.insert("Empty.csv", {});
  return library;
}

// Items in list order, used to check which packs the selector offers.
QStringList selector_values(const TrivoraApp& app) {
  QStringList values;
  for (int i = 0; i < app.quiz_selector->count(); ++i) values << app.quiz_selector->itemText(i);
  return values;
}

QStringList tree_rows(const TrivoraApp& app) {
  QStringList rows;
  for (int i = 0; i < app.tree->topLevelItemCount(); ++i) rows << app.tree->topLevelItem(i)->text(0);
  return rows;
}

// Copies set aside sit next to the file under its name plus ".unreadable-" and a suffix; only
// files match.
QStringList aside_copies(const QString& file) {
  const QFileInfo info(file);
  return info.dir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files);
}

TEST(AsciiJson, StringEscapes) {
  struct Case {
    QString text;
    QByteArray json;
  };
  const Case cases[] = {
      {"plain / text", R"("plain / text")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F), R"("\u0001\u001f\u007f")"},
      {QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"), R"("Caf\u00e9 \u20ac")"},
      {QString::fromUtf8("\xf0\x9f\x8e\xb2"), R"("\ud83c\udfb2")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    QByteArray out;
    append_ascii_json_string(out, c.text);
    EXPECT_EQ(out, c.json) << c.text.toStdString();
  }
}

TEST(AsciiJson, LibraryFileIsTheDocumentedLine) {
  EXPECT_EQ(library_to_json(two_pack_library()), kTwoPackFile);
  // An empty library is an empty object.
  EXPECT_EQ(library_to_json({}), "{}");
  const auto parsed = library_from_json(kTwoPackFile);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, two_pack_library());
}

TEST(AsciiJson, CardsFileKeepsOrderAndOddCards) {
  CardRegistry cards;
  QStringList full;
  for (int i = 0; i < 25; ++i)
    full << QString::fromUtf8(
                "Stra\xc3\x9f"
                "e %1")
                .arg(i);
  // Card "2" goes in before "10" and Zeta before Alpha; the expected prefix and suffix show the
  // writer keeps insertion order, not text order.
  cards["Zeta.csv"].insert("2", full);
  cards["Zeta.csv"].insert("10", full);
  cards["Alpha.xlsx"].insert("1", {"only", "three", "answers"});
  // A pack with no cards is kept and written as {}.
  cards.insert("Failed run.csv", {});
  const QByteArray json = cards_to_json(cards);
  EXPECT_TRUE(json.startsWith(R"({"Zeta.csv": {"2": ["Stra\u00dfe 0", "Stra\u00dfe 1", )"));
  EXPECT_TRUE(json.endsWith(R"("Alpha.xlsx": {"1": ["only", "three", "answers"]}, "Failed run.csv": {}})"));
  const auto parsed = cards_from_json(json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, cards);
  EXPECT_EQ(cards_to_json({}), "{}");
}

TEST(AsciiJson, WrongShapesAreRefused) {
  // Each text breaks one rule: no text, not JSON, a top value that isn't an object, a pack that
  // isn't an array, a record that isn't an object, a missing member, a number or null value, an
  // unknown member, a nested object, a nested array, text after the document, and a cut-off
  // document.
  const char* libraries[] = {
      "",
      "not json",
      "[]",
      "\"text\"",
      R"({"p": {}})",
      R"({"p": ["q"]})",
      R"({"p": [{"q": "x", "a": "y", "c1": ""}]})",
      R"({"p": [{"q": "x", "a": "y", "c1": "", "c2": 5}]})",
      R"({"p": [{"q": "x", "a": "y", "c1": "", "c2": null}]})",
      R"({"p": [{"q": "x", "a": "y", "c1": "", "c2": "", "extra": ""}]})",
      R"({"p": [{"q": "x", "a": "y", "c1": "", "c2": "", "n": {"q": ""}}]})",
      R"({"p": [[]]})",
      R"({"p": []} trailing)",
      R"({"p": [)",
  };
  for (const char* text : libraries) EXPECT_FALSE(library_from_json(text)) << text;
  // The same for cards: a pack must be an object whose values are arrays of strings, and nothing
  // else.
  const char* registries[] = {
      "",
      "[]",
      R"({"p": []})",
      R"({"p": {"1": "x"}})",
      R"({"p": {"1": [1]}})",
      R"({"p": {"1": [["x"]]}})",
      R"({"p": {"1": [{}]}})",
      R"({"p": 3})",
  };
  for (const char* text : registries) EXPECT_FALSE(cards_from_json(text)) << text;
}

TEST(AsciiJson, DuplicateNamesKeepFirstPlaceAndLastValue) {
  // A repeated pack name keeps the place of its first appearance and the value of its last.
  const auto parsed = library_from_json(R"({"A": [], "B": [], "A": [{"q": "1", "a": "2", "c1": "", "c2": ""}]})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->keys(), (QList<QString>{"A", "B"}));
  EXPECT_EQ(parsed->value("A").size(), 1);
}

class PackLibraryTest : public AppTest {};

TEST_F(PackLibraryTest, NoFilesAtStartup) {
  EXPECT_TRUE(app().library.isEmpty());
  EXPECT_TRUE(app().card_database.isEmpty());
  EXPECT_EQ(app().quiz_selector->count(), 0);
  // Start-up with no files writes none.
  EXPECT_FALSE(QFileInfo::exists(LIBRARY_FILE));
  EXPECT_FALSE(QFileInfo::exists(CARDS_FILE));
}

TEST_F(PackLibraryTest, SaveAndLoadRoundTripThroughBothFiles) {
  app().library = two_pack_library();
  PackLibrary odd;
  // Line breaks, carriage returns, tabs and characters beyond ASCII, in names and cells alike,
  // must still give one line of printable ASCII.
  odd.insert(QString::fromUtf8("\xf0\x9f\x8e\xb2 Dice Night \xc3\xa9.csv"),
             {{"Line one\nline two", "Cr\r\nLf", "tab\there", QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac")}});
  app().library.insert(odd.keys().first(), odd.value(odd.keys().first()));
  app().card_database["Pub Night.csv"].insert("1", QStringList(25, QString::fromUtf8("Caf\xc3\xa9")));
  app().save_library();
  app().save_cards();

  for (const QString& file : {LIBRARY_FILE, CARDS_FILE}) {
    const QByteArray bytes = read_file(file);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains('\r'));
    // Every byte lies between space and tilde, so no raw control and nothing beyond ASCII.
    for (const char c : bytes) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << int(c);
  }
  // The first two packs keep their exact bytes; only the closing brace differs, since the odd pack
  // follows.
  EXPECT_TRUE(read_file(LIBRARY_FILE).startsWith(kTwoPackFile.chopped(1)));
  EXPECT_TRUE(read_file(LIBRARY_FILE).contains(R"("\ud83c\udfb2 Dice Night \u00e9.csv")"));

  const PackLibrary expected_library = app().library;
  const CardRegistry expected_cards = app().card_database;
  app().library.clear();
  app().card_database.clear();
  app().load_data();
  EXPECT_EQ(app().library, expected_library);
  EXPECT_EQ(app().card_database, expected_cards);
  // load_data fills the selector in library order but picks no entry.
  EXPECT_EQ(selector_values(app()), expected_library.keys());
  EXPECT_EQ(app().quiz_selector->currentText(), "");
}

TEST_F(PackLibraryTest, LoadKeepsTheShownTextAndSendsNoPick) {
  write_file(LIBRARY_FILE, kTwoPackFile);
  app().load_data();
  EXPECT_EQ(app().quiz_selector->currentIndex(), -1);
  int picks = 0;
  QObject::connect(app().quiz_selector, &QComboBox::currentIndexChanged, [&] { ++picks; });
  app().quiz_selector->setCurrentText("Empty.csv");
  // setCurrentText itself emits a change, so the count restarts only after it.
  picks = 0;
  app().load_data();
  EXPECT_EQ(app().quiz_selector->currentText(), "Empty.csv");
  // Reloading keeps the shown pack and sends no signal a listener would take as a pick.
  EXPECT_EQ(picks, 0);
}

TEST_F(PackLibraryTest, UnusableFilesKeepMemoryAndAreKeptAsideQuietly) {
  app().library = two_pack_library();
  app().card_database["X"].insert("1", {"a"});
  const PackLibrary before_library = app().library;
  const CardRegistry before_cards = app().card_database;
  write_file(LIBRARY_FILE, "{\"broken\": ");
  write_file(CARDS_FILE, R"({"p": {"1": [7]}})");
  app().load_data();
  app().load_data();  // a second read of the same bad file makes no second copy
  // Neither bad file replaces memory, and loading shows no dialog.
  EXPECT_EQ(app().library, before_library);
  EXPECT_EQ(app().card_database, before_cards);
  EXPECT_EQ(selector_values(app()), before_library.keys());
  EXPECT_TRUE(dialogs().calls.isEmpty());
  const QStringList library_aside = aside_copies(LIBRARY_FILE);
  const QStringList cards_aside = aside_copies(CARDS_FILE);
  ASSERT_EQ(library_aside.size(), 1);
  ASSERT_EQ(cards_aside.size(), 1);
  EXPECT_EQ(read_file(QFileInfo(LIBRARY_FILE).dir().filePath(library_aside[0])), "{\"broken\": ");

  // A later save writes a new library file and leaves the copy set aside untouched.
  app().save_library();
  EXPECT_EQ(read_file(QFileInfo(LIBRARY_FILE).dir().filePath(library_aside[0])), "{\"broken\": ");
}

// The host hears once, after the console is shown, which file could not be
// read and the exact name it was kept under.
TEST_F(PackLibraryTest, KeptAsideFilesAreNamedOnceAfterTheConsoleIsShown) {
  write_file(LIBRARY_FILE, "{\"broken\": ");
  write_file(CARDS_FILE, R"({"p": {"1": [7]}})");
  app().load_data();  // what start-up runs
  app().load_data();  // the kept files are out of the way: no second notice
  EXPECT_TRUE(dialogs().calls.isEmpty());

  // The message names the folder with the platform's native separators.
  const QString folder = QDir::toNativeSeparators(QFileInfo(LIBRARY_FILE).absolutePath());
  const QStringList library_aside = aside_copies(LIBRARY_FILE);
  const QStringList cards_aside = aside_copies(CARDS_FILE);
  ASSERT_EQ(library_aside.size(), 1);
  ASSERT_EQ(cards_aside.size(), 1);
  app().after_console_shown();
  // One warning per file, library before cards, each naming the exact copy it was kept as.
  ASSERT_EQ(dialogs().calls.size(), 2);
  EXPECT_EQ(dialogs().calls[0].kind, "warning");
  EXPECT_EQ(dialogs().calls[0].title, "Warning");
  EXPECT_EQ(dialogs().calls[0].text,
            "quiz_library.json could not be read. It was kept as " + library_aside[0] + " in " + folder + ".");
  EXPECT_EQ(dialogs().calls[1].text,
            "quiz_active_cards.json could not be read. It was kept as " + cards_aside[0] + " in " + folder + ".");
  EXPECT_EQ(read_file(QFileInfo(LIBRARY_FILE).dir().filePath(library_aside[0])), "{\"broken\": ");

  // The notices are given once; a second call adds nothing.
  app().after_console_shown();
  EXPECT_EQ(dialogs().calls.size(), 2);
}

TEST_F(PackLibraryTest, AnEmptyFileIsNotKeptAsideNorAnnounced) {
  write_file(LIBRARY_FILE, "");
  // An empty file has nothing to keep, so it stays in place and no warning is given.
  app().load_data();
  app().after_console_shown();
  EXPECT_TRUE(dialogs().calls.isEmpty());
  EXPECT_TRUE(aside_copies(LIBRARY_FILE).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(LIBRARY_FILE));
}

TEST_F(PackLibraryTest, UpdateTreeListsAnswersUpperCasedInPackOrder) {
  // Rows follow the order of questions, not play_queue, and show each answer upper-cased with full
  // case mapping, so the sharp s becomes SS; an empty answer gives an empty row.
  app().questions = {{"q1",
                      QString::fromUtf8("Stra\xc3\x9f"
                                        "e "),
                      "", ""},
                     {"q2", "", "", ""},
                     {"q3", "paris", "", ""}};
  app().play_queue = {2, 0, 1};
  app().update_tree();
  EXPECT_EQ(tree_rows(app()), (QStringList{"STRASSE ", "", "PARIS"}));
  app().questions.clear();
  // With no questions the tree empties.
  app().update_tree();
  EXPECT_TRUE(tree_rows(app()).isEmpty());
}

class DeleteAndReset : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app().library = two_pack_library();
    // One card of 25 answers for the pack that is then shown.
    app().card_database["Pub Night.csv"].insert("1", QStringList(25, "Paris"));
    app().save_library();
    app().save_cards();
    // Reloading fills the selector, so the shown pack can be selected next.
    app().load_data();
    app().quiz_selector->setCurrentText("Pub Night.csv");
    app().current_quiz_name = "Pub Night.csv";
    app().questions = app().library.value("Pub Night.csv");
    // Play queue {1} lets the tests check that delete and reset leave the running show alone.
    app().play_queue = {1};
    app().update_tree();
  }
};

TEST_F(DeleteAndReset, DeleteWithNothingShownAsksNothing) {
  // With no pack selected there is nothing to name in a confirmation, and no dialog shows.
  app().quiz_selector->setCurrentIndex(-1);
  app().delete_quiz();
  EXPECT_TRUE(dialogs().calls.isEmpty());
  EXPECT_EQ(app().library.size(), 2);
}

TEST_F(DeleteAndReset, DeleteAnsweredNoChangesNothing) {
  app().delete_quiz();
  // The one dialog is the confirmation; the file still matching kTwoPackFile shows nothing was
  // saved.
  ASSERT_EQ(dialogs().calls.size(), 1);
  EXPECT_EQ(dialogs().calls[0].title, "Purge");
  EXPECT_EQ(dialogs().calls[0].text, "Permanently delete Pub Night.csv?");
  EXPECT_EQ(read_file(LIBRARY_FILE), kTwoPackFile);
  EXPECT_EQ(app().quiz_selector->currentText(), "Pub Night.csv");
}

TEST_F(DeleteAndReset, DeleteRemovesPackButLeavesShowAndCards) {
  const QByteArray cards_before = read_file(CARDS_FILE);
  // Queues a yes for the confirmation.
  dialogs().yes_no_answers = {true};
  app().delete_quiz();
  EXPECT_EQ(app().library.keys(), QList<QString>{"Empty.csv"});
  EXPECT_EQ(read_file(LIBRARY_FILE), R"({"Empty.csv": []})");
  EXPECT_EQ(selector_values(app()), QStringList{"Empty.csv"});
  // The deleted pack leaves the selector with no current text and the tree empty, while the
  // running show keeps its name, questions and play queue, and the cards file is not rewritten.
  EXPECT_EQ(app().quiz_selector->currentText(), "");
  EXPECT_TRUE(tree_rows(app()).isEmpty());
  EXPECT_EQ(app().current_quiz_name, "Pub Night.csv");
  EXPECT_EQ(app().questions.size(), 2);
  EXPECT_EQ(app().play_queue, QList<int>{1});
  EXPECT_EQ(app().card_database.size(), 1);
  EXPECT_EQ(read_file(CARDS_FILE), cards_before);
}

TEST_F(DeleteAndReset, FailedDeleteSaveEndsQuietly) {
  // A folder where the file should be makes every write fail.
  QFile::remove(LIBRARY_FILE);
  QDir().mkpath(LIBRARY_FILE);
  dialogs().yes_no_answers = {true};
  app().delete_quiz();
  // Memory loses the pack before the save fails; the selector and tree keep showing it, and only
  // the confirmation was shown, with no error box.
  EXPECT_FALSE(app().library.contains("Pub Night.csv"));
  EXPECT_EQ(selector_values(app()), (QStringList{"Pub Night.csv", "Empty.csv"}));
  EXPECT_EQ(app().quiz_selector->currentText(), "Pub Night.csv");
  EXPECT_EQ(tree_rows(app()), (QStringList{"PARIS", "CAPPUCCINO"}));
  EXPECT_EQ(dialogs().calls.size(), 1);
}

TEST_F(DeleteAndReset, MasterResetAnsweredNoChangesNothing) {
  app().master_reset();
  ASSERT_EQ(dialogs().calls.size(), 1);
  EXPECT_EQ(dialogs().calls[0].title, "MASTER RESET");
  EXPECT_EQ(dialogs().calls[0].text, "WIPE ALL GAMES AND DATA?");
  EXPECT_EQ(app().library.size(), 2);
  EXPECT_EQ(read_file(LIBRARY_FILE), kTwoPackFile);
}

TEST_F(DeleteAndReset, MasterResetWipesBothFilesAndKeepsTheShow) {
  dialogs().yes_no_answers = {true};
  app().master_reset();
  EXPECT_TRUE(app().library.isEmpty());
  EXPECT_TRUE(app().card_database.isEmpty());
  // Both files are rewritten as empty objects, not removed.
  EXPECT_EQ(read_file(LIBRARY_FILE), "{}");
  EXPECT_EQ(read_file(CARDS_FILE), "{}");
  EXPECT_EQ(app().quiz_selector->count(), 0);
  EXPECT_TRUE(tree_rows(app()).isEmpty());
  // The running show survives: its two questions and its play queue remain.
  EXPECT_EQ(app().questions.size(), 2);
  EXPECT_EQ(app().play_queue, QList<int>{1});
  ASSERT_EQ(dialogs().calls.size(), 2);
  EXPECT_EQ(dialogs().calls[1].kind, "info");
  EXPECT_EQ(dialogs().calls[1].title, "Reset");
  EXPECT_EQ(dialogs().calls[1].text, "Data Purge Complete.");
}

TEST_F(DeleteAndReset, MasterResetStopsAtAFailedLibraryWrite) {
  const QByteArray cards_before = read_file(CARDS_FILE);
  QFile::remove(LIBRARY_FILE);
  QDir().mkpath(LIBRARY_FILE);
  dialogs().yes_no_answers = {true};
  app().master_reset();
  // Memory is cleared before the failed library write; the cards file is left as it was and the
  // selector still lists both packs, so the steps after the library write do not run.
  EXPECT_TRUE(app().library.isEmpty());
  EXPECT_TRUE(app().card_database.isEmpty());
  EXPECT_EQ(read_file(CARDS_FILE), cards_before);
  EXPECT_EQ(app().quiz_selector->count(), 2);
  // Only the confirmation: no error box and no completion notice.
  EXPECT_EQ(dialogs().calls.size(), 1);
}

}  // namespace
}  // namespace trivora::testing
