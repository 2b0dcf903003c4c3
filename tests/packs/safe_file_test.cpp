/*
 * Tests write_whole_file, which saves through a temporary file next to the target and reports
 * failures as std::runtime_error reading "Cannot write <path>: <cause>", and keep_aside, which
 * moves an unreadable file out of the way. set_write_faults_for_testing holds faults shared by the
 * whole process. As these tests use it, the first number is how many saves pass, the second how
 * many then fail, and the third the byte at which each failing save stops; an optional callback
 * sees the temporary file at that moment. Each test that sets faults clears them with {} so later
 * saves run normally.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "packs/safe_file.h"
#include "support/app_fixture.h"
#include "support/file_modes.h"

namespace trivora::testing {
namespace {

// Returns the error text, or an empty string when the save succeeds.
QString failure_of(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Usual) {
  try {
    write_whole_file(path, bytes, access);
  } catch (const std::runtime_error& failure) {
    return QString::fromUtf8(failure.what());
  }
  return {};
}

TEST(WriteWholeFile, FullDiskAtAnyByteLeavesTheOldFileAndNoLeftover) {
  QTemporaryDir dir;
  const QString path = dir.filePath("quiz_library.json");
  const QByteArray old_bytes = "{\"old\": []}";
  const QByteArray new_bytes(100'000, 'n');
  // Whether the disk fills at the first byte or the last of the 100000, the old file must survive
  // and no temporary may stay behind.
  for (const qint64 at_byte : {qint64(0), qint64(1), qint64(4096), qint64(99'999)}) {
    write_file(path, old_bytes);
    set_write_faults_for_testing({0, 1, at_byte});
    const QString failure = failure_of(path, new_bytes);
    EXPECT_EQ(failure, "Cannot write " + path + ": No space left on device") << at_byte;
    EXPECT_EQ(read_file(path), old_bytes) << at_byte;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"quiz_library.json"}) << at_byte;
  }
  set_write_faults_for_testing({});
  EXPECT_EQ(failure_of(path, new_bytes), "");
  EXPECT_EQ(read_file(path), new_bytes);
}

TEST(WriteWholeFile, FaultsCountWritesAndAFailedFirstSaveCreatesNothing) {
  QTemporaryDir dir;
  const QString first = dir.filePath("a.json");
  const QString second = dir.filePath("b.json");
  // One save passes, one fails, then saves pass again.
  set_write_faults_for_testing({1, 1, 0});
  EXPECT_EQ(failure_of(first, "1"), "");
  EXPECT_NE(failure_of(second, "2"), "");
  EXPECT_EQ(failure_of(second, "3"), "");  // the fault was used up
  EXPECT_EQ(read_file(first), "1");
  EXPECT_EQ(read_file(second), "3");

  set_write_faults_for_testing({0, 1, 0});
  const QString fresh = dir.filePath("fresh.json");
  EXPECT_NE(failure_of(fresh, "x"), "");
  // A failed save of a file that did not exist leaves no file at all.
  EXPECT_FALSE(QFileInfo::exists(fresh));
  set_write_faults_for_testing({});
}

// Saves on two threads count against the same faults: each fault strikes
// exactly one save.
TEST(WriteWholeFile, SavesOnTwoThreadsShareTheFaults) {
  QTemporaryDir dir;
  // Of 100 saves across both threads, 5 pass, 40 fail and 55 pass, so 60 files remain; the counter
  // is atomic because both threads add to it.
  set_write_faults_for_testing({5, 40, 0});
  std::atomic<int> failed{0};
  const auto save_many = [&](const QString& prefix) {
    for (int i = 0; i < 50; ++i)
      if (!failure_of(dir.filePath(prefix + QString::number(i)), "x").isEmpty()) ++failed;
  };
  std::thread other(save_many, QStringLiteral("a"));
  save_many(QStringLiteral("b"));
  other.join();
  set_write_faults_for_testing({});
  EXPECT_EQ(failed.load(), 40);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 60);
}

TEST(WriteWholeFile, RealFailuresNameTheirCause) {
  QTemporaryDir dir;
  EXPECT_EQ(failure_of(dir.filePath("missing/x.json"), "x"),
            "Cannot write " + dir.filePath("missing/x.json") + ": No such file or directory");
  QDir().mkpath(dir.filePath("folder.json"));
  // The cause for a folder differs by platform, so only the prefix is checked.
  EXPECT_TRUE(
      failure_of(dir.filePath("folder.json"), "x").startsWith("Cannot write " + dir.filePath("folder.json") + ": "));
}

TEST(WriteWholeFile, ALinkKeepsPointingAtTheNewContent) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "QFile::link makes a shortcut on Windows, not a symbolic link";
#endif
  QTemporaryDir dir;
  write_file(dir.filePath("real.json"), "old");
  ASSERT_TRUE(QFile::link(dir.filePath("real.json"), dir.filePath("link.json")));
  // The save goes through the link to its target, and the link stays a link.
  write_whole_file(dir.filePath("link.json"), "new");
  EXPECT_TRUE(QFileInfo(dir.filePath("link.json")).isSymLink());
  EXPECT_EQ(read_file(dir.filePath("real.json")), "new");
}

TEST(WriteWholeFile, AnOwnerOnlyFileIsItsOwnersFromItsFirstByteAndOthersKeepTheirMode) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows has no mode bits: a file gets its folder's access rules";
#endif
  // With umask 022 a new usual file gets 644, the mode the old file starts with.
  const UmaskScope usual(022);
  struct Case {
    FileAccess access;
    std::string mode;
  };
  for (const Case& c : {Case{FileAccess::Usual, "644"}, Case{FileAccess::OwnerOnly, "600"}}) {
    SCOPED_TRACE(c.mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("phone_room.json");
    write_file(path, "old");
    ASSERT_EQ(mode_of(path), "644");
    // The moment a full disk stops the write, one byte in.
    std::string temporary;
    std::string mode_while_written;
    QByteArray written;
    // At byte 1 the callback records the temporary's name, its mode and its content, the first
    // byte of "new".
    set_write_faults_for_testing({0, 1, 1, [&](const QString& saving) {
                                    temporary = QFileInfo(saving).fileName().toStdString();
                                    mode_while_written = mode_of(saving);
                                    written = read_file(saving);
                                  }});
    EXPECT_NE(failure_of(path, "new", c.access), "");
    set_write_faults_for_testing({});
    EXPECT_EQ(temporary, "phone_room.json.saving");
    EXPECT_EQ(written, "n");
    // The temporary already had the final mode one byte in, so an owner-only save is not readable
    // by others even while it is written.
    EXPECT_EQ(mode_while_written, c.mode);
    EXPECT_EQ(read_file(path), "old");

    EXPECT_EQ(failure_of(path, "new", c.access), "");
    EXPECT_EQ(read_file(path), "new");
    // OwnerOnly turns the 644 file into 600; Usual keeps 644.
    EXPECT_EQ(mode_of(path), c.mode);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"phone_room.json"});
  }
}

TEST(KeepAside, MovesTheFileUnderAFreshNameAndNeverOverAnEarlierOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("quiz_library.json");
  const QDateTime stamp(QDate(2026, 12, 15), QTime(10, 30, 0));
  QStringList kept;
  // Each pass stamps the file with the same time, so every name collides with the one before:
  // first the stamp alone, then the stamp with -2, then with -3.
  for (const QByteArray& bytes : {QByteArray("{broken"), QByteArray("{also broken"), QByteArray("third")}) {
    write_file(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    const auto aside = keep_aside(path);
    ASSERT_TRUE(aside);
    kept << QFileInfo(*aside).fileName();
    // The file is moved, not copied: the original path is gone and the kept copy holds its bytes.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(read_file(*aside), bytes);
  }
  EXPECT_EQ(kept, (QStringList{"quiz_library.json.unreadable-20261215-103000",
                               "quiz_library.json.unreadable-20261215-103000-2",
                               "quiz_library.json.unreadable-20261215-103000-3"}));
  EXPECT_EQ(read_file(dir.filePath(kept[0])), "{broken");
}

TEST(KeepAside, AnEmptyOrMissingFileHasNothingToKeep) {
  QTemporaryDir dir;
  const QString path = dir.filePath("quiz_active_cards.json");
  // A missing file gives nothing; an empty one is left where it is and nothing else is made.
  EXPECT_FALSE(keep_aside(path));
  write_file(path, "");
  EXPECT_FALSE(keep_aside(path));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"quiz_active_cards.json"});
}

}  // namespace
}  // namespace trivora::testing
