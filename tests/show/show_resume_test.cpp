// The show journal in the running application: what is written when, what a
// fresh start after a crash offers, and what it restores.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "packs/safe_file.h"
#include "show/prompter_texts.h"
#include "show/show_fixture.h"
#include "show/show_journal.h"
#include "text/text_rules.h"
#include "ui/orvane_button.h"

namespace trivora::testing {
namespace {

const QString kPack = QStringLiteral("Quiz Night.xlsx");

QString journal_file() { return join_path(DATA_FOLDER, SHOW_JOURNAL_FILE); }

std::optional<ShowJournal> journal_on_disk() {
  const auto bytes = read_whole_file(journal_file(), MAX_JOURNAL_BYTES);
  return bytes ? journal_from_json(*bytes) : std::nullopt;
}

// Everything a card check and the host's view of the show rest on.
struct ShowSnapshot {
  QString pack;
  Pack questions;
  QList<int> play_queue;
  int current_q_index = -1;
  QStringList history;
  QSet<QString> played;
  QStringList log;
  QString mode;
  QStringList pattern_colours;
  QStringList verdicts;
  bool operator==(const ShowSnapshot&) const = default;
};

class ResumeTest : public ShowTest {
 protected:
  // A saved pack of 30 with six saved cards, armed.
  void prepare_evening() {
    pack = numbered_pack(30);
    cards = numbered_cards(pack, 6);
    app().card_database.insert(kPack, cards);
    app().save_cards();
    arm(kPack, pack);
    app().save_library();
  }
  void play(int questions) {
    for (int i = 0; i < questions; ++i) {
      app().next_question();
      steps(25);
    }
  }
  ShowSnapshot snapshot() {
    ShowSnapshot s{app().current_quiz_name, app().questions,      app().play_queue, app().current_q_index,
                   app().history_list,      app().played_answers, log_lines(),      app().current_game_mode.get()};
    for (const QString& word : app().mode_buttons.keys())
      s.pattern_colours << app().mode_buttons.value(word)->shown_background();
    s.verdicts = card_verdicts(app(), cards);
    return s;
  }
  // Where the show stands is written once the event that changed it is
  // done: lets the event loop run until it is.
  void journal_settles() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app().journal_soon_timer || !app().journal_soon_timer->isActive(); }));
  }
  // A fresh start after a crash, with the host's answer to the offer ready.
  void crash_and_start(bool answer_yes) {
    harness->relaunch();
    dialogs().yes_no_answers.push_back(answer_yes);
    app().after_console_shown();
  }
  void expect_clean_show() {
    EXPECT_TRUE(app().current_quiz_name.isEmpty());
    EXPECT_TRUE(app().questions.isEmpty());
    EXPECT_TRUE(app().play_queue.isEmpty());
    EXPECT_EQ(app().current_q_index, -1);
    EXPECT_TRUE(app().history_list.isEmpty());
    EXPECT_TRUE(app().played_answers.isEmpty());
    EXPECT_TRUE(log_lines().isEmpty());
    EXPECT_EQ(app().game_state, STATE_IDLE);
    EXPECT_EQ(app().current_game_mode.get(), MODE_SINGLE);
  }

  Pack pack;
  PackCards cards;
};

