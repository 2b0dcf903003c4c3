// The host's side of the guest server: the console's PHONES frame, the keys
// P and J, the TV's join badge and the command line.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include "guest/guest_show.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"
#include "ui/show_keys.h"

namespace trivora::testing {
namespace {

// Fixture for the host's console: it shows the main window so key presses have somewhere to land,
// and it stops the guest server on teardown.
class PhoneConsoleTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    // Keys are sent to whichever widget has focus, so the window must be shown and exposed before
    // any test presses one.
    harness->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window.get()));
  }
  void TearDown() override {
    // Stopped before the base teardown, because the J test starts the server directly and never
    // stops it.
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  QLabel* status() { return harness->window->findChild<QLabel*>("phone_status"); }
  void press(Qt::Key key) {
    harness->window->activateWindow();
    // The window is raised and the main window focused first; the key then goes to the focused
    // widget, or to the window itself when nothing holds focus.
    app().focus_main_window();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness->window.get(), key);
  }
};

TEST_F(PhoneConsoleTest, PStartsAndStopsTheServerWhereTheConsoleSays) {
  ASSERT_TRUE(status());
  EXPECT_EQ(status()->text(), "OFF");
  auto* addresses = harness->window->findChild<QComboBox*>("phone_address");
  auto* port = harness->window->findChild<QLineEdit*>("phone_port");
  ASSERT_TRUE(addresses && port);
  EXPECT_EQ(port->text(), "8080");
  // Loopback is always among the addresses offered, last.
  ASSERT_GE(addresses->findData("127.0.0.1"), 0);
  EXPECT_EQ(addresses->findData("127.0.0.1"), addresses->count() - 1);
  addresses->setCurrentIndex(addresses->findData("127.0.0.1"));
  // Listening on port 0 makes the system pick an unused port. The probe closes again so the phone
  // server can bind that same port.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 free_port = probe.serverPort();
  probe.close();
  port->setText(QString::number(free_port));

  press(Qt::Key_P);
  ASSERT_TRUE(app().phone_room->running());
  EXPECT_EQ(app().phone_room->join_url(),
            QStringLiteral("http://127.0.0.1:%1/j/").arg(free_port) + QString::fromLatin1(app().phone_room->code()));
  EXPECT_TRUE(status()->text().contains(app().phone_room->join_url()));
  EXPECT_TRUE(status()->text().contains("0 phones connected"));
  // While the server runs, the console's QR label holds a drawn pixmap.
  EXPECT_FALSE(harness->window->findChild<QLabel*>("phone_qr")->pixmap().isNull());

  press(Qt::Key_P);
  EXPECT_FALSE(app().phone_room->running());
  EXPECT_EQ(status()->text(), "OFF");
}

TEST_F(PhoneConsoleTest, JShowsTheJoinBadgeOnTheTvOnlyWhileTheServerRuns) {
  const auto has_badge = [&] {
    const DisplayList list = compose_guest_scene(guest_show(app()), 1280, 720);
    return find_role(list, "join code") != nullptr;
  };
  EXPECT_FALSE(has_badge());
  press(Qt::Key_J);
  EXPECT_TRUE(app().tv_shows_join);
  // Turning the flag on is not enough by itself: the badge appears only once a server is running.
  EXPECT_FALSE(has_badge());  // nothing to join yet
  // Port 0 lets the system choose the port; an empty join URL means the server failed to start.
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  EXPECT_TRUE(has_badge());
  const DisplayList list = compose_guest_scene(guest_show(app()), 1920, 1080);
  const DisplayItem* code = find_role(list, "join code");
  ASSERT_TRUE(code);
  // Scannable from across a room: about a third of the screen's height,
  // whole pixels per module.
  EXPECT_GE(code->image.height(), 300);
  // Each module gets a whole number of pixels: with 33 modules, a 330-pixel image passes and a
  // 331-pixel one fails.
  EXPECT_EQ(code->image.width() % app().phone_room->qr_modules().width(), 0);
  EXPECT_EQ(find_role(list, "join address")->text, app().phone_room->join_url());
  press(Qt::Key_J);
  EXPECT_FALSE(has_badge());
}

TEST_F(PhoneConsoleTest, TheKeysPageAndTooltipsNameTheNewKeys) {
  // Each flag becomes true once any row pairs the key with its action's text.
  bool p = false, j = false, v = false;
  for (const KeyHelp& row : key_help()) {
    p = p || (row.keys == "P" && row.does.contains("PHONES ON / OFF"));
    j = j || (row.keys == "J" && row.does.contains("CODE ON TV"));
    v = v || (row.keys == "V" && row.does.contains("VERIFY CLAIM"));
  }
  EXPECT_TRUE(p);
  EXPECT_TRUE(j);
  EXPECT_TRUE(v);
  EXPECT_EQ(key_tooltip("PHONES ON / OFF"), "Key: P");
  EXPECT_EQ(key_tooltip("CODE ON TV"), "Key: J");
  EXPECT_EQ(key_tooltip("VERIFY CLAIM"), "Key: V (the oldest claim first)");
}

TEST(PhonesOption, ReadsThePortAndAddress) {
  struct Case {
    QStringList arguments;
    bool present;
    QString address;
    quint16 port;
    bool error;
  };
  // A bare --phones defaults to port 8080. A port of 0, a port above 65535, a signed port, a host
  // name or an IPv6-style address each give an error and no option. --phonesX is not this option
  // at all, so it gives neither.
  const QList<Case> cases = {
      {{"trivora"}, false, {}, 0, false},
      {{"trivora", "--phones"}, true, {}, 8080, false},
      {{"trivora", "--phones=8091"}, true, {}, 8091, false},
      {{"trivora", "--phones=127.0.0.1:8091"}, true, "127.0.0.1", 8091, false},
      {{"trivora", "--phones=0"}, false, {}, 0, true},
      {{"trivora", "--phones=70000"}, false, {}, 0, true},
      {{"trivora", "--phones=+80"}, false, {}, 0, true},
      {{"trivora", "--phones=localhost:80"}, false, {}, 0, true},
      {{"trivora", "--phones=::1:80"}, false, {}, 0, true},
      {{"trivora", "--phonesX"}, false, {}, 0, false},
  };
  for (const Case& c : cases) {
    QString error;
    const auto option = phones_option(c.arguments, error);
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(option.has_value(), c.present);
    EXPECT_EQ(!error.isEmpty(), c.error);
    // Port and address are checked only when an option came back; a null address is compared as an
    // empty string.
    if (!option) continue;
    EXPECT_EQ(option->port, c.port);
    EXPECT_EQ(option->address.isNull() ? QString() : option->address.toString(), c.address);
  }
}

}  // namespace
}  // namespace trivora::testing
