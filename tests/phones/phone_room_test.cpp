// The room's join code: its file is its owner's alone.

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

#include <string>

#include <sys/stat.h>

#include "app/folders.h"
#include "packs/safe_file.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"

namespace trivora::testing {
namespace {

QString room_file() { return join_path(DATA_FOLDER, PHONE_ROOM_FILE); }

// A file's permission bits in octal ("600"), or "none" when it is missing.
std::string mode_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "none";
  return QString::number(st.st_mode & 07777, 8).toStdString();
}

// The process's umask while it lives.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : before_(::umask(mask)) {}
  ~UmaskScope() { ::umask(before_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t before_;
};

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

class PhoneRoomTest : public ShowTest {
 protected:
  void TearDown() override {
    set_write_faults_for_testing({});
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  PhoneRoom& room() { return *app().phone_room; }
  void start() { ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty()); }
};

TEST_F(PhoneRoomTest, TheCodeFileIsItsOwnersFromItsFirstByte) {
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

}  // namespace
}  // namespace trivora::testing
