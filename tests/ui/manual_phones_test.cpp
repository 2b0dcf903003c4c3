// The manual's Phones page: joining, the Wi-Fi, digital cards, claims and
// the phones' keys, in the words of the key table.

#include <QApplication>
#include <QTabWidget>
#include <QTextEdit>

#include "support/app_fixture.h"
#include "ui/show_keys.h"

namespace trivora::testing {
namespace {

TEST(ManualPhones, ThePhonesPageTellsHowGuestsJoinClaimAndWhichKeysServeThem) {
  AppHarness h;
  h.app->show_manual();
  QTabWidget* pages = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Manual" && w->isVisible()) pages = w->findChild<QTabWidget*>("manual_pages");
  ASSERT_NE(pages, nullptr);
  auto* page = qobject_cast<QTextEdit*>(pages->widget(pages->count() - 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pages->tabText(pages->count() - 1), "Phones");
  EXPECT_TRUE(page->isReadOnly());
  const QString text = page->toPlainText();
  for (const char* part : {"HOW GUESTS JOIN", "QR code", "THE WI-FI", "a small router of your own", "DIGITAL CARDS",
                           "CLAIMS", "PAUSE ON CLAIM", "already confirmed at", "NEW CODE asks first"})
    EXPECT_TRUE(text.contains(part)) << part;
  // Each phone key as the key table names it.
  for (const KeyHelp& row : key_help()) {
    if (row.keys != "P" && row.keys != "J" && row.keys != "V") continue;
    const QString action = row.does.section(':', 0, 0).section(" on / off", 0, 0);
    EXPECT_TRUE(text.contains("   - " + row.keys + ": " + action)) << row.keys.toStdString();
  }
}

}  // namespace
}  // namespace trivora::testing
