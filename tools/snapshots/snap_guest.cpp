// guest_<scene>_<w>x<h>.png: the audience window in every scene at the
// opening size and at full HD.
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include "guest/guest_painter.h"
#include "guest/guest_show.h"
#include "guest/guest_window.h"
#include "guest/qr_code.h"
#include "show/show_texts.h"
#include "snapshots/snapshot_app.h"
#include "snapshots/snapshot_registry.h"

namespace trivora::snapshots {
namespace {

// One question with two clues, three answers already played, DOUBLE mode, and 13 of 20 countdown
// seconds left.
void arm_sample_show(TrivoraApp& app) {
  app.questions = {
      {QStringLiteral("Which planet in our solar system is known as the Red Planet because of the iron oxide on "
                      "its surface?"),
       QStringLiteral("Mars"), QStringLiteral("It is the fourth planet from the Sun"),
       QStringLiteral("Its two small moons are Phobos and Deimos")},
  };
  app.current_q_index = 0;
  app.history_list = {QStringLiteral("PARIS"), QStringLiteral("EVEREST"), QStringLiteral("MARS")};
  app.played_answers = {QStringLiteral("PARIS"), QStringLiteral("EVEREST"), QStringLiteral("MARS")};
  app.current_game_mode.set(MODE_DOUBLE);
  app.max_countdown = 20.0;
  app.current_countdown = 13.0;
}

// Every scene starts from the full sample show, so one scene's countdown does not carry into the
// next; verification_active is cleared here because arm_sample_show leaves it alone.
void set_scene(TrivoraApp& app, const QString& scene) {
  arm_sample_show(app);
  app.verification_active = false;
  if (scene == "idle") {
    app.game_state = STATE_IDLE;
    // Idle has no current question (-1) and no countdown.
    app.current_q_index = -1;
    app.current_countdown = 0.0;
  } else if (scene == "question") {
    app.game_state = STATE_QUESTION;
  } else if (scene == "clue1") {
    app.game_state = STATE_CLUE1;
  } else if (scene == "clue2") {
    app.game_state = STATE_CLUE2;
    // Each timed scene sets its own remaining time over the sample's 13 seconds.
    app.current_countdown = 4.0;
  } else if (scene == "reveal") {
    app.game_state = STATE_REVEAL;
    app.current_countdown = 7.5;
  } else if (scene == "gap") {
    app.game_state = STATE_BETWEEN;
    app.current_countdown = 2.4;
  } else if (scene == "intermission") {
    app.game_state = STATE_BREAK;
    app.break_timer_remaining = 599.9;
  } else if (scene == "verification") {
    // Verification overlays a card on the reveal scene, for card "27" with 25 items.
    app.game_state = STATE_REVEAL;
    app.verification_active = true;
    app.verification_cid = QStringLiteral("27");
    app.verification_items = {"Paris",
                              "Tokyo",
                              "Mars",
                              "Jupiter",
                              "Leonardo da Vinci",
                              "Everest",
                              "Amazon",
                              "Oxygen",
                              "Shakespeare",
                              "Pacific Ocean",
                              "Canberra",
                              "Mount Kilimanjaro",
                              "Mercury",
                              "Beethoven",
                              "Blue Whale",
                              "Nile",
                              "Photosynthesis",
                              "Saturn",
                              "Picasso",
                              "Antarctica",
                              "Helium",
                              "Great Wall of China",
                              "Venus",
                              "Mozart",
                              "Sahara"};
  }
}

// Opens the real TV window and grabs its canvas for 8 scenes at 2 sizes, 16 files in all.
bool render_guest(const QString& out_dir) {
  SnapshotApp shot;
  TrivoraApp& app = *shot.app;
  app.open_tv();
  auto* window = qobject_cast<GuestWindow*>(app.second_window.data());
  // Fails when the second window is missing or is not a GuestWindow.
  if (!window) return false;
  bool ok = true;
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    window->resize(size);
    // Lets the resize take effect before any scene is grabbed.
    QCoreApplication::processEvents();
    for (const char* scene : {"idle", "question", "clue1", "clue2", "reveal", "gap", "intermission", "verification"}) {
      set_scene(app, QString::fromLatin1(scene));
      // Pushes the scene just set into the TV window before grabbing.
      app.update_tv_loop();
      const QPixmap picture = window->canvas()->grab();
      // For example "guest_clue2_1920x1080.png".
      const QString name = QStringLiteral("guest_%1_%2x%3.png").arg(scene).arg(size.width()).arg(size.height());
      // The grab must match the window size exactly; with "&& ok" last, every scene is still saved
      // after a failure.
      ok = picture.size() == size && picture.save(out_dir + "/" + name) && ok;
    }
  }
  return ok;
}

// guest_join_<scene>_<w>x<h>.png: the same scenes with the join badge on
// (J), at full HD and at 4:3, painted as the TV window paints them.
bool render_guest_join(const QString& out_dir) {
  // No window here: each scene is composed from guest_show and painted straight into an image, 6
  // scenes at 2 sizes, 12 files.
  SnapshotApp shot;
  TrivoraApp& app = *shot.app;
  const QString url = QStringLiteral("http://192.168.1.20:8080/j/7KMQ4TXA");
  bool ok = true;
  for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
    for (const char* scene : {"idle", "question", "clue2", "reveal", "gap", "intermission"}) {
      set_scene(app, QString::fromLatin1(scene));
      GuestShow show = guest_show(app);
      // The QR image and the text both carry the same URL.
      show.join_qr = qr_image(url.toLatin1());
      show.join_text = url;
      QImage picture(size, QImage::Format_RGB32);
      // 3780 dots per metre is about 96 dpi (3780 / 39.37).
      picture.setDotsPerMeterX(3780);
      picture.setDotsPerMeterY(3780);
      // The image starts uninitialised, so it is filled black before painting.
      picture.fill(Qt::black);
      QPainter painter(&picture);
      paint_display_list(painter, compose_guest_scene(show, size.width(), size.height()));
      // Painting must end before the image is saved.
      painter.end();
      const QString name = QStringLiteral("guest_join_%1_%2x%3.png").arg(scene).arg(size.width()).arg(size.height());
      ok = picture.save(out_dir + "/" + name) && ok;
    }
  }
  return ok;
}

// Each registered name becomes one "ok"/"FAILED" line in the main program's report.
const Register kGuest("guest", render_guest);
const Register kGuestJoin("guest_join", render_guest_join);

}  // namespace
}  // namespace trivora::snapshots
