// The TV window on its own screen: the offscreen platform is given a second
// screen (and has it taken away again) while the tests run.
#include <qpa/qplatformnativeinterface.h>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/host_dialogs.h"
#include "guest/guest_window.h"
#include "support/app_fixture.h"
#include "ui/host_windows.h"

namespace trivora {
namespace {

using testing::AppTest;

QJsonObject screen_config(const char* name, int x, int width, int height) {
  return QJsonObject{{"name", name},     {"x", x},           {"y", 0},  {"width", width},
                     {"height", height}, {"logicalDpi", 96}, {"dpr", 1}};
}

// Swaps the offscreen platform's screens at run time, the way a screen is
// plugged in or out. Tests skip where the platform cannot do it.
class Screens {
 public:
  static bool available() { return setter() != nullptr; }
  static void set(const QList<QJsonObject>& screens) {
    QJsonArray list;
    for (const QJsonObject& screen : screens) list.append(screen);
    setter()(QJsonObject{{"screens", list}}, QGuiApplication::platformNativeInterface());
    QCoreApplication::processEvents();
  }
  // The screen every other test expects.
  static void host_only() { set({screen_config("0-host", 0, 1920, 1080)}); }

 private:
  using Setter = void (*)(const QJsonObject&, QPlatformNativeInterface*);
  static Setter setter() {
    if (QGuiApplication::platformName() != "offscreen") return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? reinterpret_cast<Setter>(native->nativeResourceForIntegration("setConfiguration")) : nullptr;
  }
};

QScreen* screen_named(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name) return screen;
  return nullptr;
}

GuestWindow* guest(TrivoraApp& app) { return qobject_cast<GuestWindow*>(app.second_window.data()); }

// Lets deferred placements and the platform's geometry changes arrive.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
}

bool on_some_screen(const QWidget* window) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(window->geometry())) return true;
  return false;
}

class GuestScreensTest : public AppTest {
 protected:
  void SetUp() override {
    if (!Screens::available()) GTEST_SKIP() << "the platform cannot change its screens";
    AppTest::SetUp();
    harness->window->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    AppTest::TearDown();
    if (Screens::available()) Screens::host_only();
  }
  static void host_and_tv() {
    Screens::set({screen_config("0-host", 0, 1920, 1080), screen_config("1-tv", 1920, 1280, 720)});
  }
};

TEST_F(GuestScreensTest, TheTvsScreenIsAnotherThanTheConsoles) {
  QScreen* one = QGuiApplication::primaryScreen();
  EXPECT_EQ(screen_for_tv({one}, one, nullptr), nullptr);
  EXPECT_EQ(screen_for_tv({one}, one, one), nullptr);
  Screens::set({screen_config("0-host", 0, 1920, 1080), screen_config("1-tv", 1920, 1280, 720),
                screen_config("2-side", 3200, 1024, 768)});
  one = screen_named("0-host");
  QScreen* two = screen_named("1-tv");
  QScreen* three = screen_named("2-side");
  EXPECT_EQ(screen_for_tv({one, two}, one, nullptr), two);
  EXPECT_EQ(screen_for_tv({one, two}, two, nullptr), one);
  EXPECT_EQ(screen_for_tv({one, two, three}, one, three), three);  // stays where it is
  EXPECT_EQ(screen_for_tv({one, two, three}, three, three), one);  // leaves the console's
  EXPECT_EQ(screen_for_tv({one, two}, one, three), two);           // its screen has gone
}

TEST_F(GuestScreensTest, WithOneScreenTheWindowOpensAtItsSizeWhereverTheSystemPutsIt) {
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->size(), QSize(1280, 720));
  EXPECT_FALSE(window->testAttribute(Qt::WA_Moved));
}

