/*
 * Pins down how a show journal is written and read. journal_to_json writes a journal and
 * journal_from_json either reads it back whole or refuses it. fits_library, interrupted_mid_show
 * and the notice texts then decide whether a read journal can resume. Most tests build mid_show,
 * write it, change one piece of the bytes with a replace helper, and expect a refusal, so each
 * case differs from a text the writer really produced in exactly one way. The written version
 * follows the content: 1 without a moment, 2 with one, and 3 only while claims wait.
 */
#include <gtest/gtest.h>

#include <limits>

#include "show/show_journal.h"
#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {
namespace {

// The third answer carries spaces and the fourth question has empty clues and non-ASCII letters,
// so the digest and the answer checks see more than plain ASCII; history holds "ICE" for " ice ".
Pack small_pack() {
  return {{"Capital of France?", "Paris", "Light", "Seine"},
          {"Largest planet?", "Jupiter", "Gas", "Fifth"},
          {"Frozen water?", " ice ", "Cold", "Floats"},
          {"\u00DFtra\u00DFe?", "Stra\u00DFe", "", ""}};
}

// Questions 2 and 0 taken, 0 current; 3 and 1 wait.
ShowJournal mid_show() {
  // The queue and the taken questions cover 0 to 3 once each, and history holds the normalised
  // answers of the taken questions 2 and 0, which the fit check requires.
  ShowJournal journal;
  journal.pack = QStringLiteral("Quiz Night.xlsx");
  journal.pack_size = 4;
  // The digest is of the very pack that library_with later stores, so fits_library accepts this
  // journal unchanged.
  journal.pack_digest = pack_digest(small_pack());
  journal.play_queue = {3, 1};
  journal.current_q_index = 0;
  journal.history = {QStringLiteral("ICE"), QStringLiteral("PARIS")};
  // The "OLD PACK" line matches no answer, yet the fit test still accepts this journal, so log
  // lines are kept as free text.
  journal.log = {QStringLiteral("#2: PARIS"), QStringLiteral("#1: ICE"), QStringLiteral("#1: OLD PACK")};
  journal.game_mode = MODE_DOUBLE;
  ShowMoment moment;
  moment.state = STATE_CLUE1;
  moment.shown = STATE_CLUE1;
  moment.phase_length = 3;
  // Each setting has a distinct value because the refusal tests find members by their text, such
  // as "pace": 12 or "delay": 5; equal values would make those lookups ambiguous.
  moment.settings.total_pace = 12;
  moment.settings.gap_delay = 5;
  moment.settings.question_time = 4;
  moment.settings.clue1_time = 3;
  moment.settings.clue2_time = 2;
  moment.settings.reveal_time = 1;
  // The "no switches" case expects all three switches written as true, in the order auto_advance,
  // auto_run, muted.
  moment.settings.auto_run = true;
  moment.settings.muted = true;
  journal.moment = moment;
  return journal;
}

// The same show as a journal of the first version wrote it.
ShowJournal first_version() {
  ShowJournal journal = mid_show();
  // With the moment empty, the writer emits version 1 and no state members.
  journal.moment.reset();
  return journal;
}

// A second pack sits beside the named one, so a fit has to come from the name and the digest, not
// from being the only entry.
PackLibrary library_with(const QString& name, const Pack& pack) {
  PackLibrary library;
  library.insert(QStringLiteral("Other.csv"), Pack{{"q", "a", "", ""}});
  library.insert(name, pack);
  return library;
}

TEST(ShowJournal, RoundTripsEveryMember) {
  ShowJournal journal = mid_show();
  // The pack name combines a byte-order mark, quotes, a newline, an accented letter and a
  // character outside the basic plane.
  journal.pack = QStringLiteral("\uFEFFQuiz \"Night\"\n\u00E9\U0001F3AF.csv");
  journal.history.append(QStringLiteral("\uFEFFLEADING MARK"));
  const QByteArray text = journal_to_json(journal);
  // The writer escapes every control and non-ASCII character, so each byte is printable ASCII, and
  // the equality check below shows the reader restores them exactly.
  for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
  const auto back = journal_from_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, journal);
}

