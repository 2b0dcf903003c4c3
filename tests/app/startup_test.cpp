#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/folders.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

TEST(Startup, EmptyHomeGetsFoldersAndSettings) {
  AppHarness h({.stand_in_cues = false});
  const QString root = h.home.file("Desktop/Trivora");
  EXPECT_EQ(ORVANE_ROOT, root);
  EXPECT_TRUE(QFileInfo(root + "/Trivora_Data").isDir());
  EXPECT_TRUE(QFileInfo(root + "/sound_effect").isDir());
  EXPECT_EQ(read_file(root + "/Trivora_Data/settings.json"), "{\"total_timer\": 40, \"auto_interval\": 3}");
}

}  // namespace
}  // namespace trivora::testing
