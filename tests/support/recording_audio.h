/*
 * Provides a fake audio output that records each call as a text event and holds no sound data.
 * load_sound returns a FakeSound carrying only the file's base name, and play_sound reads that
 * name back. stop_music and play_music_looped clear and set music_is_playing, and music_playing
 * reports that flag. open returns open_succeeds, and load_music always reports success.
 */
#pragma once

#include <QFileInfo>
#include <QStringList>

#include "sound/audio_out.h"

namespace trivora::testing {

class FakeSound : public LoadedSound {
 public:
  explicit FakeSound(QString file) : file_name(std::move(file)) {}
  QString file_name;
};

// An audio output that records what the show asks of it. Events read
// "open", "load:question.wav", "play:question.wav", "stop_music",
// "load_music:intermission.wav", "play_music".
class RecordingAudio : public AudioOut {
 public:
  bool open_succeeds = true;
  bool music_is_playing = false;
  QStringList events;

  bool open() override {
    events << QStringLiteral("open");
    return open_succeeds;
  }
  std::shared_ptr<LoadedSound> load_sound(const QString& path) override {
    const QString name = QFileInfo(path).fileName();
    events << QStringLiteral("load:") + name;
    // Only the base name is kept, so the events never depend on the folder the cues were loaded
    // from.
    return std::make_shared<FakeSound>(name);
  }
  void play_sound(LoadedSound& sound) override {
    events << QStringLiteral("play:") + static_cast<FakeSound&>(sound).file_name;
  }
  bool music_playing() override { return music_is_playing; }
  void stop_music() override {
    events << QStringLiteral("stop_music");
    music_is_playing = false;
  }
  bool load_music(const QString& path) override {
    events << QStringLiteral("load_music:") + QFileInfo(path).fileName();
    // Always reports success, whatever the file holds.
    return true;
  }
  bool play_music_looped() override {
    events << QStringLiteral("play_music");
    music_is_playing = true;
    return true;
  }

  // The cue files played, in order ("question.wav", ...).
  QStringList plays() const {
    QStringList found;
    for (const auto& event : events)
      if (event.startsWith(QStringLiteral("play:"))) found << event.mid(5);
    return found;
  }
};

}  // namespace trivora::testing