// Claims from phones make a third version, written only while one waits;
// the other versions stay byte for byte as they were.
TEST(ShowJournal, ClaimsWaitingRoundTripAndAreCheckedOneByOne) {
  ShowJournal journal = mid_show();
  const QByteArray without = journal_to_json(journal);
  EXPECT_TRUE(without.startsWith("{\"version\": 2,"));
  // Each claim key is 64 characters long; one refusal case swaps a key for a shorter word.
  const QByteArray key(64, 'a');
  // A claim holds a card number, a digital flag, a UTC time to the millisecond and a key.
  journal.claims =
      QList<CardClaim>{{"12", false, QDateTime(QDate(2026, 12, 15), QTime(21, 3, 4, 5), Qt::UTC), key},
                       {"101", true, QDateTime(QDate(2026, 12, 15), QTime(21, 3, 9), Qt::UTC), QByteArray(64, 'f')}};
  const QByteArray good = journal_to_json(journal);
  EXPECT_TRUE(good.startsWith("{\"version\": 3,"));
  EXPECT_EQ(journal_from_json(good), journal);

  // The helper fails the test when the text to replace is missing, so a case cannot pass just
  // because its edit did nothing.
  const auto replaced = [&good](const char* from, const char* to) {
    QByteArray text = good;
    EXPECT_TRUE(text.contains(from)) << from;
    return text.replace(from, to);
  };
  // The reader must refuse each of these: claims in a version 2 text, the same card claimed twice,
  // a card number with a leading zero, a flag written as another word, a time in any form other
  // than the one written, a claim missing a member, a malformed key, and a list in place of a
  // claim.
  for (const QByteArray& text : {
           replaced("\"version\": 3", "\"version\": 2"),             // claims in a second version
           replaced("\"101\", \"digital\"", "\"12\", \"digital\""),  // one card claimed twice
           replaced("\"101\", \"digital\"", "\"0101\", \"digital\""),
           replaced("\"digital\"", "\"paper\""),
           replaced("2026-12-15T21:03:04.005Z", "yesterday"),
           replaced("2026-12-15T21:03:04.005Z", "2026-12-15T21:03:04Z"),  // not as written
           replaced(", \"2026-12-15T21:03:09.000Z\"", ""),                // a claim cut short
           replaced(QByteArray(64, 'a').constData(), "secret-token"),
           replaced("\"claims\": [", "\"claims\": [[\"x\"], "),
       })
    EXPECT_FALSE(journal_from_json(text)) << text.constData();
  QByteArray empty = good;
  // The claims member is written last, so cutting the text there and closing it with an empty list
  // yields a version 3 text that has no claim.
  const qsizetype at = empty.indexOf("\"claims\": [");
  EXPECT_FALSE(journal_from_json(empty.left(at) + "\"claims\": []}")) << "a third version without a claim";
}

