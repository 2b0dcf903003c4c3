// Closing the console: at once without a show, after a question when the
// show is running, never behind an open dialog's back.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "show/show_journal.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

class QuitTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    harness->window->show();
    app().library.insert("Quiz.csv", {{"Q1", "Paris", "c1", "c2"}, {"Q2", "Rome", "", ""}});
    app().quiz_selector->addItem("Quiz.csv");
    emit app().quiz_selector->activated(0);
  }

  QList<DialogCall> quit_questions() const {
    QList<DialogCall> asked;
    for (const auto& call : harness->dialogs->of_kind("yes_no"))
      if (call.title == "Quit") asked.append(call);
    return asked;
  }
  bool journal_kept() const { return QFileInfo::exists(join_path(DATA_FOLDER, SHOW_JOURNAL_FILE)); }
};

TEST_F(QuitTest, WithoutAQuestionPlayedTheConsoleClosesAtOnce) {
  EXPECT_TRUE(harness->window->close());
  EXPECT_FALSE(harness->window->isVisible());
  EXPECT_TRUE(harness->dialogs->calls.isEmpty());
}

TEST_F(QuitTest, InTheMiddleOfAShowItAsksAndNoKeepsEverythingRunning) {
  app().next_question();
  app().set_game_state("CLUE1");
  const double countdown = app().current_countdown;
  ASSERT_TRUE(journal_kept());

  harness->dialogs->yes_no_answers = {false};
  EXPECT_FALSE(harness->window->close());
  ASSERT_EQ(quit_questions().size(), 1);
  EXPECT_EQ(quit_questions().first().text, "A show is running. Quit Trivora Bingo?");
  EXPECT_TRUE(harness->window->isVisible());
  EXPECT_EQ(app().game_state, "CLUE1");
  EXPECT_EQ(app().current_countdown, countdown);
  EXPECT_TRUE(journal_kept());
  app().heartbeat_step();
  EXPECT_LT(app().current_countdown, countdown);  // the clock runs on

  harness->dialogs->yes_no_answers = {true};
  EXPECT_TRUE(harness->window->close());
  EXPECT_EQ(quit_questions().size(), 2);
  EXPECT_FALSE(harness->window->isVisible());
}

// Played, then stopped: nothing is running any more.
TEST_F(QuitTest, AfterStopShowItClosesAtOnceAgain) {
  app().next_question();
  harness->dialogs->yes_no_answers = {true};
  app().stop_game();
  harness->dialogs->calls.clear();
  EXPECT_TRUE(harness->window->close());
  EXPECT_TRUE(quit_questions().isEmpty());
}

// The window the program is given is watched, whatever made the request:
// a close event sent to it as the window system would.
TEST_F(QuitTest, ACloseEventFromTheWindowSystemIsAskedAboutToo) {
  app().next_question();
  harness->dialogs->yes_no_answers = {false};
  QCloseEvent event;
  QApplication::sendEvent(harness->window.get(), &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_EQ(quit_questions().size(), 1);
  EXPECT_TRUE(harness->window->isVisible());
}

// A dialog waiting for an answer is answered first: the close request is
// refused without a second question, and the dialog stays.
TEST_F(QuitTest, ACloseRequestWhileADialogIsOpenIsRefused) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "show running" : "no show");
    if (running) app().next_question();
    app().dialogs = std::make_unique<QtHostDialogs>(harness->window.get());
    bool refused = false;
    bool dialog_stayed = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      refused = !harness->window->close();
      dialog_stayed = modal->isVisible() && QApplication::activeModalWidget() == modal;
      QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
    });
    app().dialogs->ask_yes_no("Purge", "Delete pack?");
    EXPECT_TRUE(refused);
    EXPECT_TRUE(dialog_stayed);
    EXPECT_TRUE(harness->window->isVisible());
  }
}

}  // namespace
}  // namespace trivora::testing
