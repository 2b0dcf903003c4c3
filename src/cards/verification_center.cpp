#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>

#include "app/trivora_app.h"
#include "cards/card_check.h"
#include "cards/verification_window.h"
#include "show/hit_context.h"
#include "show/hit_rule.h"
#include "show/show_texts.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

// Takes the center away without it asking for a resume of its own.
void dismiss_center(QPointer<QWidget>& field) {
  QPointer<QWidget> window = field;
  field = nullptr;
  if (auto* center = dynamic_cast<VerificationWindow*>(window.data())) {
    center->dismiss();
  } else if (window) {
    window->hide();
    window->deleteLater();
  }
}

}  // namespace

void TrivoraApp::open_bingo_menu() {
  is_paused = true;
  // Replacing the window is no resume: the pause and the overlay stay.
  dismiss_center(bingo_menu_window);

  VerificationWindow::Actions actions;
  actions.verify = [this] { verify_in_menu(); };
  actions.resume = [this](const QString& mode) { resume_game(mode); };
  auto* center = new VerificationWindow(root, std::move(actions));
  bingo_menu_window = center;
  ent_verify_menu = center->entry();
  center->show();
  center->activateWindow();
  center->entry()->setFocus(Qt::OtherFocusReason);
  journal_show();
  show_feed.tell(ShowFeed::Verification);
}

void TrivoraApp::verify_in_menu() {
  // Compared as text: " 7 " finds card 7, "07" does not.
  const QString card_id = ent_verify_menu ? trim_text(ent_verify_menu->text()) : QString();
  const PackCards cards = card_database.value(current_quiz_name);
  if (!card_database.contains(current_quiz_name) || !cards.contains(card_id)) {
    dialogs->warning(QStringLiteral("Error"), QStringLiteral("ID Not Recognized"));
    return;
  }

  const QStringList squares = cards.value(card_id);
  verification_active = true;
  verification_cid = card_id;
  verification_wins = false;
  // The guest view draws exactly 25 squares; a hand-edited entry of another
  // length is shown cut or padded to that and never judged a winner.
  verification_items = overlay_squares(squares);

  const QString mode = current_game_mode.get();
  const CardVerdict verdict = judge_card(squares, hit_context(*this), mode);
  verification_wins = verdict.wins;
  // In words too, for a host who muted the cues or has no sound device.
  if (auto* center = dynamic_cast<VerificationWindow*>(bingo_menu_window.data())) {
    const VerdictText text = verdict_text(card_id, verdict, mode);
    center->show_verdict(text.headline, text.progress, text.wins);
  }
  if (verdict.wins) play_sfx(CUE_WIN);
  journal_show();
  show_feed.tell(ShowFeed::Verification);
}

void TrivoraApp::resume_game(const QString& mode) {
  if (!mode.isEmpty()) set_mode(mode);
  verification_active = false;
  verification_wins = false;
  is_paused = false;
  dismiss_center(bingo_menu_window);
  show_feed.tell(ShowFeed::Verification | ShowFeed::Step);
  focus_main_window();
  journal_show();
}

}  // namespace trivora