// Every state the show can stand in, with what the prompter shows, the
// intermission clock, an open verification and settings at their limits.
TEST(ShowJournal, RoundTripsEveryMoment) {
  // phase_length is 16 only when a phase is shown, because a length without a shown phase is
  // refused.
  const auto moment = [](QString state, QString shown, int break_seconds, bool verifying, QString card) {
    ShowMoment m;
    m.state = std::move(state);
    m.shown = std::move(shown);
    m.phase_length = m.shown.isEmpty() ? 0 : 16;
    m.break_seconds = break_seconds;
    m.verifying = verifying;
    m.card = std::move(card);
    return m;
  };
  ShowMoment extremes = moment(STATE_REVEAL, STATE_REVEAL, 0, false, {});
  // The settings sit at the int limits, at zero and below, with two members absent; an absent
  // value must come back absent, not as zero.
  extremes.settings = {std::numeric_limits<int>::max(),
                       std::numeric_limits<int>::min(),
                       std::nullopt,
                       0,
                       -2,
                       std::nullopt,
                       false,
                       true,
                       true};
  // In a break, shown may name the phase that was interrupted, or nothing. Only a break carries a
  // non-zero clock, up to its 600 s top. A card needs verifying to be set, though verifying may be
  // set without a card.
  const ShowMoment moments[] = {
      moment(STATE_QUESTION, STATE_QUESTION, 0, false, {}),
      moment(STATE_CLUE1, STATE_CLUE1, 0, true, {}),
      moment(STATE_CLUE2, STATE_CLUE2, 0, true, QStringLiteral("7")),
      moment(STATE_BETWEEN, STATE_BETWEEN, 0, false, {}),
      moment(STATE_BREAK, STATE_CLUE2, 0, false, {}),
      moment(STATE_BREAK, STATE_BETWEEN, 600, true, QStringLiteral("12")),
      moment(STATE_BREAK, {}, 431, false, {}),
      moment(STATE_IDLE, {}, 0, false, {}),
      extremes,
  };
  for (const ShowMoment& m : moments) {
    SCOPED_TRACE(m.state.toStdString() + " " + m.shown.toStdString());
    ShowJournal journal = mid_show();
    journal.moment = m;
    const QByteArray text = journal_to_json(journal);
    // Every moment, the extremes included, is written as version 2 because no claims wait.
    EXPECT_TRUE(text.startsWith("{\"version\": 2, ")) << text.constData();
    const auto back = journal_from_json(text);
    ASSERT_TRUE(back) << text.constData();
    EXPECT_EQ(*back, journal);
  }
}

// A journal written before the moment was kept still reads, as what it is.
TEST(ShowJournal, ReadsAJournalOfTheFirstVersion) {
  const QByteArray text = journal_to_json(first_version());
  EXPECT_TRUE(text.startsWith("{\"version\": 1, ")) << text.constData();
  EXPECT_FALSE(text.contains("state"));
  const auto back = journal_from_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, first_version());
  // A first-version journal reads with no moment and still counts as mid-show and as fitting its
  // pack, from the queue and history alone.
  EXPECT_FALSE(back->moment);
  EXPECT_TRUE(interrupted_mid_show(*back));
  EXPECT_TRUE(fits_library(*back, library_with(QStringLiteral("Quiz Night.xlsx"), small_pack())));
}

TEST(ShowJournal, ArmedWithNothingPlayedIsNotMidShow) {
  ShowJournal journal = mid_show();
  journal.play_queue = {0, 1, 2, 3};
  journal.current_q_index = -1;
  journal.history.clear();
  // The phase name stays while shown is cleared; this passes only because phase_length is 0, since
  // a length with no shown phase is refused.
  journal.moment->shown.clear();  // armed in the middle of a phase: its name stays, its texts went
  journal.moment->phase_length = 0;
  const auto back = journal_from_json(journal_to_json(journal));
  ASSERT_TRUE(back);
  EXPECT_FALSE(interrupted_mid_show(*back));
  // mid_show, with two questions taken and one current, is the contrast: it counts as interrupted.
  EXPECT_TRUE(interrupted_mid_show(mid_show()));
}

TEST(ShowJournal, TheQuestionNamesPackAndPosition) {
  // Two of the four questions are taken, the current one being the second, so the text reads
  // question 2 of 4.
  EXPECT_EQ(resume_question_text(mid_show()),
            QStringLiteral("Resume the interrupted show? Pack: Quiz Night.xlsx, question 2 of 4."));
}