TEST_F(GuestScreensTest, WithTwoScreensItOpensFullScreenOnTheOtherOne) {
  host_and_tv();
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_EQ(window->screen(), screen_named("1-tv"));
  EXPECT_EQ(window->geometry(), QRect(1920, 0, 1280, 720));
  EXPECT_EQ(app().root->screen(), screen_named("0-host"));
  // The redraw follows the TV's size.
  EXPECT_EQ(app().tv_canvas->size(), QSize(1280, 720));

  // F11 and double-click still toggle, on the TV's screen.
  QTest::keyClick(window, Qt::Key_F11);
  settle();
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->screen(), screen_named("1-tv"));
  EXPECT_TRUE(on_some_screen(window));
  QTest::mouseDClick(window->canvas(), Qt::LeftButton);
  EXPECT_TRUE(window->isFullScreen());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
}

TEST_F(GuestScreensTest, UnpluggingTheTvBringsTheWindowBackBesideTheConsole) {
  host_and_tv();
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_TRUE(window->isFullScreen());

  Screens::host_only();
  settle();
  ASSERT_EQ(QGuiApplication::screens().size(), 1);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->screen(), screen_named("0-host"));
  EXPECT_EQ(window->size(), QSize(1280, 720));
  EXPECT_TRUE(QRect(0, 0, 1920, 1080).intersects(window->geometry()));
  // The redraw chain goes on.
  EXPECT_TRUE(window->redraw_pending());
  app().update_tv_loop();
  EXPECT_EQ(app().tv_canvas->size(), QSize(1280, 720));
}

TEST_F(GuestScreensTest, PluggingInATvMovesTheOpenWindowOntoIt) {
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_FALSE(window->isFullScreen());

  host_and_tv();
  settle();
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_EQ(window->screen(), screen_named("1-tv"));
}

TEST_F(GuestScreensTest, TheConsoleMovingOntoTheTvsScreenSendsTheTvToAnother) {
  Screens::set({screen_config("0-host", 0, 1920, 1080), screen_config("1-tv", 1920, 1280, 720),
                screen_config("2-side", 3200, 1024, 768)});
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_EQ(window->screen(), screen_named("1-tv"));

  app().root->windowHandle()->setScreen(screen_named("1-tv"));
  app().root->move(1920 + 10, 10);
  settle();
  ASSERT_EQ(app().root->screen(), screen_named("1-tv"));
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_NE(window->screen(), screen_named("1-tv"));
  EXPECT_TRUE(on_some_screen(window));
}

TEST(HostWindowPlace, CentredOverItsWindowAndInsideTheScreen) {
  const QRect screen(1280, 0, 1920, 1040);
  EXPECT_EQ(host_window_place({600, 550}, QRect(1290, 10, 1824, 918), screen), QRect(1902, 194, 600, 550));
  // A console half off its screen: the window stays wholly on the screen.
  EXPECT_EQ(host_window_place({600, 550}, QRect(2900, 800, 800, 600), screen), QRect(2600, 490, 600, 550));
  EXPECT_EQ(host_window_place({600, 550}, QRect(1000, -300, 400, 400), screen), QRect(1280, 0, 600, 550));
  // Larger than the screen: its top-left corner on the screen's.
  EXPECT_EQ(host_window_place({2000, 1200}, QRect(1290, 10, 100, 100), screen).topLeft(), QPoint(1280, 0));
}

