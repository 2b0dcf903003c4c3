// Every whole-file write on a full disk: the file keeps its old bytes or
// gets all of the new ones, and where the host is told, the box names the
// cause. The same actions run against an injected fault (any machine) and
// against a real full tmpfs (where mounting is permitted).

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

#include "app/folders.h"
#include "cards/sheet_name.h"
#include "packs/ascii_json.h"
#include "packs/safe_file.h"
#include "show/settings_file.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

const char kFullDisk[] = "No space left on device";

QString sheet_path() { return join_path(get_pdf_folder(), cards::sheet_file_name("Pub Night.csv")); }

// A show with two saved packs, one printed card, a printed sheet and the
// settings written at start-up: every file an action may rewrite exists.
void set_up_evening(AppHarness& h) {
  TrivoraApp& app = *h.app;
  Pack pub_night;
  for (int i = 1; i <= 25; ++i)
    pub_night.append({QStringLiteral("Question %1?").arg(i), QStringLiteral("Answer %1").arg(i), "", ""});
  app.library.insert("Pub Night.csv", pub_night);
  app.library.insert("Empty.csv", {});
  app.card_database["Pub Night.csv"].insert("1", QStringList(25, "Answer 1"));
  app.save_library();
  app.save_cards();
  app.load_data();
  app.quiz_selector->setCurrentText("Pub Night.csv");
  app.current_quiz_name = "Pub Night.csv";
  app.questions = app.library.value("Pub Night.csv");
  write_file(sheet_path(), "%PDF- the sheet printed earlier");
  write_file(h.home.file("sheets/New.csv"), "h\nq,a\n");
}

struct WriteAction {
  const char* name;
  std::function<QString()> watched;  // the file the row looks at
  std::function<void(AppHarness&)> run;
  bool error_box;     // the action shows its failures; the others end quietly
  int writes_before;  // whole-file writes of the action before the watched one
  // A full file system over the watched file's folder makes the watched
  // write fail (the action writes nothing before it in that folder).
  bool fails_on_full_folder;
};

const QList<WriteAction>& write_actions() {
  static const QList<WriteAction> actions = {
      {"import", [] { return LIBRARY_FILE; },
       [](AppHarness& h) {
         h.dialogs->file_answers.push_back(h.home.file("sheets/New.csv"));
         h.app->load_game_file();
       },
       true, 0, true},
      {"delete", [] { return LIBRARY_FILE; },
       [](AppHarness& h) {
         h.dialogs->yes_no_answers.push_back(true);
         h.app->delete_quiz();
       },
       false, 0, true},
      {"reset, library file", [] { return LIBRARY_FILE; },
       [](AppHarness& h) {
         h.dialogs->yes_no_answers.push_back(true);
         h.app->master_reset();
       },
       false, 0, true},
      {"reset, cards file", [] { return CARDS_FILE; },
       [](AppHarness& h) {
         h.dialogs->yes_no_answers.push_back(true);
         h.app->master_reset();
       },
       false, 1, false},
      {"print, sheet", [] { return sheet_path(); },
       [](AppHarness& h) {
         h.dialogs->integer_answers.push_back(2);
         h.app->generate_cards();
       },
       true, 0, true},
      {"print, cards file", [] { return CARDS_FILE; },
       [](AppHarness& h) {
         h.dialogs->integer_answers.push_back(2);
         h.app->generate_cards();
       },
       true, 1, true},
      {"timing entries", [] { return SETTINGS_FILE; }, [](AppHarness& h) { h.app->total_timer_input.set_text("60"); },
       false, 0, true},
  };
  return actions;
}

QStringList leftovers(const QString& file) {
  const QFileInfo info(file);
  return info.dir().entryList({info.fileName() + ".saving"}, QDir::Files | QDir::Hidden);
}

// What a row must show after its watched write failed.
void expect_failed_write(const WriteAction& action, const AppHarness& h, const QByteArray& before) {
  const QString file = action.watched();
  EXPECT_EQ(read_file(file), before) << action.name;
  EXPECT_TRUE(leftovers(file).isEmpty()) << action.name;
  const auto errors = h.dialogs->of_kind("error");
  if (action.error_box) {
    ASSERT_EQ(errors.size(), 1) << action.name;
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_TRUE(errors[0].text.contains(kFullDisk)) << action.name << ": " << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.contains(QFileInfo(file).fileName())) << errors[0].text.toStdString();
  } else {
    EXPECT_TRUE(errors.isEmpty()) << action.name;
  }
}

