#include <gtest/gtest.h>

#include "show/show_journal.h"
#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {
namespace {

Pack small_pack() {
  return {{"Capital of France?", "Paris", "Light", "Seine"},
          {"Largest planet?", "Jupiter", "Gas", "Fifth"},
          {"Frozen water?", " ice ", "Cold", "Floats"},
          {"\u00DFtra\u00DFe?", "Stra\u00DFe", "", ""}};
}

// Questions 2 and 0 taken, 0 current; 3 and 1 wait.
ShowJournal mid_show() {
  ShowJournal journal;
  journal.pack = QStringLiteral("Quiz Night.xlsx");
  journal.pack_size = 4;
  journal.pack_digest = pack_digest(small_pack());
  journal.play_queue = {3, 1};
  journal.current_q_index = 0;
  journal.history = {QStringLiteral("ICE"), QStringLiteral("PARIS")};
  journal.log = {QStringLiteral("#2: PARIS"), QStringLiteral("#1: ICE"), QStringLiteral("#1: OLD PACK")};
  journal.game_mode = MODE_DOUBLE;
  return journal;
}

PackLibrary library_with(const QString& name, const Pack& pack) {
  PackLibrary library;
  library.insert(QStringLiteral("Other.csv"), Pack{{"q", "a", "", ""}});
  library.insert(name, pack);
  return library;
}

TEST(ShowJournal, RoundTripsEveryMember) {
  ShowJournal journal = mid_show();
  journal.pack = QStringLiteral("\uFEFFQuiz \"Night\"\n\u00E9\U0001F3AF.csv");
  journal.history.append(QStringLiteral("\uFEFFLEADING MARK"));
  const QByteArray text = journal_to_json(journal);
  for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
  const auto back = journal_from_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, journal);
}

TEST(ShowJournal, ArmedWithNothingPlayedIsNotMidShow) {
  ShowJournal journal = mid_show();
  journal.play_queue = {0, 1, 2, 3};
  journal.current_q_index = -1;
  journal.history.clear();
  const auto back = journal_from_json(journal_to_json(journal));
  ASSERT_TRUE(back);
  EXPECT_FALSE(interrupted_mid_show(*back));
  EXPECT_TRUE(interrupted_mid_show(mid_show()));
}

TEST(ShowJournal, TheQuestionNamesPackAndPosition) {
  EXPECT_EQ(resume_question_text(mid_show()),
            QStringLiteral("Resume the interrupted show? Pack: Quiz Night.xlsx, question 2 of 4."));
}

TEST(ShowJournal, DigestSeesEveryCharacterAndTheOrder) {
  const QByteArray base = pack_digest(small_pack());
  EXPECT_EQ(base.size(), 64);
  Pack edited = small_pack();
  edited[3].c2 = QStringLiteral(" ");
  Pack swapped = small_pack();
  swapped.swapItemsAt(0, 1);
  Pack moved_text = small_pack();  // "ab"+"" against "a"+"b"
  moved_text[0].c1 = QStringLiteral("Ligh");
  moved_text[0].c2 = QStringLiteral("tSeine");
  Pack shorter = small_pack();
  shorter.removeLast();
  for (const Pack& other : {edited, swapped, moved_text, shorter}) EXPECT_NE(pack_digest(other), base);
  EXPECT_EQ(pack_digest(small_pack()), base);
}

