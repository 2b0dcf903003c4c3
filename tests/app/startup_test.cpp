/*
 * Tests start-up in a temporary HOME: the folders and settings it makes, how settings are read
 * back and rewritten, the override folder, how folder failures are reported, which cue folder is
 * used, and where the logo comes from. Launch splits start-up into init_folders (folders()) and
 * the app's construction (start()), so a test can lay out files first. The order is fixed: lay out
 * files, call folders(), then start(). InFolder and override_file give each override-folder test
 * its own working folder, so the relative override path lands there.
 */
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "sound/cue_player.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// A launch in a fresh HOME whose files can be laid out before start-up,
// unlike AppHarness, which starts at once.
class Launch {
 public:
  // The resources folder lives inside the temporary home and is passed to init_folders as the
  // shipped resource folder.
  Launch() {
    resources = home.file(QStringLiteral("resources"));
    QDir().mkpath(resources);
  }
  ~Launch() {
    // The app is built on the window's pointer, so it is destroyed first, before the window and
    // the temporary home, whatever order the members are declared in.
    app.reset();
    window.reset();
  }
  // This is the root init_folders uses when no override folder exists, as
  // EmptyHomeGetsFoldersAndSettings checks.
  QString root() const { return home.file(QStringLiteral("Desktop/Trivora")); }
  void give_resource_cues() {
    // Writes one file for each cue name in cue_table, which makes resources/sound_effect a folder
    // and so the shipped cue folder that is used.
    for (const auto& cue : cue_table()) write_file(resources + "/sound_effect/" + cue.second, "stand-in");
  }
  // Returns nullopt on success, or a message naming the folder that could not be made.
  std::optional<QString> folders() { return init_folders(resources); }
  void start() {
    window = std::make_unique<QMainWindow>();
    AppServices services;
    services.dialogs = std::make_unique<ScriptedDialogs>();
    services.audio = std::make_unique<RecordingAudio>();
    // The raw pointer is taken before services is moved into the app, which then owns the dialogs.
    // It stays valid only while app lives.
    dialogs = static_cast<ScriptedDialogs*>(services.dialogs.get());
    app = std::make_unique<TrivoraApp>(window.get(), std::move(services));
    // Stopping the heartbeat keeps timer ticks from changing the show's state while a test makes
    // its checks.
    app->heartbeat_timer->stop();
  }

  TempHome home;
  QString resources;
  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TrivoraApp> app;
  ScriptedDialogs* dialogs = nullptr;
};

// Runs a block in another working folder and comes back whatever happens.
class InFolder {
 public:
  // The old working folder is saved before the switch, so the destructor restores it even when a
  // failed ASSERT returns early.
  explicit InFolder(const QString& path) : old_(QDir::currentPath()) { QDir::setCurrent(path); }
  ~InFolder() { QDir::setCurrent(old_); }

 private:
  QString old_;
};