TEST_F(ResumeTest, TheJournalFollowsEveryChangeACardCheckDependsOn) {
  prepare_evening();
  auto journal = journal_on_disk();
  ASSERT_TRUE(journal) << "arming writes the journal";
  EXPECT_EQ(journal->play_queue, app().play_queue);
  EXPECT_FALSE(interrupted_mid_show(*journal));

  play(3);
  journal = journal_on_disk();
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->current_q_index, app().current_q_index);
  EXPECT_EQ(journal->history, app().history_list);
  EXPECT_EQ(journal->log, log_lines());
  EXPECT_EQ(journal->play_queue.size(), 27);

  // A clue the clock starts is written once its step is done, not within it.
  while (app().game_state == STATE_QUESTION) steps(1);
  EXPECT_EQ(app().game_state, STATE_CLUE1);
  EXPECT_EQ(journal_on_disk()->moment->state, STATE_QUESTION);
  journal_settles();
  EXPECT_EQ(journal_on_disk()->moment->state, STATE_CLUE1);

  // Each phase, the gap and the intermission are written as they start; the
  // clock's steps within a phase are not.
  for (const QString& state : {STATE_CLUE1, STATE_CLUE2, STATE_REVEAL, STATE_BETWEEN}) {
    app().set_game_state(state);
    journal_settles();
    ASSERT_TRUE(journal_on_disk()->moment);
    EXPECT_EQ(journal_on_disk()->moment->state, state);
    EXPECT_EQ(journal_on_disk()->moment->shown, state);
  }
  const QByteArray in_gap = read_file(journal_file());
  steps(20);
  journal_settles();
  EXPECT_EQ(read_file(journal_file()), in_gap);
  app().trigger_break();
  journal_settles();
  EXPECT_EQ(journal_on_disk()->moment->state, STATE_BREAK);
  EXPECT_EQ(journal_on_disk()->moment->shown, STATE_BETWEEN) << "the prompter keeps the gap's line";
  EXPECT_EQ(journal_on_disk()->moment->break_seconds, 599);
  // The intermission clock is written once a second, not at each step.
  const QByteArray in_break = read_file(journal_file());
  int steps_in_second = 0;
  for (; break_second(app().break_timer_remaining) == 599; ++steps_in_second) {
    EXPECT_FALSE(app().journal_soon_timer->isActive());
    app().break_step();
  }
  EXPECT_GE(steps_in_second, 9);
  EXPECT_EQ(read_file(journal_file()), in_break);
  journal_settles();
  EXPECT_EQ(journal_on_disk()->moment->break_seconds, 598);

  // A setting is written once the event that changed it is done.
  app().total_timer_input.set(12);
  app().auto_run_active.set(true);
  ASSERT_TRUE(QTest::qWaitFor([] { return journal_on_disk()->moment->settings.total_pace == 12; }));
  EXPECT_EQ(journal_on_disk()->moment->settings.question_time, 4);
  EXPECT_TRUE(journal_on_disk()->moment->settings.auto_run);

  app().set_mode(MODE_BLACKOUT);
  EXPECT_EQ(journal_on_disk()->game_mode, MODE_BLACKOUT);

  dialogs().yes_no_answers.push_back(true);
  app().stop_game();
  EXPECT_FALSE(QFileInfo::exists(journal_file())) << "STOP SHOW ends the journal";
  // The show may go on with the rest of the play order: so does the journal.
  app().next_question();
  journal = journal_on_disk();
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->history.size(), 1);
  EXPECT_EQ(questions_taken(*journal), 4);

  dialogs().yes_no_answers.push_back(true);
  app().master_reset();
  EXPECT_FALSE(QFileInfo::exists(journal_file())) << "MASTER RESET ends the journal";
  // The show runs on its own copy of a pack the library no longer holds:
  // nothing of it could be given back, so nothing is written.
  app().next_question();
  app().set_mode(MODE_DOUBLE);
  EXPECT_FALSE(QFileInfo::exists(journal_file()));
}

TEST_F(ResumeTest, YesRestoresTheShowSoEveryCardVerifiesAsBefore) {
  prepare_evening();
  play(12);
  app().set_mode(MODE_DOUBLE);
  app().set_game_state(STATE_CLUE2);
  steps(7);
  journal_settles();
  const ShowSnapshot before = snapshot();
  ASSERT_TRUE(before.verdicts.join(' ').contains(QStringLiteral("x")));

  crash_and_start(true);
  ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
  EXPECT_EQ(dialogs().of_kind("yes_no").first().title, QStringLiteral("Resume"));
  EXPECT_EQ(dialogs().of_kind("yes_no").first().text,
            QStringLiteral("Resume the interrupted show? Pack: Quiz Night.xlsx, question 12 of 30."));
  EXPECT_TRUE(dialogs().of_kind("warning").isEmpty());
  EXPECT_EQ(snapshot(), before);

  // Held: the interrupted phase with its countdown full, still until the
  // host's next step, which then runs as ever.
  const QuestionRecord question = before.questions.at(before.current_q_index);
  EXPECT_EQ(app().game_state, STATE_CLUE2);
  EXPECT_EQ(app().current_countdown, 8.0);
  EXPECT_EQ(app().max_countdown, 8.0);
  EXPECT_EQ(display(), QStringLiteral("00:08.0"));
  EXPECT_EQ(app().quiz_selector->currentText(), kPack);
  EXPECT_EQ(app().tree->topLevelItemCount(), 30);
  EXPECT_EQ(prompter(), phase_prompter_text(STATE_CLUE2, question));
  clear_audio();
  steps(100);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(app().current_countdown, 8.0);
  EXPECT_TRUE(audio().events.isEmpty()) << "no tick while held";
  app().set_game_state(STATE_REVEAL);
  EXPECT_EQ(app().game_state, STATE_REVEAL) << "the phase buttons work on the current question";
  EXPECT_TRUE(prompter().contains(upper_text(question.a)));
  steps(1);
  EXPECT_EQ(app().current_countdown, 5.9) << "the clock counts again";
  app().next_question();
  EXPECT_EQ(app().current_q_index, before.play_queue.first()) << "the same play order goes on";
  EXPECT_EQ(log_lines().first(), QStringLiteral("#13: ") + normalised_answer(pack.at(before.play_queue.first()).a));
}

