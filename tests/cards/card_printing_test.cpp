/*
 * Drives whole print runs through the app, using scripted dialogs and a temporary home folder.
 * Each run is checked in three places that must agree: the in-memory card registry, the registry
 * file and the PDF sheet under Desktop/PRINTED_CARDS. The PrintRun fixture arms a pack by setting
 * the quiz name and questions directly, then queues the count the dialog will return and calls
 * generate_cards. Errors, info messages and opened files are read back from the harness. Checks
 * that read a sheet with poppler's tools come after TRIVORA_SKIP_WITHOUT_PDF_READER, so the
 * registry checks still run without those tools.
 */
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/folders.h"
#include "app/platform.h"
#include "cards/print_run.h"
#include "pdf_readback.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// Gives n distinct answers, so a square drawn twice on one card would show up as a duplicate.
QStringList numbered_answers(int n) {
  QStringList answers;
  for (int i = 0; i < n; ++i) answers << QStringLiteral("Answer %1").arg(i);
  return answers;
}

class PrintRun : public AppTest {
 protected:
  // What arming a pack sets, without the show engine.
  void arm(const QString& name, const QStringList& answers) {
    app().current_quiz_name = name;
    app().questions.clear();
    for (const QString& answer : answers) app().questions.append({"Q?", answer, "", ""});
  }
  void print(std::optional<int> count) {
    // The queued value is what the next integer dialog returns, and std::nullopt plays the host
    // cancelling it; it must be queued before generate_cards asks.
    dialogs().integer_answers.push_back(count);
    app().generate_cards();
  }
  QString printed_folder() const { return harness->home.file("Desktop/PRINTED_CARDS"); }
  QString sheet(const QString& file) const { return harness->home.file("Desktop/PRINTED_CARDS/" + file); }

  // The card numbers a reader finds on the sheet, page by page.
  static QStringList card_lines(const QString& pdf) {
    QStringList found;
    for (const ReadLine& line : read_lines(pdf))
      if (line.text.startsWith("Card #")) found << line.text;
    return found;
  }
  // The expected lists, such as 9, 10, 11, 12, rely on keys() giving card numbers in numeric
  // order.
  QStringList registry_numbers(const QString& pack) const { return app().card_database.value(pack).keys(); }
  nlohmann::ordered_json registry_file() const {
    // Parsed as ordered_json so each pack's cards keep the order they have in the file.
    return nlohmann::ordered_json::parse(read_file(CARDS_FILE).toStdString());
  }
  QStringList errors() const {
    QStringList texts;
    for (const auto& call : dialogs().of_kind("error")) texts << call.title + ": " + call.text;
    return texts;
  }
  TrivoraApp& app() const { return *harness->app; }
  ScriptedDialogs& dialogs() const { return *harness->dialogs; }
};

QStringList range_texts(int first, int last) {
  QStringList texts;
  for (int i = first; i <= last; ++i) texts << QString::number(i);
  return texts;
}

TEST_F(PrintRun, RunsNumberOnFromThePacksHighestCardAndTheSheetHoldsOnlyTheNewOnes) {
  // Two runs, of 30 and then 10 cards. The second starts at 31 because 30 is the pack's highest
  // number, and its sheet replaces the first one, so only cards 31 to 40 are on it.
  arm("Trivia Night.xlsx", numbered_answers(60));
  print(30);
  print(10);
  ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
  EXPECT_EQ(dialogs().of_kind("integer").at(0).title, "Production");
  EXPECT_EQ(dialogs().of_kind("integer").at(0).text, "How many cards?");

  EXPECT_EQ(registry_numbers("Trivia Night.xlsx"), range_texts(1, 40));

  // The registry file holds every card with its 25 squares as drawn.
  const auto file = registry_file();
  ASSERT_EQ(file["Trivia Night.xlsx"].size(), 40u);
  const QStringList card_40 = app().card_database.value("Trivia Night.xlsx").value("40");
  ASSERT_EQ(card_40.size(), 25);
  for (int k = 0; k < 25; ++k)
    EXPECT_EQ(file["Trivia Night.xlsx"]["40"][k].get<std::string>(), card_40[k].toStdString());
  // Every card's squares are distinct positions of the pool.
  for (const QString& number : registry_numbers("Trivia Night.xlsx")) {
    const QStringList card = app().card_database.value("Trivia Night.xlsx").value(number);
    // The 60 answers all differ, so 25 distinct texts on a card means no pool position was drawn
    // twice.
    EXPECT_EQ(QSet<QString>(card.begin(), card.end()).size(), 25) << number.toStdString();
  }

  TRIVORA_SKIP_WITHOUT_PDF_READER();
  QStringList expected_pages;
  for (int i = 31; i <= 40; ++i) expected_pages << QStringLiteral("Card #%1 | Pack: Trivia Night.xlsx").arg(i);
  EXPECT_EQ(card_lines(sheet("Trivora_Trivia Night.pdf")), expected_pages);
}

