// trivora_snapshots OUTDIR: renders every screen offscreen to PNG files.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

#include "snapshots/snapshot_registry.h"

// Renders every registered snapshot into OUTDIR and prints one status line per renderer.
int main(int argc, char** argv) {
  // Set before QApplication is built, and only when the caller has not chosen a platform or audio
  // driver already.
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!std::getenv("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  // Missing OUTDIR exits with 2, apart from 1 for failed renders.
  if (argc < 2) {
    std::fprintf(stderr, "usage: trivora_snapshots OUTDIR\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);
  int failures = 0;
  // std::map visits renderers in name order; the exit code is 1 if any of them failed.
  for (const auto& [name, render] : trivora::snapshots::registry()) {
    const bool ok = render(out);
    std::printf("%-24s %s\n", name.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
