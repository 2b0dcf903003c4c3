// One QApplication for the whole run; offscreen screens and a silent audio
// driver unless the caller chose others.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char** argv) {
  // One screen file per test process: ctest runs several at once.
  const QString screens = QDir::tempPath() + QStringLiteral("/trivora_test_screens_%1.json").arg(getpid());
  QFile config(screens);
  if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    config.write(R"({"screens":[{"name":"0-host","x":0,"y":0,"width":1920,"height":1080,)"
                 R"("logicalDpi":96,"dpr":1}]})");
    config.close();
  }
  // Plain "offscreen" gets the 1920x1080 screen the tests are written for.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
  if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");
  int result = 0;
  {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  QFile::remove(screens);
  return result;
}
