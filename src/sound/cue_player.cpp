/*
 * Loads the cue sounds named in cue_table from SFX_FOLDER into TrivoraApp's sounds map, plays them
 * by key, and runs looping intermission music. open_audio must run first: it sets audio_ok, which
 * every other method checks before touching audio. sounds_muted blocks cues and new break music
 * but not stopping music.
 */
#include "sound/cue_player.h"

#include <QFileInfo>

#include "app/folders.h"
#include "app/trivora_app.h"

namespace trivora {

const QList<QPair<QString, QString>>& cue_table() {
  static const QList<QPair<QString, QString>> table = {
      {QStringLiteral("q"), QStringLiteral("question.wav")}, {QStringLiteral("c"), QStringLiteral("clue.wav")},
      {QStringLiteral("r"), QStringLiteral("reveal.wav")},   {QStringLiteral("tick"), QStringLiteral("tick.wav")},
      {QStringLiteral("win"), QStringLiteral("win.wav")},    {QStringLiteral("start"), QStringLiteral("start.wav")},
  };
  return table;
}

void TrivoraApp::open_audio() {
  // Reset before trying, so a failed reopen leaves audio_ok false and no stale sounds.
  audio_ok = false;
  sounds.clear();
  if (!audio || !audio->open()) return;
  audio_ok = true;
  // A file that is absent or fails to load leaves its key out of sounds, and play_sfx then plays
  // nothing for it.
  for (const auto& [key, file] : cue_table()) {
    const QString path = join_path(SFX_FOLDER, file);
    // The mixer's message for a missing file is useless: test the path first.
    if (!QFileInfo(path).isFile()) continue;
    if (auto sound = audio->load_sound(path)) sounds.insert(key, sound);
  }
}

void TrivoraApp::play_sfx(const QString& key) {
  if (sounds_muted.get()) return;
  if (!audio_ok) return;
  const auto sound = sounds.value(key);
  if (!sound) return;
  audio->play_sound(*sound);
}

void TrivoraApp::start_break_music() {
  if (!audio_ok || sounds_muted.get()) return;
  const QString path = join_path(SFX_FOLDER, INTERMISSION_MUSIC_FILE);
  if (!QFileInfo(path).isFile()) return;
  if (audio->music_playing()) audio->stop_music();
  if (!audio->load_music(path)) return;
  audio->play_music_looped();
}

void TrivoraApp::stop_music_for_next_question() {
  if (audio_ok) audio->stop_music();
}

}  // namespace trivora
