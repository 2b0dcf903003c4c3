// Where the printed sheet goes when no viewer opens it: the desktop's opener
// is asked and its failure heard, and the host is told the sheet's folder.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "app/folders.h"
#include "app/platform.h"
#include "support/app_fixture.h"
#include "support/child_role.h"
#include "support/temp_home.h"

namespace trivora::testing {
namespace {

#ifdef Q_OS_WIN
// On Windows the opener that keeps running is this program: a command
// script is read line by line from the test's folder, which is gone by
// then. It holds the file "shown" until its input closes, when the test
// program ends.
constexpr char kShowingOpener[] = "sheet opener showing the file";
int show_until_input_closes() {
  while (std::getchar() != EOF) {
  }
  return 0;
}
const bool showing_opener_registered = register_child_role(kShowingOpener, &show_until_input_closes);
#endif

// A stand-in for the desktop's opener: a script doing `body`, a shell
// script or, on Windows, a command script (which the system runs with its
// command interpreter).
QString opener_script(const TempHome& home, const QString& name, const QByteArray& body) {
#ifdef Q_OS_WIN
  const QString path = home.file(name + ".cmd");
  const QByteArray text = "@echo off\r\n" + body + "\r\n";
#else
  const QString path = home.file(name);
  const QByteArray text = "#!/bin/sh\n" + body + "\n";
#endif
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// The opener's answer decides: it ends well, it fails (xdg-open's "no
// application for the file" and "the action failed"), it is missing, or it
// still runs because it shows the file itself.
TEST(OpenWithOpener, TheOpenersAnswerSaysWhetherTheSheetWasOpened) {
  TempHome home;
  const QString sheet = home.file("sheet.pdf");
  const struct {
    const char* name;
    QByteArray body;
    int wait_ms;
    bool opened;
  } cases[] = {
#ifdef Q_OS_WIN
      {"opens", "if exist \"%~1\" exit 0\r\nexit 1", 60000, true},
      {"no viewer", "exit 3", 60000, false},
      {"viewer fails", "exit 4", 60000, false},
#else
      {"opens", "test -f \"$1\"", 60000, true},
      {"no viewer", "exit 3", 60000, false},
      {"viewer fails", "exit 4", 60000, false},
      {"shows it itself", "exec sleep 30", 50, true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString opener = opener_script(home, QString::fromLatin1(c.name).replace(' ', '_'), c.body);
    QFile(sheet).open(QIODevice::WriteOnly);
    EXPECT_EQ(open_with_opener(opener, sheet, c.wait_ms), c.opened);
  }
#ifdef Q_OS_WIN
  {
    SCOPED_TRACE("shows it itself");
    // The opener inherits this environment, which names its role.
    const QString role_variable = QStringLiteral("TRIVORA_CHILD_ROLE");
    ASSERT_EQ(child_role_environment(kShowingOpener).value(role_variable), kShowingOpener);
    qputenv(qPrintable(role_variable), kShowingOpener);
    EXPECT_TRUE(open_with_opener(QCoreApplication::applicationFilePath(), sheet, 50));
    qunsetenv(qPrintable(role_variable));
  }
#endif
  EXPECT_FALSE(open_with_opener(home.file("no_such_opener"), sheet, 60000));
  EXPECT_FALSE(open_with_opener(QString(), sheet, 60000));
}

class SheetNotOpened : public AppTest {
 protected:
  void print_one() {
    app().current_quiz_name = "Pack.csv";
    app().questions.clear();
    for (int i = 0; i < 30; ++i) app().questions.append({"Q?", QStringLiteral("Answer %1").arg(i), "", ""});
    harness->dialogs->integer_answers.emplace_back(1);
    app().generate_cards();
  }
  TrivoraApp& app() const { return *harness->app; }
};

// The opener answers false or fails outright (as Windows' shell does): the
// run is done all the same, and one information box names the folder.
TEST_F(SheetNotOpened, TheHostIsToldTheSheetsFolderAndTheRunCounts) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "the opener fails outright" : "no viewer took it");
    TearDown();
    SetUp();
    app().open_file = [throws](const QString&) -> bool {
      if (throws) throw std::runtime_error("There is no application associated with the file");
      return false;
    };
    print_one();
    EXPECT_TRUE(harness->dialogs->of_kind("error").isEmpty());
    const auto infos = harness->dialogs->of_kind("info");
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0].title, "Cards Printed");
    const QString sheet = harness->home.file("Desktop/PRINTED_CARDS/Trivora_Pack.pdf");
    const QStringList lines = infos[0].text.split('\n');
    EXPECT_TRUE(lines.contains(QDir::toNativeSeparators(QFileInfo(sheet).absolutePath())))
        << infos[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(sheet));
    EXPECT_EQ(app().card_database.value("Pack.csv").keys(), QStringList{"1"});
    EXPECT_TRUE(read_file(CARDS_FILE).contains("Pack.csv"));
  }
}

}  // namespace
}  // namespace trivora::testing