// Texts a hand, another version or a broken disk could leave. Each is
// refused whole.
TEST(ShowJournal, RefusesAnythingButAShowThisVersionWrote) {
  const QByteArray good = journal_to_json(mid_show());
  const auto replaced = [&good](const char* from, const char* to) {
    QByteArray text = good;
    EXPECT_TRUE(text.contains(from)) << from;
    return text.replace(from, to);
  };
  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "journal"},
      {"truncated", good.left(good.size() / 2)},
      {"truncated by one", good.chopped(1)},
      {"trailing text", good + " {}"},
      {"a list at the top", "[" + good + "]"},
      {"another version", replaced("\"version\": 1", "\"version\": 2")},
      {"version as text", replaced("\"version\": 1", "\"version\": \"1\"")},
      {"no version", replaced("\"version\": 1, ", "")},
      {"unknown member", replaced("\"version\": 1", "\"version\": 1, \"extra\": 0")},
      {"member twice", replaced("\"current\": 0", "\"current\": 0, \"current\": 0")},
      {"empty pack name", replaced("\"Quiz Night.xlsx\"", "\"\"")},
      {"pack name a number", replaced("\"Quiz Night.xlsx\"", "7")},
      {"negative size", replaced("\"questions\": 4", "\"questions\": -4")},
      {"huge size", replaced("\"questions\": 4", "\"questions\": 2000000000")},
      {"fractional size", replaced("\"questions\": 4", "\"questions\": 4.0")},
      {"short digest", replaced("\"digest\": \"", "\"digest\": \"0")},
      {"index past the pack", replaced("[3, 1]", "[4, 1]")},
      {"negative index", replaced("[3, 1]", "[-1, 1]")},
      {"index twice", replaced("[3, 1]", "[3, 3]")},
      {"index beyond int", replaced("[3, 1]", "[3, 4294967297]")},
      {"nested list", replaced("[3, 1]", "[3, [1]]")},
      {"current still waiting", replaced("\"current\": 0", "\"current\": 1")},
      {"current past the pack", replaced("\"current\": 0", "\"current\": 9")},
      {"current without played answers", replaced("[\"ICE\", \"PARIS\"]", "[]")},
      {"played answers without current", replaced("\"current\": 0", "\"current\": -1")},
      {"answer twice", replaced("[\"ICE\", \"PARIS\"]", "[\"ICE\", \"ICE\"]")},
      {"answer a number", replaced("[\"ICE\", \"PARIS\"]", "[\"ICE\", 5]")},
      {"log a text", replaced("\"log\": [", "\"log\": \"x\", \"l\": [")},
      {"unknown pattern", replaced("\"DOUBLE BINGO\"", "\"TRIPLE BINGO\"")},
      {"pattern null", replaced("\"DOUBLE BINGO\"", "null")},
      {"lone surrogate", replaced("\"PARIS\"", "\"\\ud800\"")},
      {"bytes that are not UTF-8", replaced("\"PARIS\"", "\"\xC3\x28\"")},
  };
  for (const auto& c : cases) EXPECT_FALSE(journal_from_json(c.text)) << c.what;
  EXPECT_TRUE(journal_from_json(good));
}

TEST(ShowJournal, RefusesOversizedTextUnparsed) {
  QByteArray text = journal_to_json(mid_show());
  text.append(QByteArray(MAX_JOURNAL_BYTES, ' '));
  EXPECT_FALSE(journal_from_json(text));
}

TEST(ShowJournal, DeepNestingStopsAtOnce) {
  const QByteArray deep = QByteArray(4 << 20, '[') + QByteArray(4 << 20, ']');
  EXPECT_FALSE(journal_from_json(deep));
}

TEST(ShowJournal, FitsOnlyTheSamePackWithPlayedAnswersFromTakenQuestions) {
  const QString name = QStringLiteral("Quiz Night.xlsx");
  EXPECT_TRUE(fits_library(mid_show(), library_with(name, small_pack())));

  Pack edited = small_pack();
  edited[1].q = QStringLiteral("Largest planet? ");
  Pack grown = small_pack();
  grown.append({"New?", "New", "", ""});
  ShowJournal foreign_answer = mid_show();
  foreign_answer.history = {QStringLiteral("ICE"), QStringLiteral("JUPITER")};  // question 1 still waits
  ShowJournal current_unplayed = mid_show();
  current_unplayed.history = {QStringLiteral("ICE")};

  const struct {
    const char* what;
    ShowJournal journal;
    PackLibrary library;
  } cases[] = {
      {"pack deleted", mid_show(), library_with(QStringLiteral("Quiz Night.csv"), small_pack())},
      {"library empty", mid_show(), PackLibrary()},
      {"pack edited", mid_show(), library_with(name, edited)},
      {"pack grown", mid_show(), library_with(name, grown)},
      {"answer of a waiting question", foreign_answer, library_with(name, small_pack())},
      {"current answer not played", current_unplayed, library_with(name, small_pack())},
  };
  for (const auto& c : cases) EXPECT_FALSE(fits_library(c.journal, c.library)) << c.what;
}

TEST(ShowJournal, NoticesAreOneLine) {
  for (const QString& notice :
       {journal_mismatch_notice(QStringLiteral("Quiz Night.xlsx")), journal_unreadable_notice()})
    EXPECT_FALSE(notice.contains(QLatin1Char('\n'))) << notice.toStdString();
  EXPECT_TRUE(journal_mismatch_notice(QStringLiteral("Quiz Night.xlsx")).contains(QStringLiteral("Quiz Night.xlsx")));
}

}  // namespace
}  // namespace trivora