TEST(ShowJournal, DigestSeesEveryCharacterAndTheOrder) {
  const QByteArray base = pack_digest(small_pack());
  // A digest is always 64 characters long.
  EXPECT_EQ(base.size(), 64);
  Pack edited = small_pack();
  edited[3].c2 = QStringLiteral(" ");
  Pack swapped = small_pack();
  swapped.swapItemsAt(0, 1);
  // Moving "t" from the first clue to the second keeps the joined characters the same, so a
  // different digest shows the fields are kept apart and not simply joined.
  Pack moved_text = small_pack();  // "ab"+"" against "a"+"b"
  moved_text[0].c1 = QStringLiteral("Ligh");
  moved_text[0].c2 = QStringLiteral("tSeine");
  Pack shorter = small_pack();
  shorter.removeLast();
  for (const Pack& other : {edited, swapped, moved_text, shorter}) EXPECT_NE(pack_digest(other), base);
  // The same pack digested twice gives the same value, so a resumed show can match it.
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
  // Each entry breaks one rule the reader keeps: the exact version, known members each given once,
  // JSON types with whole numbers written without a fraction, indexes inside the pack and unique,
  // a current question that is taken and matched by history, known patterns and states,
  // well-formed Unicode, and a moment whose shown phase, length, clock and card agree.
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
      {"another version", replaced("\"version\": 2", "\"version\": 3")},
      {"the first version with the moment", replaced("\"version\": 2", "\"version\": 1")},
      {"version as text", replaced("\"version\": 2", "\"version\": \"2\"")},
      {"no version", replaced("\"version\": 2, ", "")},
      {"unknown member", replaced("\"version\": 2", "\"version\": 2, \"extra\": 0")},
      {"no state", replaced("\"state\": \"CLUE1\", ", "")},
      {"no switches", replaced(", \"auto_advance\": true, \"auto_run\": true, \"muted\": true", "")},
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
      {"unknown state", replaced("\"state\": \"CLUE1\"", "\"state\": \"CLUE3\"")},
      {"state in lower case", replaced("\"state\": \"CLUE1\"", "\"state\": \"clue1\"")},
      {"prompter on another phase", replaced("\"shown\": \"CLUE1\"", "\"shown\": \"CLUE2\"")},
      {"prompter on the intermission", replaced("\"shown\": \"CLUE1\"", "\"shown\": \"BREAK\"")},
      {"phase without its prompter", replaced("\"shown\": \"CLUE1\"", "\"shown\": \"\"")},
      {"phase length without a phase",
       replaced("\"shown\": \"CLUE1\", \"phase_length\": 3", "\"shown\": \"\", \"phase_length\": 3")},
      {"phase length as text", replaced("\"phase_length\": 3", "\"phase_length\": \"3\"")},
      {"intermission clock outside a break", replaced("\"break_left\": 0", "\"break_left\": 12")},
      {"card with the center closed", replaced("\"card\": \"\"", "\"card\": \"7\"")},
      {"card a number", replaced("\"verifying\": false, \"card\": \"\"", "\"verifying\": true, \"card\": 7")},
      {"verifying as a number", replaced("\"verifying\": false", "\"verifying\": 0")},
      {"switch as text", replaced("\"muted\": true", "\"muted\": \"true\"")},
      {"switch null", replaced("\"auto_run\": true", "\"auto_run\": null")},
      {"pace as text", replaced("\"pace\": 12", "\"pace\": \"12\"")},
      {"pace a fraction", replaced("\"pace\": 12", "\"pace\": 12.5")},
      {"pace a list", replaced("\"pace\": 12", "\"pace\": [12]")},
  };
  // The unedited text must read, which shows each refusal comes from its edit alone.
  for (const auto& c : cases) EXPECT_FALSE(journal_from_json(c.text)) << c.what;
  EXPECT_TRUE(journal_from_json(good));
}