// A file in the override folder: on Windows under the machine's C:\, elsewhere
// under a folder of that name in the working folder (InFolder makes it a
// test's own).
QString override_file(const QString& relative) {
  // OVERRIDE_ROOT is converted to '/' separators so the relative part joins cleanly. An empty
  // relative gives the folder path itself, where a test can put a file instead.
  const QString root = QDir::fromNativeSeparators(OVERRIDE_ROOT);
  return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

// Encodes a size by size square of one colour as PNG bytes in memory. For example,
// png_of(Qt::blue, 200) gives a 200x200 blue picture, which start-up must shrink to 60x60.
QByteArray png_of(QColor colour, int size = 12) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The printed-card folder is not made at start-up, only the root with its data and cue folders and
// the default settings.
TEST(Startup, EmptyHomeGetsFoldersAndSettings) {
  AppHarness h({.stand_in_cues = false});
  const QString root = h.home.file("Desktop/Trivora");
  EXPECT_EQ(ORVANE_ROOT, root);
  EXPECT_TRUE(QFileInfo(root + "/Trivora_Data").isDir());
  EXPECT_TRUE(QFileInfo(root + "/sound_effect").isDir());
  EXPECT_EQ(read_file(root + "/Trivora_Data/settings.json"), "{\"total_timer\": 40, \"auto_interval\": 3}");
  EXPECT_FALSE(QFileInfo::exists(h.home.file("Desktop/PRINTED_CARDS")));
}

// With no pack picked, next_question has no question and reports "Pack exhausted." as its only
// dialog.
TEST(Startup, ShowIsIdleUntilAPackIsPicked) {
  AppHarness h;
  EXPECT_EQ(h.app->game_state, "IDLE");
  EXPECT_EQ(h.app->current_q_index, -1);
  EXPECT_EQ(h.app->current_game_mode.get(), "SINGLE BINGO");
  EXPECT_EQ(h.app->lbl_countdown_main->text(), "00:00.0");
  EXPECT_TRUE(h.window->windowIcon().isNull());  // the icon is a Windows matter
  h.app->next_question();
  ASSERT_EQ(h.dialogs->calls.size(), 1);
  EXPECT_EQ(h.dialogs->calls[0].text, "Pack exhausted.");
}

TEST(Startup, SettingsGiveOnlyTheDelayAndAreRewritten) {
  // Only auto_interval is read. A fraction is truncated (12.9 gives 12). A missing key, broken
  // JSON, a non-object, an empty file or an unreadable path all give 3. total_timer stays 40
  // whatever the file says.
  const struct {
    const char* content;  // nullptr: settings.json is a folder, unreadable
    int delay;
  } cases[] = {
      {R"({"total_timer": 90, "auto_interval": 7})", 7},
      {R"({"auto_interval": 12.9})", 12},
      {R"({"total_timer": 90})", 3},
      {"{\"total_timer\": 40, ", 3},
      {"[7, 3]", 3},
      {"", 3},
      {nullptr, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(a folder)");
    Launch launch;
    launch.give_resource_cues();
    const QString settings = launch.root() + "/Trivora_Data/settings.json";
    if (c.content)
      write_file(settings, c.content);
    else
      QDir().mkpath(settings);
    // The folders must exist before start() reads settings.json from the data folder.
    ASSERT_FALSE(launch.folders());
    launch.start();
    TrivoraApp& app = *launch.app;
    EXPECT_EQ(app.total_timer_input.read(), 40);
    EXPECT_EQ(app.auto_interval.read(), c.delay);
    // The four stage times come from neither the file nor total_timer: each case gives 16, 10, 8,
    // 6.
    EXPECT_EQ(QList<std::optional<int>>(
                  {app.t_question.read(), app.t_clue1.read(), app.t_clue2.read(), app.t_reveal.read()}),
              QList<std::optional<int>>({16, 10, 8, 6}));
    // A readable file is rewritten with 40 and the delay that was read. A folder in its place is
    // left alone.
    if (c.content)
      EXPECT_EQ(read_file(settings),
                QStringLiteral("{\"total_timer\": 40, \"auto_interval\": %1}").arg(c.delay).toUtf8());
    else
      EXPECT_TRUE(QFileInfo(settings).isDir());
    // None of the bad files raises a dialog.
    EXPECT_TRUE(launch.dialogs->calls.isEmpty());
  }
}

TEST(Startup, OverrideFolderRedirectsTheRootButNotPrintedCards) {
  Launch launch;
  launch.give_resource_cues();
  QTemporaryDir work;
  InFolder here(work.path());
  // On Windows the override folder is the machine's own: it goes again.
  const auto remove_override = qScopeGuard([] { QDir(OVERRIDE_ROOT).removeRecursively(); });
  // The override folder must exist in the working folder before folders() runs for the root to
  // move there.
  ASSERT_TRUE(QDir().mkdir(OVERRIDE_ROOT));
  ASSERT_FALSE(launch.folders());
  EXPECT_EQ(ORVANE_ROOT, OVERRIDE_ROOT);
  EXPECT_TRUE(QFileInfo(override_file("Trivora_Data")).isDir());
  // Once the override is taken, no root is made under the home desktop.
  EXPECT_FALSE(QFileInfo::exists(launch.home.file("Desktop/Trivora")));
  launch.start();
  EXPECT_EQ(read_file(override_file("Trivora_Data/settings.json")), "{\"total_timer\": 40, \"auto_interval\": 3}");
  // Printed cards stay under the home desktop, and that folder exists once its path has been asked
  // for.
  EXPECT_EQ(get_pdf_folder(), launch.home.file("Desktop/PRINTED_CARDS"));
  EXPECT_TRUE(QFileInfo(launch.home.file("Desktop/PRINTED_CARDS")).isDir());
}

// A file where a folder must be made makes init_folders return a message naming Trivora_Data
// instead of failing harder.
TEST(Startup, FoldersThatCannotBeMadeAreReportedNotCrashedOn) {
  {
    SCOPED_TRACE("override path is a file");
    Launch launch;
    QTemporaryDir work;
    InFolder here(work.path());
    // The override path is the machine's own on Windows, so the guard removes the file whatever
    // the test's outcome.
    const auto remove_override = qScopeGuard([] { QFile::remove(OVERRIDE_ROOT); });
    write_file(override_file({}), "not a folder");
    const auto failure = launch.folders();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains("Trivora_Data"));
    // An override path that exists as a file does not send the root back to the home desktop.
    EXPECT_FALSE(QFileInfo::exists(launch.home.file("Desktop/Trivora")));
  }
  {
    SCOPED_TRACE("the desktop is a file");
    Launch launch;
    // A file named Desktop leaves no way to make the home root under it.
    write_file(launch.home.file("Desktop"), "not a folder");
    const auto failure = launch.folders();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains("Trivora_Data"));
  }
}

