#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "app/trivora_app.h"
#include "support/recording_audio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace trivora::testing {

struct HarnessOptions {
  // Give the resource folder a "sound_effect" holding small stand-in cue
  // files and an intermission.wav, so cues load without the tone generator.
  bool stand_in_cues = true;
  bool audio_opens = true;
};

// A whole application in a fresh HOME with scripted dialogs and recorded
// audio. The production clock is stopped after construction so tests step
// it by hand.
class AppHarness {
 public:
  explicit AppHarness(HarnessOptions options = {});
  ~AppHarness();

  // Drops the application without any clean exit path, as a crash or a
  // power cut leaves its files, and starts a fresh one in the same home.
  void relaunch();

  TempHome home;
  QString resource_dir;
  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TrivoraApp> app;
  ScriptedDialogs* dialogs = nullptr;  // owned by app
  RecordingAudio* audio = nullptr;     // owned by app
  // Files the program asked the desktop to open, and whether a viewer
  // answers.
  QStringList opened_files;
  bool viewer_registered = true;

 private:
  void start();
  bool audio_opens_ = true;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { harness = std::make_unique<AppHarness>(options()); }
  void TearDown() override { harness.reset(); }
  virtual HarnessOptions options() const { return {}; }

  TrivoraApp& app() { return *harness->app; }
  ScriptedDialogs& dialogs() { return *harness->dialogs; }
  RecordingAudio& audio() { return *harness->audio; }

  std::unique_ptr<AppHarness> harness;
};

// The application a crash test's child runs: dialogs that answer nothing,
// recorded audio, the production clock stopped and the pack of that name
// (which the home's library holds) armed from the selector.
std::unique_ptr<TrivoraApp> child_show(QMainWindow& window, const QString& pack);

// Writes a small file, creating folders on the way.
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

}  // namespace trivora::testing
