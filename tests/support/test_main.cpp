// One QApplication for the whole run; offscreen screens and a silent audio
// driver unless the caller chose others.
#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const QString screens = QDir::tempPath() + QStringLiteral("/trivora_test_screens.json");
  QFile config(screens);
  if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    config.write(R"({"screens":[{"name":"0-host","x":0,"y":0,"width":1920,"height":1080,)"
                 R"("logicalDpi":96,"dpr":1}]})");
    config.close();
  }
  if (!std::getenv("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
  if (!std::getenv("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