// The host's windows open on the console's screen whichever way the system
// lists the screens, never over the full-screen TV.
TEST_F(GuestScreensTest, TheHostsWindowsOpenOnTheConsolesScreenNeverOverTheTv) {
  const struct {
    const char* name;
    QList<QJsonObject> screens;
  } orders[] = {
      {"the TV's screen listed first", {screen_config("tv", 0, 1280, 720), screen_config("0-host", 1280, 1920, 1080)}},
      {"the TV's screen listed second", {screen_config("0-host", 0, 1920, 1080), screen_config("tv", 1920, 1280, 720)}},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    Screens::set(order.screens);
    settle();  // the console first goes where the system puts it
    QScreen* host_screen = screen_named("0-host");
    QScreen* tv_screen = screen_named("tv");
    ASSERT_NE(host_screen, nullptr);
    ASSERT_NE(tv_screen, nullptr);
    app().root->windowHandle()->setScreen(host_screen);
    app().root->move(host_screen->geometry().topLeft() + QPoint(10, 10));
    settle();
    ASSERT_EQ(app().root->screen(), host_screen) << app().root->screen()->name().toStdString();
    app().open_tv();
    settle();
    ASSERT_TRUE(guest(app())->isFullScreen());
    ASSERT_EQ(guest(app())->screen(), tv_screen);
    const QRect host_area = host_screen->availableGeometry();
    const auto on_host = [&](const QWidget* window) {
      EXPECT_EQ(window->screen(), host_screen) << window->windowTitle().toStdString();
      EXPECT_TRUE(host_area.contains(window->frameGeometry()))
          << window->windowTitle().toStdString() << " at " << window->frameGeometry().x() << ","
          << window->frameGeometry().y();
    };

    app().open_bingo_menu();
    settle();
    on_host(app().bingo_menu_window.data());
    app().resume_game();

    app().show_manual();
    settle();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "manual" && window->isVisible()) {
        on_host(window);
        window->close();
      }

    // The real dialogs, as the console opens them.
    app().dialogs = std::make_unique<QtHostDialogs>(app().root);
    const struct {
      const char* name;
      std::function<void()> open;
    } dialogs[] = {
        {"count dialog", [&] { app().dialogs->ask_integer("Print", "How many cards?"); }},
        {"information", [&] { app().dialogs->info("End", "Pack exhausted."); }},
        {"warning", [&] { app().dialogs->warning("Error", "ID Not Recognized"); }},
        {"error", [&] { app().dialogs->error("Error", "The file could not be read."); }},
        {"question", [&] { app().dialogs->ask_yes_no("STOP SHOW", "End session?"); }},
    };
    for (const auto& dialog : dialogs) {
      SCOPED_TRACE(dialog.name);
      bool seen = false;
      QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        seen = true;
        on_host(modal);
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
      });
      dialog.open();
      EXPECT_TRUE(seen);
    }
    delete guest(app());
    settle();
  }
}

// On one screen a full-screen TV window covers the console; a key pressed
// on it runs the show and leaves the console behind it.
TEST_F(GuestScreensTest, AKeyOnAFullScreenTvOnTheConsolesScreenLeavesItInFront) {
  app().library.insert("Quiz.csv", {{"Q1", "Paris", "c1", "c2"}, {"Q2", "Rome", "", ""}});
  app().quiz_selector->addItem("Quiz.csv");
  emit app().quiz_selector->activated(0);
  app().open_tv();
  settle();
  GuestWindow* window = guest(app());
  ASSERT_NE(window, nullptr);
  window->showFullScreen();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
  ASSERT_EQ(window->screen(), app().root->screen());

  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_PageDown}) {
    QTest::keyClick(window, key);
    EXPECT_EQ(QApplication::activeWindow(), window);
  }
  EXPECT_EQ(app().game_state, "CLUE2");
  // B on the TV, the number, Escape: back to the TV, not to the console.
  QTest::keyClick(window, Qt::Key_B);
  ASSERT_NE(app().bingo_menu_window, nullptr);
  QTest::keyClick(app().ent_verify_menu.data(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_EQ(app().game_state, "REVEAL");
  EXPECT_EQ(QApplication::activeWindow(), window);

  // Once the host works on the console again, the console keeps the keys.
  app().root->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == app().root; }));
  QTest::keyClick(app().root, Qt::Key_Space);
  EXPECT_EQ(app().game_state, "QUESTION");
  EXPECT_EQ(QApplication::activeWindow(), app().root);

  // A TV window that is not full screen hides nothing: keys on it hand the
  // keyboard to the console as they always did.
  window->showNormal();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_EQ(app().game_state, "CLUE1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == app().root; }));
}

}  // namespace
}  // namespace trivora
