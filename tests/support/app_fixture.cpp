#include "support/app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include "app/folders.h"
#include "sound/cue_player.h"

namespace trivora::testing {

// Missing parent folders are created first. A failed open is logged as a test failure, and the
// test keeps running.
void write_file(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << path.toStdString();
  file.write(bytes);
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty array.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

AppHarness::AppHarness(HarnessOptions options) : audio_opens_(options.audio_opens) {
  resource_dir = home.file(QStringLiteral("resources"));
  QDir().mkpath(resource_dir);
  if (options.stand_in_cues) {
    const QString sfx = resource_dir + QStringLiteral("/sound_effect");
    for (const auto& cue : cue_table()) write_file(sfx + "/" + cue.second, "stand-in");
    // no_clue.wav and the intermission music are written in addition to the cue_table names.
    write_file(sfx + QStringLiteral("/no_clue.wav"), "stand-in");
    write_file(sfx + "/" + INTERMISSION_MUSIC_FILE, "stand-in");
  }
  // init_folders returns a message only on failure. The failure is reported, and the app is still
  // started.
  if (const auto failure = init_folders(resource_dir)) ADD_FAILURE() << failure->toStdString();

  start();
}

std::unique_ptr<TrivoraApp> child_show(QMainWindow& window, const QString& pack) {
  AppServices services;
  services.dialogs = std::make_unique<ScriptedDialogs>();
  services.audio = std::make_unique<RecordingAudio>();
  auto app = std::make_unique<TrivoraApp>(&window, std::move(services));
  // Stopping the heartbeat means the tests drive the clock steps themselves.
  app->heartbeat_timer->stop();
  {
    const QSignalBlocker quiet(app->quiz_selector);
    app->quiz_selector->setCurrentIndex(app->quiz_selector->findText(pack));
  }
  app->on_quiz_selected();
  return app;
}

void AppHarness::relaunch() {
  // The app is destroyed before the window it was built on, and then a new pair is made in the
  // same home.
  app.reset();
  window.reset();
  start();
}

void AppHarness::start() {
  window = std::make_unique<QMainWindow>();
  auto scripted = std::make_unique<ScriptedDialogs>();
  auto recording = std::make_unique<RecordingAudio>();
  recording->open_succeeds = audio_opens_;
  // The pointers are taken before ownership moves into services. They stay valid for as long as
  // app lives.
  dialogs = scripted.get();
  audio = recording.get();
  AppServices services;
  services.dialogs = std::move(scripted);
  services.audio = std::move(recording);
  // The lambda records each path, and it returns viewer_registered as it stands at call time.
  services.open_file = [this](const QString& path) {
    opened_files.append(path);
    return viewer_registered;
  };
  app = std::make_unique<TrivoraApp>(window.get(), std::move(services));
  app->heartbeat_timer->stop();
}

AppHarness::~AppHarness() {
  // The app goes before its window. home is declared first, so it is destroyed last, after the app
  // is gone.
  app.reset();
  window.reset();
}

}  // namespace trivora::testing
