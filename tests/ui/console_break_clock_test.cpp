// The break clock beside the console's countdown: the TV's intermission
// clock, shown only while the show is in an intermission.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include "show/show_fixture.h"

namespace trivora::testing {
namespace {

class ConsoleBreakClock : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    harness->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window.get()));
    arm("Pack.csv", numbered_pack(30));
  }
  QLabel* clock() { return harness->window->findChild<QLabel*>("break_clock"); }
  void press(Qt::Key key) {
    harness->window->activateWindow();
    app().focus_main_window();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness->window.get(), key);
  }
};

TEST_F(ConsoleBreakClock, TheIntermissionShowsTheBreakClockBesideTheCountdown) {
  ASSERT_TRUE(clock());
  EXPECT_FALSE(clock()->isVisible());
  app().next_question();
  steps(5);
  const QString countdown = display();

  press(Qt::Key_I);
  ASSERT_EQ(app().game_state, STATE_BREAK);
  EXPECT_TRUE(clock()->isVisible());
  EXPECT_EQ(clock()->text(), "INTERMISSION\n09:59");
  EXPECT_EQ(display(), countdown) << "the countdown keeps its value";
  // Beside the countdown, on its line.
  const QLabel* main = app().lbl_countdown_main;
  EXPECT_GT(clock()->mapTo(harness->window.get(), QPoint(0, 0)).x(),
            main->mapTo(harness->window.get(), QPoint(main->width(), 0)).x());
  EXPECT_LT(clock()->mapTo(harness->window.get(), QPoint(0, 0)).y(),
            main->mapTo(harness->window.get(), QPoint(0, main->height())).y());

  for (int i = 0; i < 600; ++i) app().break_step();
  EXPECT_EQ(clock()->text(), "INTERMISSION\n08:59");
  // To the last step and beyond: never below zero, as on the TV.
  app().break_timer_remaining = 0.05;
  app().break_step();
  EXPECT_EQ(clock()->text(), "INTERMISSION\n00:00");

  // Out of the intermission, the next clock step hides it.
  press(Qt::Key_Space);
  ASSERT_NE(app().game_state, STATE_BREAK);
  app().timer_heartbeat();
  app().heartbeat_timer->stop();
  EXPECT_FALSE(clock()->isVisible());
}

}  // namespace
}  // namespace trivora::testing
