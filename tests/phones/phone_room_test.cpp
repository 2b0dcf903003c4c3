// The room's join code: its file is its owner's alone, and a new code made
// while joining is locked keeps the phones already in.

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <string>

#include <sys/stat.h>

#include "app/folders.h"
#include "packs/safe_file.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "server/server_thread.h"
#include "show/show_fixture.h"
#include "support/file_modes.h"

namespace trivora::testing {
namespace {

constexpr int kWait = 10000;  // generous: a loaded machine is slow, never wrong

QString room_file() { return join_path(DATA_FOLDER, PHONE_ROOM_FILE); }

// Every line logged, from any thread, while it lives.
class LogCapture {
 public:
  LogCapture() {
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::capture);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "category: text", one a line.
  QStringList lines() const {
    const QMutexLocker hold(&mutex_);
    return lines_;
  }

 private:
  static void capture(QtMsgType /*type*/, const QMessageLogContext& context, const QString& text) {
    if (!current_) return;
    const QMutexLocker hold(&current_->mutex_);
    current_->lines_ << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
  }
  static inline LogCapture* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList lines_;
};

// What the server answers a phone's socket request: 101 when it takes the
// phone in, 403 when it turns it away (0 when no answer came).
int socket_answer(quint16 port, const QByteArray& code, const QByteArray& token) {
  PhoneClient phone(port);
  phone.start_open(QStringLiteral("/ws/%1?g=%2").arg(QString::fromLatin1(code), QString::fromLatin1(token)));
  const int answer = phone.status();
  phone.abort();
  return answer;
}

class PhoneRoomTest : public ShowTest {
 protected:
  void TearDown() override {
    set_write_faults_for_testing({});
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  PhoneRoom& room() { return *app().phone_room; }
  void start() { ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty()); }
  quint16 port() { return QUrl(room().join_url()).port(); }
  QString socket_path(const QByteArray& token) {
    return QStringLiteral("/ws/%1?g=%2").arg(QString::fromLatin1(room().code()), QString::fromLatin1(token));
  }
  QString status() { return harness->window->findChild<QLabel*>("phone_status")->text(); }
};

TEST_F(PhoneRoomTest, TheCodeFileIsItsOwnersFromItsFirstByte) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows has no mode bits: a file gets its folder's access rules";
#endif
  const UmaskScope usual(022);
  // The first save of the code: a full disk stops it one byte in, and the
  // room goes on with its code for this run.
  std::string temporary;
  std::string mode_while_written;
  set_write_faults_for_testing({0, 1, 1, [&](const QString& saving) {
                                  temporary = QFileInfo(saving).fileName().toStdString();
                                  mode_while_written = mode_of(saving);
                                }});
  start();
  set_write_faults_for_testing({});
  EXPECT_EQ(temporary, (PHONE_ROOM_FILE + ".saving").toStdString());
  EXPECT_EQ(mode_while_written, "600");
  EXPECT_FALSE(QFileInfo::exists(room_file()));
  EXPECT_TRUE(room().running());

  room().new_code();
  EXPECT_TRUE(read_file(room_file()).contains(room().code()));
  EXPECT_EQ(mode_of(room_file()), "600");
}

TEST_F(PhoneRoomTest, AWiderCodeFileIsMadeTheOwnersAsTheRoomReadsIt) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows has no mode bits: a file gets its folder's access rules";
#endif
  const QByteArray code = "ACDEFGHJ";
  for (const char* mode : {"644", "664", "600"}) {
    SCOPED_TRACE(mode);
    harness->relaunch();
    write_file(room_file(), "{\"code\":\"" + code + "\"}");
    ASSERT_EQ(::chmod(QFile::encodeName(room_file()).constData(), QString::fromLatin1(mode).toUInt(nullptr, 8)), 0);
    LogCapture log;
    start();
    EXPECT_EQ(room().code(), code);  // the same code, read, not replaced
    EXPECT_EQ(mode_of(room_file()), "600");
    const QStringList lines = log.lines();
    const bool was_wider = QByteArray(mode) != "600";
    EXPECT_EQ(lines.filter("trivora.phones: ").filter("other users").size(), was_wider ? 1 : 0)
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter(QString::fromLatin1(code)).isEmpty()) << lines.join("\n").toStdString();
    app().stop_phone_server();
  }
}

TEST_F(PhoneRoomTest, ANewCodeWhileLockedLetsOnlyThePhonesAlreadyInJoinWithIt) {
  struct Case {
    bool locked;
    int newcomer;      // what a new token hears with the new code
    std::string line;  // the console's line about joining
    int earlier;       // a phone in before the new code, once the room is locked
  };
  const QList<Case> cases = {
      {true, 403, "Joining is locked: only phones already in may join with the new code.", 101},
      // Unlocked, as ever: anyone may join with the new code, and the new
      // code forgets the phones seen before it.
      {false, 101, "", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked ? "locked" : "unlocked");
    start();
    PhoneClient phone(port());
    PhoneClient earlier(port());
    phone.start_open(socket_path("phonephonephonephone"));
    earlier.start_open(socket_path("earlierearlierearlier"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return room().phones() == 2; }, kWait));
    if (c.locked) room().set_locked(true);
    const QByteArray old_code = room().code();

    room().new_code();
    ASSERT_NE(room().code(), old_code);
    for (PhoneClient* sent_away : {&phone, &earlier}) {
      ASSERT_TRUE(sent_away->closed_by_server());
      EXPECT_EQ(sent_away->close_code(), 4001);
    }
    EXPECT_EQ(socket_answer(port(), old_code, "phonephonephonephone"), 403);
    EXPECT_EQ(socket_answer(port(), room().code(), "newcomernewcomernewcomer"), c.newcomer);

    // The phone that was in joins again with the new code and hears the show.
    PhoneClient again(port());
    again.start_open(socket_path("phonephonephonephone"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !again.texts().isEmpty(); }, kWait));
    EXPECT_EQ(status().split('\n').filter("Joining").join('\n').toStdString(), c.line);

    if (!c.locked) room().set_locked(true);
    EXPECT_EQ(socket_answer(port(), room().code(), "earlierearlierearlier"), c.earlier);
    room().set_locked(false);
    app().stop_phone_server();
  }
}

// The server's threads run Qt's plain poll loop, each time they start, and
// starting the room leaves the process's environment as it was.
TEST_F(PhoneRoomTest, TheServersThreadsRunThePlainLoopWithoutTouchingTheEnvironment) {
  const bool was_set = qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB");
  start();
  app().stop_phone_server();
  start();
  EXPECT_EQ(qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB"), was_set);

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  QThread thread;
  for (int run = 0; run < 2; ++run) {
    give_plain_event_loop(thread);
    ASSERT_NE(thread.eventDispatcher(), nullptr) << "run " << run;
    EXPECT_STREQ(thread.eventDispatcher()->metaObject()->className(), "QEventDispatcherUNIX") << "run " << run;
    thread.start();
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));
  }
#endif
}

}  // namespace
}  // namespace trivora::testing
