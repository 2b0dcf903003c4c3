// The verification center, and the guest view showing a verified card with
// its hits while the current question's answer also counts.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "snapshots/snapshot_app.h"
#include "snapshots/snapshot_registry.h"

namespace trivora::snapshots {
namespace {

// Five rows of five; the trailing // keep the rows on their own lines.
const QStringList kCard = {"Paris",   "Jupiter", "Oxygen",   "Mozart", "Nile",     //
                           "Everest", "Tokyo",   "Einstein", "Copper", "Picasso",  //
                           "Mercury", "Cairo",   "Hamlet",   "Zeus",   "Amazon",   //
                           "Venus",   "Lima",    "Galileo",  "Iron",   "Sahara",   //
                           "Oslo",    "Dante",   "Neptune",  "Rome",   "Mars"};

// Puts card "7" into the pack, makes every square's answer a question, and marks four of the top
// row played plus two squares elsewhere.
void arm_card_seven(TrivoraApp& app) {
  const QString pack = QStringLiteral("Evening Quiz.xlsx");
  PackCards cards;
  cards.insert(QStringLiteral("7"), kCard);
  app.card_database.insert(pack, cards);
  app.current_quiz_name = pack;
  for (const auto& answer : kCard)
    app.questions.append({QStringLiteral("Which answer is ") + answer + "?", answer, {}, {}});
  for (const char* played : {"PARIS", "JUPITER", "OXYGEN", "MOZART", "CAIRO", "IRON"})
    app.played_answers.insert(QString::fromLatin1(played));
  // Index 4 is Nile, the fifth answer, the one square of the top row not yet in played_answers.
  app.current_q_index = 4;  // Nile: completes the top row
  // The state is given as a plain string here, not as a named constant.
  app.game_state = QStringLiteral("REVEAL");
}

// The center as it opens, with no card armed.
bool render_center(const QString& out_dir) {
  SnapshotApp shot;
  shot.window.show();
  shot.app->open_bingo_menu();
  return save_grab(shot.app->bingo_menu_window, out_dir, QStringLiteral("verification_center.png"));
}

// The center after VERIFY CARD: the verdict under the button, a win and a
// card still short of the pattern.
bool render_center_verdict(const QString& out_dir, const QString& mode, const QString& file) {
  // Types card 7 into the menu's entry and verifies it, as if VERIFY CARD were pressed.
  SnapshotApp shot;
  arm_card_seven(*shot.app);
  // Only the mode differs between the two verdict shots.
  shot.app->current_game_mode.set(mode);
  shot.window.show();
  shot.app->open_bingo_menu();
  shot.app->ent_verify_menu->setText(QStringLiteral("7"));
  shot.app->verify_in_menu();
  return save_grab(shot.app->bingo_menu_window, out_dir, file);
}

bool render_center_verdicts(const QString& out_dir) {
  // The same card is verified under two modes; the file names record the expected verdicts, and &&
  // skips the second shot when the first fails.
  return render_center_verdict(out_dir, QStringLiteral("SINGLE BINGO"),
                               QStringLiteral("verification_center_bingo.png")) &&
         render_center_verdict(out_dir, QStringLiteral("DOUBLE BINGO"),
                               QStringLiteral("verification_center_not_yet.png"));
}

bool render_guest_with_card(const QString& out_dir, int w, int h) {
  SnapshotApp shot;
  arm_card_seven(*shot.app);
  shot.app->open_tv();
  // Fails when open_tv leaves no second window.
  if (!shot.app->second_window) return false;
  shot.app->second_window->resize(w, h);
  shot.app->open_bingo_menu();
  shot.app->ent_verify_menu->setText(QStringLiteral("7"));
  shot.app->verify_in_menu();
  // Runs after verification so the TV view picks up the verified card.
  shot.app->update_tv_loop();
  return save_grab(shot.app->second_window, out_dir, QStringLiteral("guest_verified_card_%1x%2.png").arg(w).arg(h));
}

// Renders at 1280x720, then at 1920x1080 only if the first succeeded.
bool render_guest_views(const QString& out_dir) {
  return render_guest_with_card(out_dir, 1280, 720) && render_guest_with_card(out_dir, 1920, 1080);
}

const Register center_shot("verification_center", render_center);
const Register verdict_shot("verification_verdict", render_center_verdicts);
const Register guest_card_shot("guest_verified_card", render_guest_views);

}  // namespace
}  // namespace trivora::snapshots
