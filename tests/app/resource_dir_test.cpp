#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include "app/folders.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// A prefix laid out like an installation or a build: bin/ holds the program,
// share/trivora/ the installed assets; work/ is the working folder.
struct ResourceLayout {
  const char* name;
  bool assets_beside;     // bin/assets is a folder
  bool assets_file;       // bin/assets is a file, not a folder
  bool installed_assets;  // share/trivora is a folder
  const char* expected;   // relative to the prefix
};

void PrintTo(const ResourceLayout& layout, std::ostream* out) { *out << layout.name; }

class ResourceDir : public ::testing::TestWithParam<ResourceLayout> {};

TEST_P(ResourceDir, FollowsTheFolderRule) {
  const ResourceLayout& c = GetParam();
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QDir root(prefix.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("work")));
  if (c.assets_beside) ASSERT_TRUE(root.mkpath(QStringLiteral("bin/assets")));
  if (c.assets_file) write_file(root.filePath(QStringLiteral("bin/assets")), "not a folder");
  if (c.installed_assets) ASSERT_TRUE(root.mkpath(QStringLiteral("share/trivora")));

  EXPECT_EQ(resource_dir_for(root.filePath(QStringLiteral("bin")), root.filePath(QStringLiteral("work"))),
            QDir::toNativeSeparators(root.filePath(QString::fromLatin1(c.expected))));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourceDir,
    ::testing::Values(ResourceLayout{"BuildAssetsBeside", true, false, false, "bin/assets"},
                      ResourceLayout{"BesideWinsOverInstalled", true, false, true, "bin/assets"},
                      ResourceLayout{"Installed", false, false, true, "share/trivora"},
                      ResourceLayout{"FileNamedAssetsIsSkipped", false, true, true, "share/trivora"},
                      ResourceLayout{"NeitherGivesWorkingFolder", false, false, false, "work"},
                      ResourceLayout{"FileNamedAssetsAloneGivesWorkingFolder", false, true, false, "work"}),
    [](const ::testing::TestParamInfo<ResourceLayout>& info) { return std::string(info.param.name); });

TEST(ResourceDir, UnknownProgramFolderGivesWorkingFolder) {
  QTemporaryDir work;
  EXPECT_EQ(resource_dir_for(QString(), work.path()), QDir::toNativeSeparators(work.path()));
}

// The build copies the assets beside every program, this test program included.
TEST(ResourceDir, RunningProgramFindsTheAssetsBesideIt) {
  EXPECT_EQ(default_resource_dir(),
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/assets")));
}

}  // namespace
}  // namespace trivora::testing
