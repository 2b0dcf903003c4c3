/*
 * Tests the split of the total pace into four phase lengths, the reading of the saved delay from a
 * settings JSON file and its exact one-line form. It also checks what the app does with that file
 * when the total changes and at launch. At start-up the fixture's app has written a total of 40
 * and a delay of 3. auto_calculate_timers applies a total and saves the file, and a relaunch takes
 * only the delay back from it.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "app/folders.h"
#include "show/phase_split.h"
#include "show/settings_file.h"
#include "support/app_fixture.h"

namespace trivora {
namespace {

using testing::read_file;
using testing::write_file;

// The shares are 40, 25, 20 and 15 percent, each truncated. For 3 that is 1.2, 0.75, 0.6 and 0.45,
// hence 1, 0, 0, 0; for -10 it is -4, -2.5, -2, -1.5, hence -4, -2, -2, -1.
TEST(PhaseSplit, SharesTruncateTowardZero) {
  const struct {
    int total;
    PhaseSplit split;
  } cases[] = {
      {40, {16, 10, 8, 6}},   {30, {12, 7, 6, 4}},     {45, {18, 11, 9, 6}}, {60, {24, 15, 12, 9}},
      {90, {36, 22, 18, 13}}, {10, {4, 2, 2, 1}},      {5, {2, 1, 1, 0}},    {3, {1, 0, 0, 0}},
      {0, {0, 0, 0, 0}},      {-10, {-4, -2, -2, -1}}, {6, {2, 1, 1, 0}},    {100, {40, 25, 20, 15}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_total_pace(c.total), c.split) << c.total;
}

// A stored delay that is not whole is truncated toward zero, as the delay's
// entry itself reads "2.7"; whatever cannot be a delay gives the default.
TEST(SavedDelay, ReadsWhatItCanAndFallsBackToThree) {
  // Numbers beyond the range of int, strings, null, a missing key, a non-object root and text that
  // is not JSON all give 3.
  const struct {
    const char* content;
    int delay;
  } cases[] = {
      {R"({"total_timer": 40, "auto_interval": 7})", 7},
      {R"({"auto_interval": 0})", 0},
      {R"({"auto_interval": -4})", -4},
      {R"({"auto_interval": 2.7})", 2},
      {R"({"auto_interval": -2.5})", -2},
      {R"({"auto_interval": 1e300})", 3},
      {R"({"auto_interval": 99999999999})", 3},
      {R"({"auto_interval": 18446744073709551615})", 3},
      {R"({"auto_interval": 4294967295})", 3},
      {R"({"auto_interval": "5"})", 3},
      {R"({"auto_interval": null})", 3},
      {R"({"total_timer": 90})", 3},
      {R"([7])", 3},
      {"not json", 3},
      {"", 3},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  for (const auto& c : cases) {
    write_file(path, c.content);
    EXPECT_EQ(read_saved_delay(path), c.delay) << c.content;
  }
  // A missing file gives the default too.
  EXPECT_EQ(read_saved_delay(dir.filePath("missing.json")), 3);
}

TEST(SettingsText, OneLineExactly) {
  // Keys come in this order, with one space after each colon and comma and no newline.
  EXPECT_EQ(settings_text(40, 3), R"({"total_timer": 40, "auto_interval": 3})");
  EXPECT_EQ(settings_text(-10, -1), R"({"total_timer": -10, "auto_interval": -1})");
}

class SettingsAtStartUp : public testing::AppTest {};

TEST_F(SettingsAtStartUp, TotalChangesRewriteTheFileDelayChangesAloneDoNot) {
  // The fixture's app writes the default total and delay at start-up.
  ASSERT_EQ(read_file(SETTINGS_FILE), R"({"total_timer": 40, "auto_interval": 3})");
  app().auto_interval.set(9);
  app().auto_calculate_timers();  // what the total's listener runs
  app().total_timer_input.set_text("");
  // An empty total leaves the 40-second split in place and the file as it was.
  app().auto_calculate_timers();
  EXPECT_EQ(app().t_question.read(), 16);
  EXPECT_EQ(read_file(SETTINGS_FILE), R"({"total_timer": 40, "auto_interval": 9})");

  app().total_timer_input.set_text("6");
  app().auto_calculate_timers();
  EXPECT_EQ((PhaseSplit{*app().t_question.read(), *app().t_clue1.read(), *app().t_clue2.read(),
                        *app().t_reveal.read()}),
            (PhaseSplit{2, 1, 1, 0}));
  // A total of 6 is saved with the delay of 9 set earlier.
  EXPECT_EQ(read_file(SETTINGS_FILE), R"({"total_timer": 6, "auto_interval": 9})");

  app().auto_interval.set_text("");
  app().total_timer_input.set_text("60");
  app().auto_calculate_timers();
  EXPECT_EQ(app().t_question.read(), 24);
  // With the delay empty, the total of 60 still sets the phases but the file keeps its last saved
  // values.
  EXPECT_EQ(read_file(SETTINGS_FILE), R"({"total_timer": 6, "auto_interval": 9})");
}

// A second launch in the same home, as the host restarting the program.
std::unique_ptr<TrivoraApp> relaunch(QMainWindow& window) {
  // Built with scripted dialogs and recorded audio, and its heartbeat is stopped so nothing runs
  // on its own.
  AppServices services;
  services.dialogs = std::make_unique<testing::ScriptedDialogs>();
  services.audio = std::make_unique<testing::RecordingAudio>();
  auto app = std::make_unique<TrivoraApp>(&window, std::move(services));
  app->heartbeat_timer->stop();
  return app;
}

TEST_F(SettingsAtStartUp, NextLaunchTakesTheStoredDelayTruncated) {
  app().auto_interval.set(8);  // a delay change alone is not saved
  const struct {
    const char* stored;
    int delay;
    const char* rewritten;
  } cases[] = {
      {nullptr, 3, R"({"total_timer": 40, "auto_interval": 3})"},
      {R"({"total_timer": 90, "auto_interval": 7})", 7, R"({"total_timer": 40, "auto_interval": 7})"},
      {R"({"total_timer": 90, "auto_interval": 4.9})", 4, R"({"total_timer": 40, "auto_interval": 4})"},
      {"{broken", 3, R"({"total_timer": 40, "auto_interval": 3})"},
  };
  // Each launch takes the stored delay, truncating 4.9 to 4, replaces the stored total with 40 and
  // rewrites the file. A null entry keeps the file as the previous launch left it, so the unsaved
  // 8 gives way to 3, and broken JSON also gives 3.
  for (const auto& c : cases) {
    if (c.stored) write_file(SETTINGS_FILE, c.stored);
    QMainWindow window;
    const auto next = relaunch(window);
    EXPECT_EQ(next->auto_interval.read(), c.delay) << (c.stored ? c.stored : "as left");
    EXPECT_EQ(next->total_timer_input.read(), 40);
    EXPECT_EQ(next->t_question.read(), 16);
    EXPECT_EQ(read_file(SETTINGS_FILE), c.rewritten);
  }
}

}  // namespace
}  // namespace trivora