// Settings outside what the console's entries and the intermission clock can
// hold: a timing entry holds a 32-bit whole number, the clock 0 to 600 s.
TEST(ShowJournal, RefusesSettingsOutsideTheEntriesRanges) {
  // 600 is the top of the clock's range, so the 601 case lies just past it.
  ShowJournal in_break = mid_show();
  in_break.moment->state = STATE_BREAK;
  in_break.moment->break_seconds = 600;
  const QByteArray good = journal_to_json(mid_show());
  const QByteArray good_break = journal_to_json(in_break);
  ASSERT_TRUE(journal_from_json(good));
  ASSERT_TRUE(journal_from_json(good_break));
  const struct {
    const char* what;
    QByteArray base;
    const char* from;
    const char* to;
  } cases[] = {
      {"pace above the largest", good, "\"pace\": 12", "\"pace\": 2147483648"},
      {"pace far above", good, "\"pace\": 12", "\"pace\": 18446744073709551616"},
      {"delay below the smallest", good, "\"delay\": 5", "\"delay\": -2147483649"},
      {"question time above", good, "\"question_time\": 4", "\"question_time\": 9999999999"},
      {"reveal time below", good, "\"reveal_time\": 1", "\"reveal_time\": -9999999999"},
      {"phase length above", good, "\"phase_length\": 3", "\"phase_length\": 2147483648"},
      {"intermission clock above 600 s", good_break, "\"break_left\": 600", "\"break_left\": 601"},
      {"intermission clock below zero", good_break, "\"break_left\": 600", "\"break_left\": -1"},
  };
  for (const auto& c : cases) {
    QByteArray text = c.base;
    ASSERT_TRUE(text.contains(c.from)) << c.from;
    EXPECT_FALSE(journal_from_json(text.replace(c.from, c.to))) << c.what;
  }
}

TEST(ShowJournal, TheIntermissionClockIsKeptToTheSecond) {
  // The clock keeps whole seconds by dropping the fraction, so 599.9 gives 599 and 431.05 gives
  // 431, and a value just below zero gives 0, not -1.
  EXPECT_EQ(break_second(600.0), 600);
  EXPECT_EQ(break_second(599.9), 599);
  EXPECT_EQ(break_second(431.05), 431);
  EXPECT_EQ(break_second(0.05), 0);
  EXPECT_EQ(break_second(-1e-12), 0) << "the clock's last value lies a hair below zero";
}

TEST(ShowJournal, RefusesOversizedTextUnparsed) {
  QByteArray text = journal_to_json(mid_show());
  // Trailing spaces are valid JSON, so this refusal can only come from the size limit.
  text.append(QByteArray(MAX_JOURNAL_BYTES, ' '));
  EXPECT_FALSE(journal_from_json(text));
}

TEST(ShowJournal, DeepNestingStopsAtOnce) {
  // 4 << 20 is 4,194,304 opening brackets; a reader that descends once per level would run out of
  // stack before refusing.
  const QByteArray deep = QByteArray(4 << 20, '[') + QByteArray(4 << 20, ']');
  EXPECT_FALSE(journal_from_json(deep));
}

TEST(ShowJournal, FitsOnlyTheSamePackWithPlayedAnswersFromTakenQuestions) {
  const QString name = QStringLiteral("Quiz Night.xlsx");
  // A fit needs the same name, the same digest, and history answers that come only from taken
  // questions, the current one's among them.
  EXPECT_TRUE(fits_library(mid_show(), library_with(name, small_pack())));

  Pack edited = small_pack();
  // A single trailing space in one question changes the digest, so the edited pack no longer fits.
  edited[1].q = QStringLiteral("Largest planet? ");
  Pack grown = small_pack();
  grown.append({"New?", "New", "", ""});
  ShowJournal foreign_answer = mid_show();
  // JUPITER belongs to question 1, which is still in the queue.
  foreign_answer.history = {QStringLiteral("ICE"), QStringLiteral("JUPITER")};  // question 1 still waits
  ShowJournal current_unplayed = mid_show();
  // The current question 0 is missing its answer PARIS.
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
  // Both notices must fit on one line, and the mismatch notice must name the pack.
  for (const QString& notice :
       {journal_mismatch_notice(QStringLiteral("Quiz Night.xlsx")), journal_unreadable_notice()})
    EXPECT_FALSE(notice.contains(QLatin1Char('\n'))) << notice.toStdString();
  EXPECT_TRUE(journal_mismatch_notice(QStringLiteral("Quiz Night.xlsx")).contains(QStringLiteral("Quiz Night.xlsx")));
}

}  // namespace
}  // namespace trivora