class FaultScope {
 public:
  explicit FaultScope(WriteFaults faults) { set_write_faults_for_testing(faults); }
  ~FaultScope() { set_write_faults_for_testing({}); }
};

TEST(FullDisk, InjectedFaultKeepsOldBytesAndNamesTheCause) {
  for (const WriteAction& action : write_actions()) {
    for (const qint64 at_byte : {qint64(0), qint64(1), qint64(9)}) {
      AppHarness h;
      set_up_evening(h);
      const QByteArray before = read_file(action.watched());
      ASSERT_FALSE(before.isEmpty()) << action.name;
      {
        FaultScope full({action.writes_before, 1, at_byte});
        action.run(h);
      }
      expect_failed_write(action, h, before);
    }
  }
}

// The same actions with room to write: the whole new content is in place.
TEST(FullDisk, WithRoomEveryActionWritesItsWholeFile) {
  for (const WriteAction& action : write_actions()) {
    AppHarness h;
    set_up_evening(h);
    const QByteArray before = read_file(action.watched());
    action.run(h);
    const QByteArray after = read_file(action.watched());
    EXPECT_NE(after, before) << action.name;
    EXPECT_TRUE(h.dialogs->of_kind("error").isEmpty()) << action.name;
    if (action.watched() == LIBRARY_FILE) EXPECT_EQ(after, library_to_json(h.app->library)) << action.name;
    if (action.watched() == CARDS_FILE) EXPECT_EQ(after, cards_to_json(h.app->card_database)) << action.name;
    if (action.watched() == SETTINGS_FILE) EXPECT_EQ(after, settings_text(60, 3).toLatin1());
    if (action.watched() == sheet_path()) EXPECT_TRUE(after.startsWith("%PDF-") && after.trimmed().endsWith("%%EOF"));
  }
}

#ifdef Q_OS_LINUX
// A small tmpfs over a folder, holding what the folder held, with every
// byte of it taken. Unmounted (lazily) when it goes.
class FullTmpfs {
 public:
  // Gives an error text when mounting is not permitted here.
  static std::unique_ptr<FullTmpfs> over(const QString& folder, QString& why_not) {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      files.insert(QDir(folder).relativeFilePath(path), read_file(path));
    }
    const QByteArray where = QFile::encodeName(folder);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=512k") != 0) {
      why_not = QString::fromLocal8Bit(std::strerror(errno));
      return nullptr;
    }
    auto mounted = std::unique_ptr<FullTmpfs>(new FullTmpfs(where));
    for (auto it = files.cbegin(); it != files.cend(); ++it) write_file(folder + "/" + it.key(), it.value());
    mounted->fill(folder + "/filler");
    return mounted;
  }
  ~FullTmpfs() { ::umount2(where_.constData(), MNT_DETACH); }

 private:
  explicit FullTmpfs(QByteArray where) : where_(std::move(where)) {}
  static void fill(const QString& path) {
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    // Whatever did not fit in a whole block, byte by byte.
    ASSERT_TRUE(filler.open(QIODevice::Append | QIODevice::Unbuffered));
    while (filler.write("x", 1) == 1) {
    }
  }
  QByteArray where_;
};

TEST(FullDisk, RealFullFileSystemKeepsOldBytesAndNamesTheCause) {
  int ran = 0;
  for (const WriteAction& action : write_actions()) {
    if (!action.fails_on_full_folder) continue;
    AppHarness h;
    set_up_evening(h);
    QString why_not;
    auto full = FullTmpfs::over(QFileInfo(action.watched()).absolutePath(), why_not);
    if (!full)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << why_not.toStdString()
                   << "); the injected faults cover the same cases";
    const QByteArray before = read_file(action.watched());
    ASSERT_FALSE(before.isEmpty()) << action.name;
    action.run(h);
    expect_failed_write(action, h, before);
    ++ran;
  }
  EXPECT_EQ(ran, 6);
}
#endif

}  // namespace
}  // namespace trivora::testing
