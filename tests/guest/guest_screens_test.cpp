// The TV window on its own screen: the offscreen platform is given a second
// screen (and has it taken away again) while the tests run.
#include <qpa/qplatformnativeinterface.h>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "guest/guest_window.h"
#include "support/app_fixture.h"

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

}  // namespace
}  // namespace trivora