TEST(FirstCardNumber, ComparesNumbersByValueAndPassesOverOtherTexts) {
  const struct {
    QStringList keys;
    long long first;
  } cases[] = {
      {{}, 1},      {{"1", "2", "9", "10"}, 11},      {{"10", "9"}, 11}, {{"7", "abc", "-50", "", "3.5"}, 8},
      {{"007"}, 8}, {{"99999999999999999999999"}, 1},  // too long to be a number issued here
  };
  // The next number is the highest key read as a whole number, plus one. By value, "10" beats "9",
  // and "007" counts as 7. Keys such as "abc", "" and "3.5" are passed over, as is one too long to
  // be a number. With no number left, the count starts at 1.
  for (const auto& c : cases) {
    PackCards cards;
    for (const QString& key : c.keys) cards.insert(key, {});
    EXPECT_EQ(cards::first_card_number(cards), c.first) << c.keys.join(',').toStdString();
  }
}

TEST_F(PrintRun, AContinuedPackStartsAfterItsHighestNumberByValue) {
  arm("Quiz.csv", numbered_answers(30));
  // Compared as text, "9" would be the highest key and the run would start at 10; by value, 10 is
  // the highest, so the run starts at 11.
  app().card_database.insert("Quiz.csv", {});
  app().card_database["Quiz.csv"].insert("9", numbered_answers(25));
  app().card_database["Quiz.csv"].insert("10", numbered_answers(25));
  print(2);
  EXPECT_EQ(registry_numbers("Quiz.csv"), (QStringList{"9", "10", "11", "12"}));
}

TEST_F(PrintRun, APackOfExactlyTwentyFiveFillsEveryCardWithAllOfThemDuplicatesIncluded) {
  QStringList answers = numbered_answers(25);
  answers[24] = answers[0];  // one answer stands twice
  arm("Small.csv", answers);
  print(20);
  ASSERT_TRUE(errors().isEmpty());
  QStringList sorted_pool = answers;
  std::sort(sorted_pool.begin(), sorted_pool.end());
  // Sorting each card and the pool compares them as multisets, so the duplicated answer must
  // appear twice on every card.
  QSet<QStringList> orders;
  for (const QString& number : registry_numbers("Small.csv")) {
    QStringList card = app().card_database.value("Small.csv").value(number);
    orders.insert(card);
    std::sort(card.begin(), card.end());
    EXPECT_EQ(card, sorted_pool);
  }
  EXPECT_GT(orders.size(), 1);  // each card in its own random order
}

TEST_F(PrintRun, PacksSharingAStemShareOneSheetButKeepTheirOwnNumbers) {
  // Both names have the stem "Night" and so map to one sheet file. The second run overwrites that
  // file, while each pack keeps its own numbering from 1.
  arm("Night.xlsx", numbered_answers(30));
  print(3);
  arm("Night.csv", numbered_answers(40));
  print(2);
  EXPECT_EQ(registry_numbers("Night.xlsx"), range_texts(1, 3));
  EXPECT_EQ(registry_numbers("Night.csv"), range_texts(1, 2));
  EXPECT_EQ(QDir(printed_folder()).entryList(QDir::Files), QStringList{"Trivora_Night.pdf"});
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(card_lines(sheet("Trivora_Night.pdf")),
            (QStringList{"Card #1 | Pack: Night.csv", "Card #2 | Pack: Night.csv"}));
}

TEST_F(PrintRun, WithoutAnArmedPackTheRunFailsAndLeavesAnEmptyEntry) {
  // With nothing armed, the pack name is empty and there are no answers, so the run fails with one
  // error that mentions 25.
  print(5);
  ASSERT_EQ(errors().size(), 1);
  EXPECT_TRUE(errors()[0].startsWith("Error: ")) << errors()[0].toStdString();
  EXPECT_TRUE(errors()[0].contains("25")) << errors()[0].toStdString();
  // The failed run still leaves an empty entry under the empty name, but it writes neither a sheet
  // nor the registry file.
  EXPECT_EQ(app().card_database.keys(), QList<QString>{""});
  EXPECT_TRUE(app().card_database.value("").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(sheet("Trivora_.pdf")));
  EXPECT_FALSE(QFileInfo::exists(CARDS_FILE));

  // Too small a pack fails the same way, before any card is drawn.
  arm("Tiny.csv", numbered_answers(24));
  print(1);
  EXPECT_EQ(errors().size(), 2);
  EXPECT_TRUE(registry_numbers("Tiny.csv").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(sheet("Trivora_Tiny.pdf")));
}

