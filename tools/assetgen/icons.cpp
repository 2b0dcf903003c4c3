// Makes the desktop icons the package installs into the hicolor theme: the
// logo at 48, 128 and 256 pixels (48x48.png, 128x128.png, 256x256.png) and
// as a scalable picture (logo.svg), all from the logo's one description.
//
//   trivora_assetgen_icons [OUTDIR]      (default: packaging/icons)
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

#include "assetgen/logo.h"

namespace {

bool save_png(int size, const QString& out) {
  const QString path = out + QStringLiteral("/%1x%1.png").arg(size);
  QImageWriter writer(path, "png");
  if (writer.write(trivora::assetgen::draw_logo(size))) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
  return false;
}

bool save_svg(const QString& out) {
  QFile file(out + QStringLiteral("/logo.svg"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      file.write(trivora::assetgen::logo_svg().toUtf8()) >= 0 && file.flush())
    return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("packaging/icons");
  QDir().mkpath(out);
  bool ok = true;
  for (int size : {48, 128, 256}) ok = save_png(size, out) && ok;
  ok = save_svg(out) && ok;
  return ok ? 0 : 1;
}
