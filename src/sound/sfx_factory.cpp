#include "sound/sfx_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/folders.h"
#include "base/logging.h"
#include "sound/tone_synthesis.h"

namespace trivora {

namespace {

// Anything at the path counts, a dangling link included: what the host put
// there wins over a generated tone.
bool something_at(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

void SFXFactory::generate_all() {
  QDir().mkpath(SFX_FOLDER);
  for (const ToneFile& row : tone_table()) {
    const QString path = join_path(SFX_FOLDER, row.file);
    if (something_at(path)) continue;
    create_wave(path, row.tones);
  }
}

void SFXFactory::create_wave(const QString& path, const QList<Tone>& tones) {
  // Written beside the target and moved into place whole: a half-written cue
  // left at the path (a full disk) would never be regenerated and would stay
  // broken on every later start-up. No sync to disk: a sync per file would
  // cost the first launch several times the synthesis, for a risk that only
  // a power cut at that very moment poses.
  const QByteArray bytes = tone_wave_bytes(tones);
  const QString part = path + QStringLiteral(".part");
  QFile out(part);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qCWarning(log_sound) << "Cannot write the cue" << part << ":" << out.errorString();
    return;
  }
  const bool written = out.write(bytes) == bytes.size() && out.flush();
  out.close();
  // rename never replaces: whatever appeared at the path meanwhile wins.
  if (!written || out.error() != QFileDevice::NoError || !QFile::rename(part, path)) {
    qCWarning(log_sound) << "The cue" << path << "was not written:" << out.errorString();
    QFile::remove(part);
  }
}

}  // namespace trivora