// An open verification center comes back on its card: the TV shows the
// card again, the clock stays paused, and the winner's cue is not repeated.
TEST_F(ResumeTest, AnOpenVerificationReopensOnItsCardWithoutANewCue) {
  prepare_evening();
  play(30);  // every answer played: every card wins
  app().open_bingo_menu();
  app().ent_verify_menu->setText(QStringLiteral(" 4 "));
  app().verify_in_menu();
  ASSERT_EQ(audio().events.filter(QStringLiteral("play:win")).size(), 1);
  const QStringList overlay = app().verification_items;

  crash_and_start(true);
  ASSERT_TRUE(app().bingo_menu_window);
  EXPECT_EQ(app().ent_verify_menu->text(), QStringLiteral("4"));
  EXPECT_TRUE(app().verification_active);
  EXPECT_EQ(app().verification_cid, QStringLiteral("4"));
  EXPECT_EQ(app().verification_items, overlay);
  EXPECT_TRUE(app().is_paused);
  EXPECT_TRUE(audio().events.filter(QStringLiteral("play:win")).isEmpty());
  EXPECT_FALSE(app().sounds_muted.get()) << "the cues are the host's again";

  app().verify_in_menu();
  EXPECT_EQ(audio().events.filter(QStringLiteral("play:win")).size(), 1) << "checking it again sounds as ever";
  app().resume_game();
  EXPECT_FALSE(app().is_paused);
  EXPECT_FALSE(app().verification_active);
}

// A journal written before the phase and the settings were kept: the show
// comes back as it always did, resting in IDLE with its question current and
// the settings of the new start.
TEST_F(ResumeTest, AJournalOfTheFirstVersionResumesResting) {
  prepare_evening();
  play(6);
  app().set_game_state(STATE_CLUE1);
  app().total_timer_input.set(12);
  app().set_mode(MODE_BLACKOUT);
  journal_settles();
  const ShowSnapshot before = snapshot();
  auto old = journal_on_disk();
  ASSERT_TRUE(old && old->moment);
  old->moment.reset();
  write_file(journal_file(), journal_to_json(*old));
  ASSERT_TRUE(read_file(journal_file()).startsWith("{\"version\": 1, "));

  crash_and_start(true);
  ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
  EXPECT_TRUE(dialogs().of_kind("warning").isEmpty());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(app().game_state, STATE_IDLE);
  EXPECT_EQ(app().current_countdown, 0.0);
  EXPECT_FALSE(app().is_paused);
  EXPECT_EQ(prompter(), QStringLiteral("ACTIVE: Quiz Night.xlsx"));
  EXPECT_EQ(app().total_timer_input.read(), 40);
  steps(100);
  EXPECT_EQ(snapshot(), before);
  app().set_game_state(STATE_REVEAL);
  EXPECT_EQ(app().game_state, STATE_REVEAL);
  app().next_question();
  EXPECT_EQ(app().current_q_index, before.play_queue.first());
  // The resumed show journals in the current version from its first change.
  ASSERT_TRUE(journal_on_disk() && journal_on_disk()->moment);
  EXPECT_EQ(journal_on_disk()->moment->state, STATE_QUESTION);
}