TEST_F(PrintRun, CancelOrZeroDoesNothingAndANegativeCountWritesASheetWithoutCards) {
  arm("Pack.csv", numbered_answers(30));
  // Cancelling and a count of 0 both return before touching the registry or the folder.
  print(std::nullopt);
  print(0);
  EXPECT_TRUE(app().card_database.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(sheet("Trivora_Pack.pdf")));
  EXPECT_TRUE(errors().isEmpty());

  // A negative count is not refused: the pack gets an empty entry, the registry file is written,
  // and the sheet has one page with no card.
  print(-3);
  EXPECT_TRUE(errors().isEmpty());
  EXPECT_EQ(read_file(CARDS_FILE), QByteArray(R"({"Pack.csv": {}})"));
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(page_count(sheet("Trivora_Pack.pdf")), 1);
  EXPECT_TRUE(card_lines(sheet("Trivora_Pack.pdf")).isEmpty());
}

TEST_F(PrintRun, ASheetThatCannotBeWrittenKeepsTheCardsInMemoryOnly) {
  arm("Locked.csv", numbered_answers(30));
  print(2);  // a first, good run: file and sheet exist
  const QByteArray saved_registry = read_file(CARDS_FILE);
  // The sheet's name taken by a folder: it cannot be replaced.
  QFile::remove(sheet("Trivora_Locked.pdf"));
  QDir().mkpath(sheet("Trivora_Locked.pdf") + "/held");

  print(3);
  ASSERT_EQ(errors().size(), 1);
  EXPECT_TRUE(errors()[0].contains("Trivora_Locked.pdf")) << errors()[0].toStdString();
  // Cards 3 to 5 exist only in memory, while the file still holds what the first run saved.
  EXPECT_EQ(registry_numbers("Locked.csv"), range_texts(1, 5));
  EXPECT_EQ(read_file(CARDS_FILE), saved_registry);

  // A pack import reloads the registry: the unsaved numbers come back.
  app().load_data();
  EXPECT_EQ(registry_numbers("Locked.csv"), range_texts(1, 2));
}

TEST_F(PrintRun, ARegistryFileThatCannotBeWrittenStillLeavesTheSheet) {
  arm("Pack.csv", numbered_answers(30));
  // A folder at the registry file's path makes only that write fail. The sheet is still written
  // with both cards.
  QDir().mkpath(CARDS_FILE + "/held");
  print(2);
  ASSERT_EQ(errors().size(), 1);
  EXPECT_EQ(registry_numbers("Pack.csv"), range_texts(1, 2));
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(card_lines(sheet("Trivora_Pack.pdf")).size(), 2);
}

TEST_F(PrintRun, APrintedCardsFolderThatIsAFileGivesAnErrorAndChangesNothing) {
  // A plain file named PRINTED_CARDS stops the run with one error before any card is recorded, and
  // the file keeps its content.
  write_file(printed_folder(), "not a folder");
  arm("Pack.csv", numbered_answers(30));
  print(2);
  ASSERT_EQ(errors().size(), 1);
  EXPECT_TRUE(errors()[0].contains("PRINTED_CARDS")) << errors()[0].toStdString();
  EXPECT_TRUE(app().card_database.isEmpty());
  EXPECT_EQ(read_file(printed_folder()), QByteArray("not a folder"));
}

TEST_F(PrintRun, AnOversizedCountIsRefusedBeforeAnythingHappens) {
  arm("Pack.csv", numbered_answers(30));
  // Both MAX_CARDS_PER_RUN + 1 and the largest int are refused, each with an error naming the
  // limit, before any card or sheet exists.
  print(cards::MAX_CARDS_PER_RUN + 1);
  print(2147483647);
  ASSERT_EQ(errors().size(), 2);
  EXPECT_TRUE(errors()[0].contains(QString::number(cards::MAX_CARDS_PER_RUN)));
  EXPECT_TRUE(app().card_database.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(sheet("Trivora_Pack.pdf")));
}

TEST_F(PrintRun, HostilePackNamesAndAnswersPrintInsideThePrintedCardsFolder) {
  // The answers cover empty, blank, huge, control-character, emoji and 300-word texts. A pool of
  // exactly 25 puts all of them on every card.
  QStringList answers = numbered_answers(25);
  answers[0] = "";
  answers[1] = " \t ";
  answers[2] = QString(30000, u'X');
  answers[3] = QStringLiteral("ctrl\u0001\u0002chars");
  answers[4] = QStringLiteral("\U0001F600 \U0001F389");
  answers[5] = numbered_answers(300).join(' ');
  const QString names[] = {"../../escape.csv", R"(a/b\c:d|e.csv)", "CON", "....", "/"};
  for (const QString& name : names) {
    arm(name, answers);
    print(2);
  }
  EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
  QStringList printed = QDir(printed_folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  printed.sort();
  // Five names give four files. "../../escape.csv" and "...." both have an empty stem and share
  // Trivora_.pdf, while "/" becomes a single underscore.
  EXPECT_EQ(printed, (QStringList{"Trivora_.pdf", "Trivora_CON.pdf", "Trivora__.pdf", "Trivora_a_b_c_d_e.pdf"}));
  // No file landed directly on the Desktop, so no name led out of PRINTED_CARDS.
  EXPECT_EQ(QDir(harness->home.file("Desktop")).entryList(QDir::Files), QStringList{});
  for (const QString& name : names) EXPECT_EQ(registry_numbers(name), range_texts(1, 2));
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  // The card line shows the pack name as given, marks included; only the file name is cleaned.
  EXPECT_EQ(card_lines(sheet("Trivora_a_b_c_d_e.pdf")),
            (QStringList{R"(Card #1 | Pack: a/b\c:d|e.csv)", R"(Card #2 | Pack: a/b\c:d|e.csv)"}));
}

}  // namespace
}  // namespace trivora::testing

