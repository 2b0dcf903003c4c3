// Texts that start with U+FEFF (which QString::fromUtf8 would drop as a
// byte-order mark) come back from every stored file exactly as imported.

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "packs/ascii_json.h"
#include "support/app_fixture.h"
#include "text/text_rules.h"
#include "workbook_builder.h"

namespace trivora::testing {
namespace {

// U+FEFF, placed at the start of names and fields.
const QString kMark(QChar(0xFEFF));

TEST(ExactFromUtf8, KeepsALeadingMarkAndDecodesTheRestAsUsual) {
  const struct {
    QByteArray utf8;
    QString text;
  } cases[] = {
      {"\xEF\xBB\xBFParis", kMark + "Paris"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", kMark + kMark},
      {"\xEF\xBB\xBF", kMark},
      {"Caf\xC3\xA9", QString::fromUtf8("Caf\xC3\xA9")},
      {"", ""},
      {"\xEF\xBB", QString::fromUtf8("\xEF\xBB")},
      {"\xEF\xBB\xBF\xFF", kMark + QChar(0xFFFD)},
  };
  // The mark is kept even when it is the whole text or repeated. A truncated mark decodes as
  // QString::fromUtf8 would, and a bad byte after the mark becomes U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(exact_from_utf8(c.utf8), c.text) << c.utf8.toHex().toStdString();
}

// where labels each failure, and the name's extension decides between a CSV and a workbook file.
struct MarkedCase {
  const char* where;
  QString name;
  QuestionRecord record;
};

// Each case puts the mark in one place only. "a mark alone" makes every field just the mark.
QList<MarkedCase> marked_cases() {
  return {
      {"pack name", kMark + "Quiz Night.csv", {"Capital of France?", "Paris", "", ""}},
      {"question", "Quiz.csv", {kMark + "Capital of France?", "Paris", "", ""}},
      {"answer", "Quiz.csv", {"Capital of France?", kMark + "Paris", "", ""}},
      {"first clue", "Quiz.csv", {"Capital of France?", "Paris", kMark + "European city", ""}},
      {"second clue", "Quiz.csv", {"Capital of France?", "Paris", "", kMark + "Eiffel Tower"}},
      {"two marks", "Quiz.csv", {"Capital of France?", kMark + kMark + "Paris", "", ""}},
      {"a mark alone", "Quiz.csv", {kMark, kMark, kMark, kMark}},
      {"workbook name", kMark + "Quiz Night.xlsx", {"Capital of France?", "Paris", "", ""}},
      {"workbook answer", "Quiz.xlsx", {kMark + "Capital of France?", kMark + "Paris", kMark + "a", kMark}},
  };
}

// The pack file: the heading, then the record, as CSV or as a workbook.
QString write_pack_file(const AppHarness& h, const MarkedCase& c) {
  const QString path = h.home.file("sheets/" + c.name);
  // The heading comes first, so no record ever starts at the file's first byte, where a mark could
  // be taken as a byte-order mark.
  const QStringList heading = {"Question", "Answer", "Hint 1", "Hint 2"};
  const QStringList row = {c.record.q, c.record.a, c.record.c1, c.record.c2};
  if (c.name.endsWith(".xlsx")) {
    write_file(path, "");
    EXPECT_TRUE(write_workbook(path, inline_string_rows({heading, row})));
  } else {
    // CSV lines end with CRLF, and the text is UTF-8 with no byte-order mark of its own.
    write_file(path, (heading.join(',') + "\r\n" + row.join(',') + "\r\n").toUtf8());
  }
  return path;
}

void import_play_and_verify(const MarkedCase& c) {
  AppHarness h;
  TrivoraApp& app = *h.app;
  // The queued answer is the path the import's file dialog returns.
  h.dialogs->file_answers.push_back(write_pack_file(h, c));
  app.load_game_file();  // saves the library and reads it back
  EXPECT_TRUE(h.dialogs->of_kind("error").isEmpty()) << c.where;
  // Only the imported pack is present, its name keeping any mark.
  ASSERT_EQ(app.library.keys(), QList<QString>{c.name}) << c.where;
  EXPECT_EQ(app.library.value(c.name), Pack{c.record}) << c.where;

  // Armed from what the file gave back.
  EXPECT_EQ(app.current_quiz_name, c.name) << c.where;
  EXPECT_EQ(app.quiz_selector->currentText(), c.name) << c.where;
  EXPECT_EQ(app.questions, Pack{c.record}) << c.where;

  // A card whose every square is the answer, through the cards file.
  app.card_database[c.name].insert("1", QStringList(25, c.record.a));
  const CardRegistry printed = app.card_database;
  // Saving, clearing and reloading prove the cards come back from the file, not from memory.
  app.save_cards();
  app.card_database.clear();
  app.load_data();
  EXPECT_EQ(app.card_database, printed) << c.where;
  EXPECT_EQ(app.library.value(c.name), Pack{c.record}) << c.where;

  app.next_question();
  // The history holds the answer as normalised_answer gives it.
  EXPECT_EQ(app.history_list, QStringList{normalised_answer(c.record.a)}) << c.where;
  app.current_game_mode.set("BLACKOUT BINGO");
  app.open_bingo_menu();
  // Card 1 is verified in blackout mode. Every square matches the one drawn answer, so the win
  // sound must play exactly once.
  app.ent_verify_menu->setText("1");
  app.verify_in_menu();
  EXPECT_EQ(app.verification_items, QStringList(25, c.record.a)) << c.where;
  EXPECT_EQ(h.audio->events.count("play:win.wav"), 1) << c.where;
}

TEST(ExactReadBack, MarkedTextsSurviveImportSaveReloadPlayAndVerify) {
  // Each case runs in its own harness, so no file carries over between cases.
  for (const MarkedCase& c : marked_cases()) import_play_and_verify(c);
}

}  // namespace
}  // namespace trivora::testing
