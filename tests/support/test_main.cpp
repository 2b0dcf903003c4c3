// One QApplication for the whole run (a QGuiApplication for the core tests,
// which link no widgets); offscreen screens and a silent audio driver unless
// the caller chose others.
#ifdef TRIVORA_CORE_TESTS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/verify.h"
#ifndef TRIVORA_CORE_TESTS
#include "support/child_role.h"
#endif

int main(int argc, char** argv) {
  // Plain "offscreen" gets the 1920x1080 screen the tests are written for,
  // from one screen file per test process: ctest runs several at once. A
  // child role inherits its parent's setting and writes no file of its own.
  QString screens;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    // The platform's options are split at colons, so on Windows the file
    // is named relative to the working folder: a drive letter would cut it.
    const QString name = QStringLiteral("trivora_test_screens_%1.json").arg(getpid());
#ifdef Q_OS_WIN
    screens = name;
#else
    screens = QDir::tempPath() + QLatin1Char('/') + name;
#endif
    QFile config(screens);
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      config.write(R"({"screens":[{"name":"0-host","x":0,"y":0,"width":1920,"height":1080,)"
                   R"("logicalDpi":96,"dpr":1}]})");
      config.close();
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
  }
  if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");
  // Whatever the build type, a broken invariant fails the test that hit it.
  trivora::set_verify_fatal(true);
  int result = 0;
  {
    TestApplication application(argc, argv);
#ifndef TRIVORA_CORE_TESTS
    // A test that needs a process of its own to kill starts this program
    // again in a child role.
    if (const auto status = trivora::testing::run_child_role()) return *status;
#endif
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!screens.isEmpty()) QFile::remove(screens);
  return result;
}