namespace trivora::testing {
namespace {

TEST_F(PrintRun, TheWrittenSheetIsOpenedUnderTheWaitCursor) {
  arm("Pub.Quiz.csv", numbered_answers(30));
  std::optional<Qt::CursorShape> cursor_while_opening;
  // The replacement open_file records the path and the override cursor's shape at the moment of
  // opening, then reports success.
  app().open_file = [&](const QString& path) {
    harness->opened_files << path;
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) cursor_while_opening = cursor->shape();
    return true;
  };
  print(2);
  ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
  EXPECT_EQ(harness->opened_files, QStringList{sheet("Trivora_Pub.pdf")});
  EXPECT_EQ(cursor_while_opening, Qt::WaitCursor);
  // After the run the override cursor is gone, and a sheet that opened brings no info message.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(dialogs().of_kind("info").isEmpty());
}

TEST_F(PrintRun, WithoutAViewerTheHostIsToldWhereTheSheetIs) {
  // With no viewer registered, the open is still tried once. An info message then ends with the
  // sheet's path in native separators.
  harness->viewer_registered = false;
  arm("Pack.csv", numbered_answers(30));
  print(1);
  EXPECT_TRUE(errors().isEmpty());
  EXPECT_EQ(harness->opened_files.size(), 1);
  const auto infos = dialogs().of_kind("info");
  ASSERT_EQ(infos.size(), 1);
  EXPECT_EQ(infos[0].title, "Cards Printed");
  EXPECT_TRUE(infos[0].text.endsWith(QDir::toNativeSeparators(sheet("Trivora_Pack.pdf"))))
      << infos[0].text.toStdString();
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(page_count(sheet("Trivora_Pack.pdf")), 1);
}

TEST_F(PrintRun, NothingIsOpenedAfterAFailedRun) {
  const struct {
    const char* name;
    std::function<void()> spoil;
    int answers;
  } cases[] = {
      {"sheet name taken by a folder", [this] { QDir().mkpath(sheet("Trivora_Pack.pdf") + "/held"); }, 30},
      {"registry file unwritable", [] { QDir().mkpath(CARDS_FILE + "/held"); }, 30},
      {"fewer than 25 answers", [] {}, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh fixture, so the home folder, registry, dialog log and opened files
    // start empty.
    TearDown();
    SetUp();
    arm("Pack.csv", numbered_answers(c.answers));
    c.spoil();
    print(2);
    EXPECT_EQ(errors().size(), 1);
    EXPECT_TRUE(harness->opened_files.isEmpty());
    EXPECT_TRUE(dialogs().of_kind("info").isEmpty());
    // The wait cursor must be gone even when the run ended in an error.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

#ifdef Q_OS_WIN
// The real call hands the file to the shell, whatever the Qt platform: a
// file type without an application is the shell's failure, which comes
// back as an error with the system's words. (A sheet itself would open:
// a PDF has a viewer there, even under Wine.)
TEST(PlatformOpenFile, AFileTypeWithoutAnApplicationIsTheShellsError) {
  TempHome home;
  const QString path = home.file("sheet.trivora-no-viewer");
  write_file(path, "%PDF-1.4\n");
  try {
    platform_open_file(path);
    ADD_FAILURE() << "the shell opened a file type nothing is registered for";
  } catch (const std::runtime_error& error) {
    // The shell's own code, told in words (not a system error of that number).
    EXPECT_STREQ(error.what(), "There is no application associated with the given file name extension.");
  }
}
#else
// The real call on this system hands the file to the desktop; the test
// platform has no desktop, so it answers that no viewer took it.
TEST(PlatformOpenFile, TheTestPlatformHasNoViewer) {
  if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "opens a real viewer on a desktop";
  TempHome home;
  const QString path = home.file("sheet.pdf");
  write_file(path, "%PDF-1.4\n");
  EXPECT_FALSE(platform_open_file(path));
}
#endif

}  // namespace
}  // namespace trivora::testing