// The shipped sound_effect is used only when it is a folder. Otherwise the root's own sound_effect
// is made and used.
TEST(Startup, ShippedCueFolderCountsOnlyWhenItIsAFolder) {
  const struct {
    const char* shipped;  // "folder", "file" or "none"
    bool shipped_is_used;
  } cases[] = {{"folder", true}, {"file", false}, {"none", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipped);
    Launch launch;
    const QString shipped = QDir::toNativeSeparators(launch.resources + "/sound_effect");
    if (QByteArray(c.shipped) == "folder") launch.give_resource_cues();
    if (QByteArray(c.shipped) == "file") write_file(shipped, "not a folder");
    ASSERT_FALSE(launch.folders());
    const QString own = QDir::toNativeSeparators(launch.root() + "/sound_effect");
    EXPECT_EQ(SFX_FOLDER, c.shipped_is_used ? shipped : own);
    // The root's own cue folder is made exactly when the shipped one is not used.
    EXPECT_EQ(QFileInfo(own).isDir(), !c.shipped_is_used);
  }
}

// The root's logo.png is chosen whenever it exists, even when it cannot be read, and then no logo
// is shown. The TV background always comes from the resources, and a root copy is ignored. The
// picture is scaled to 60x60, and its centre pixel (30,30) shows which file was drawn.
TEST(Startup, LogoComesFromTheRootFirstAndIsShownAtSixtyPixels) {
  const QByteArray red = png_of(Qt::red);
  const QByteArray blue = png_of(Qt::blue, 200);
  const struct {
    const char* name;
    QByteArray shipped;  // empty: no file
    QByteArray own;
    bool from_root;
    QColor shown;  // invalid: no logo
  } cases[] = {
      {"shipped only", blue, {}, false, Qt::blue},
      {"root wins", blue, red, true, Qt::red},
      {"none at all", {}, {}, false, {}},
      {"root file is garbage", blue, "not a picture", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.give_resource_cues();
    if (!c.shipped.isEmpty()) write_file(launch.resources + "/logo.png", c.shipped);
    if (!c.own.isEmpty()) write_file(launch.root() + "/logo.png", c.own);
    write_file(launch.root() + "/tv_background.jpg", "ignored");
    ASSERT_FALSE(launch.folders());
    launch.start();
    TrivoraApp& app = *launch.app;
    EXPECT_EQ(app.logo_path, QDir::toNativeSeparators((c.from_root ? launch.root() : launch.resources) + "/logo.png"));
    EXPECT_EQ(app.tv_bg_path, QDir::toNativeSeparators(launch.resources + "/tv_background.jpg"));
    auto* logo = launch.window->findChild<QLabel*>(QStringLiteral("logo"));
    // An invalid expected colour means no label named "logo" was made and the pixmap is null.
    if (!c.shown.isValid()) {
      EXPECT_EQ(logo, nullptr);
      EXPECT_TRUE(app.logo_photo.isNull());
      continue;
    }
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(app.logo_photo.size(), QSize(60, 60));
    EXPECT_EQ(app.logo_photo.toImage().pixelColor(30, 30).rgb(), c.shown.rgb());
  }
}

TEST(Startup, ShippedLogoReadsAndResizes) {
  // The real shipped picture, through the same path a launch takes.
  Launch launch;
  launch.give_resource_cues();
  // The source tree's own logo goes through the same load and scaling as a launch.
  QFile::copy(QStringLiteral(TRIVORA_SOURCE_DIR "/assets/logo.png"), launch.resources + "/logo.png");
  ASSERT_FALSE(launch.folders());
  launch.start();
  EXPECT_EQ(launch.app->logo_photo.size(), QSize(60, 60));
  // The background is checked only by reading it directly: it must be 1920x1080.
  EXPECT_TRUE(QImage(QStringLiteral(TRIVORA_SOURCE_DIR "/assets/tv_background.jpg")).size() == QSize(1920, 1080));
}

}  // namespace
}  // namespace trivora::testing
