// The console on a small laptop screen (1366x768) with a phone's claim
// waiting and the show in an intermission, and the manual's Phones page.
#include <QApplication>
#include <QDateTime>
#include <QTabWidget>
#include <QWidget>

#include "phones/phone_cards.h"
#include "show/show_texts.h"
#include "snapshots/snapshot_app.h"
#include "snapshots/snapshot_registry.h"

namespace trivora::snapshots {
namespace {

// Two claims are restored, card 12 and card 40, with differing flag and tag values; claim pausing
// is switched on.
bool render_claim_waiting(const QString& out_dir) {
  SnapshotApp shot;
  shot.window.resize(1366, 768);
  shot.app->phone_cards->set_pause_on_claim(true);
  shot.app->phone_cards->restore_claims(
      {CardClaim{QStringLiteral("12"), false, QDateTime::currentDateTimeUtc(), QByteArray("guest")},
       CardClaim{QStringLiteral("40"), true, QDateTime::currentDateTimeUtc(), QByteArray("other")}});
  shot.app->game_state = STATE_BREAK;
  // 421 seconds is 7 minutes 1 second left in the break.
  shot.app->break_timer_remaining = 421.0;
  // Called after game_state is set, so the clock is shown for the break.
  shot.app->show_break_clock();
  return save_grab(&shot.window, out_dir, QStringLiteral("console_1366_claim.png"));
}

bool render_phones_manual(const QString& out_dir) {
  SnapshotApp shot;
  shot.app->show_manual();
  // Finds the visible top-level "Manual" window and fails if there is none or it has no
  // "manual_pages" tabs.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowTitle() != QStringLiteral("Manual") || !window->isVisible()) continue;
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("manual_pages"));
    if (!pages) return false;
    // Index 2 is the third tab, the Phones page.
    pages->setCurrentIndex(2);
    return save_grab(window, out_dir, QStringLiteral("manual_phones.png"));
  }
  return false;
}

const Register claim_shot("claim", render_claim_waiting);
const Register phones_manual_shot("phones_manual", render_phones_manual);

}  // namespace
}  // namespace trivora::snapshots