TEST_F(ResumeTest, NoStartsCleanAndDiscardsTheJournal) {
  prepare_evening();
  play(4);
  crash_and_start(false);
  ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
  expect_clean_show();
  EXPECT_FALSE(QFileInfo::exists(journal_file()));

  crash_and_start(true);
  EXPECT_TRUE(dialogs().calls.isEmpty()) << "asked once only";
}

TEST_F(ResumeTest, WhatEndsTheJournalLeavesNothingToOffer) {
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"clean exit", [this] { app().end_show_journal(); }},
      {"STOP SHOW",
       [this] {
         dialogs().yes_no_answers.push_back(true);
         app().stop_game();
       }},
      {"MASTER RESET",
       [this] {
         dialogs().yes_no_answers.push_back(true);
         app().master_reset();
       }},
      {"armed anew, nothing played", [this] { select(kPack); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness.reset();
    harness = std::make_unique<AppHarness>();
    prepare_evening();
    play(3);
    c.act();
    crash_and_start(true);
    EXPECT_TRUE(dialogs().calls.isEmpty());
    expect_clean_show();
    EXPECT_FALSE(QFileInfo::exists(journal_file()));
  }
}

// Journals the program cannot give back: it starts normally, offers nothing,
// says so in one line, and keeps nothing of them.
TEST_F(ResumeTest, AJournalItCannotRestoreIsDiscardedWithOneLine) {
  const QString unreadable = journal_unreadable_notice();
  const QString mismatch = journal_mismatch_notice(kPack);
  const struct {
    const char* what;
    std::function<void()> spoil;
    QString notice;
  } cases[] = {
      {"hand-edited: an answer never played",
       [] {
         QByteArray text = read_file(journal_file());
         text.replace("\"history\": [\"", "\"history\": [\"ANSWER 99\", \"");
         write_file(journal_file(), text);
       },
       mismatch},
      {"hand-edited: the current question also waiting",
       [this] {
         const QByteArray current = QByteArray::number(app().current_q_index);
         write_file(journal_file(),
                    read_file(journal_file()).replace("\"play_order\": [", "\"play_order\": [" + current + ", "));
       },
       unreadable},
      {"truncated", [] { write_file(journal_file(), read_file(journal_file()).chopped(40)); }, unreadable},
      {"another version",
       [] { write_file(journal_file(), read_file(journal_file()).replace("\"version\": 2", "\"version\": 3")); },
       unreadable},
      {"a pace no entry holds",
       [] {
         const QByteArray text = read_file(journal_file());
         ASSERT_TRUE(text.contains("\"pace\": 40,"));
         write_file(journal_file(), QByteArray(text).replace("\"pace\": 40,", "\"pace\": 4294967336,"));
       },
       unreadable},
      {"pack deleted",
       [this] {
         app().library.remove(kPack);
         app().save_library();
       },
       mismatch},
      {"pack changed",
       [this] {
         Pack edited = pack;
         edited[5].c2 += QStringLiteral("!");
         app().library.insert(kPack, edited);
         app().save_library();
       },
       mismatch},
      {"100 MB",
       [] {
         QFile file(journal_file());
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.resize(qint64(100) << 20));
       },
       unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness.reset();
    harness = std::make_unique<AppHarness>();
    prepare_evening();
    play(5);
    ASSERT_TRUE(QFileInfo::exists(journal_file()));
    c.spoil();
    crash_and_start(true);
    EXPECT_TRUE(dialogs().of_kind("yes_no").isEmpty());
    ASSERT_EQ(dialogs().of_kind("warning").size(), 1);
    EXPECT_EQ(dialogs().of_kind("warning").first().text, c.notice);
    expect_clean_show();
    EXPECT_FALSE(QFileInfo::exists(journal_file()));

    // The next show journals afresh, and a crash in it resumes normally.
    const QString name = app().library.keys().isEmpty() ? QStringLiteral("Fresh.csv") : app().library.keys().first();
    if (app().library.isEmpty()) {
      app().library.insert(name, numbered_pack(10));
      app().save_library();
    }
    select(name);
    play(2);
    crash_and_start(true);
    EXPECT_EQ(app().current_quiz_name, name);
    EXPECT_EQ(app().history_list.size(), 2);
  }
}

}  // namespace
}  // namespace trivora::testing
