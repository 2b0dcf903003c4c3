/*
 * Tests the TV-side guest window that app().open_tv() opens and that app().update_tv_loop()
 * redraws. They check the window's size, title and focus, that reopening replaces it and that
 * closing ends the redraw loop. They check the display list the loop rebuilds from the app's game
 * fields, and how the background image is read once and resampled per size. They finish with
 * full-screen keys and painted pixels. The helpers read the canvas's display list, list its roles
 * in order and count open guest windows.
 */
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "guest/guest_painter.h"
#include "guest/guest_scene.h"
#include "guest/guest_window.h"
#include "show/show_texts.h"
#include "support/app_fixture.h"
#include "ui/palette.h"

namespace trivora {
namespace {

using testing::AppTest;

// Yields null when second_window is empty or holds something other than a GuestWindow, since
// qobject_cast passes null through.
GuestWindow* guest(TrivoraApp& app) { return qobject_cast<GuestWindow*>(app.second_window.data()); }

// Call only while tv_canvas holds a GuestCanvas: the cast result is dereferenced directly.
const DisplayList& shown(TrivoraApp& app) { return qobject_cast<GuestCanvas*>(app.tv_canvas.data())->display_list(); }

// Keeps the display list's order, so comparing role lists checks both which items are drawn and
// their stacking.
QStringList roles(const DisplayList& list) {
  QStringList names;
  for (const auto& item : list) names << item.role;
  return names;
}

// Counts top-level GuestWindows across the whole application, so a replaced window that lingered
// would show up as a second one.
int guest_windows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<GuestWindow*>(widget)) ++count;
  return count;
}

// Delivers pending deleteLater events at once, so QPointers to a closed window clear without
// running an event loop.
void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class GuestViewTest : public AppTest {
 protected:
  // A two-question pack with index 1 makes the second question current, and the tests below expect
  // the heading "QUESTION 2" from it. Both answers sit upper-cased in history and played answers;
  // the heading and the overlay's hit colours are read from those.
  void arm_question(const QString& state) {
    app().questions = {{"First question?", "alpha", "c1", "c2"}, {"Second one?", "Beta", "hint", "more"}};
    app().current_q_index = 1;
    app().game_state = state;
    app().history_list = {"ALPHA", "BETA"};
    app().played_answers = {"ALPHA", "BETA"};
  }
  // Saves a solid-colour image in the harness home folder. EXPECT rather than ASSERT lets a failed
  // save still return the path, so the later background checks fail instead.
  QString write_background(const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = harness->home.file(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
};

// A missing background file gives no raw image, and the list holds only the title and pattern
// drawn on the black window.
TEST_F(GuestViewTest, OpensOneBlackWindowAtTheOpeningSizeAndKeepsRedrawing) {
  app().tv_bg_path = harness->home.file("missing.jpg");
  app().open_tv();
  GuestWindow* window = guest(app());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "GUEST VIEW BROADCAST");
  EXPECT_EQ(window->size(), QSize(1280, 720));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(app().tv_canvas.data(), window->canvas());
  EXPECT_EQ(window->canvas()->size(), QSize(1280, 720));
  EXPECT_EQ(window->canvas()->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(app().tv_raw_image.has_value());
  EXPECT_EQ(roles(shown(app())), QStringList({"title", "pattern"}));
  EXPECT_TRUE(window->redraw_pending());
}

// The first window is shrunk to 640x360 so that seeing 1280x720 afterwards proves the window is a
// new one, not the old one reused.
TEST_F(GuestViewTest, ReopeningReplacesTheWindowWithAFreshOne) {
  app().open_tv();
  QPointer<QWidget> first = app().second_window;
  first->resize(640, 360);
  app().open_tv();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(guest_windows(), 1);
  EXPECT_EQ(app().second_window->size(), QSize(1280, 720));
  EXPECT_TRUE(guest(app())->redraw_pending());
}

// The canvas takes no focus, so the console stays the active window, and destroying the harness
// destroys the guest window too.
TEST_F(GuestViewTest, KeyboardGoesBackToTheConsoleAndTheWindowEndsWithIt) {
  harness->window->show();
  app().open_tv();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), harness->window.get());
  QPointer<QWidget> window = app().second_window;
  harness.reset();
  EXPECT_TRUE(window.isNull());
}

// The first loop after closing notices the window is gone and drops tv_canvas; the second finds no
// canvas.
TEST_F(GuestViewTest, ClosedWindowEndsTheLoopQuietlyAndCanBeReopened) {
  app().open_tv();
  app().second_window->close();
  flush_deletes();
  EXPECT_TRUE(app().second_window.isNull());
  app().update_tv_loop();
  EXPECT_TRUE(app().tv_canvas.isNull());
  app().update_tv_loop();  // with no canvas the loop simply ends
  app().open_tv();
  EXPECT_EQ(guest_windows(), 1);
  EXPECT_FALSE(app().tv_canvas.isNull());
}

// At 400x90 the loop leaves the opening list and keeps the redraw pending; at 400x300 the question
// is drawn.
TEST_F(GuestViewTest, TooSmallWindowKeepsItsLastDrawingUntilEnlarged) {
  app().open_tv();
  arm_question(STATE_QUESTION);
  app().second_window->resize(400, 90);
  app().update_tv_loop();
  EXPECT_EQ(roles(shown(app())), QStringList({"title", "pattern"}));
  EXPECT_TRUE(guest(app())->redraw_pending());

  app().second_window->resize(400, 300);
  app().update_tv_loop();
  EXPECT_EQ(roles(shown(app())), QStringList({"box", "title", "pattern", "heading", "question"}));
}

// With 4 of 8 seconds left the bar is expected at 516 pixels wide, the width at half the
// countdown.
TEST_F(GuestViewTest, RedrawShowsTheFieldsAsTheyStandNow) {
  app().open_tv();
  arm_question(STATE_REVEAL);
  app().current_countdown = 4;
  app().max_countdown = 8;
  app().update_tv_loop();
  const DisplayList& list = shown(app());
  EXPECT_EQ(find_role(list, "heading")->text, "QUESTION 2");
  EXPECT_EQ(find_role(list, "question")->text, "Second one?");
  EXPECT_EQ(find_role(list, "answer")->text, "BETA");
  EXPECT_NEAR(find_role(list, "bar")->rect.width(), 516, 1e-6);

  // The same answer played again does not advance the heading.
  app().questions.append({"Third?", " beta ", "", ""});
  // " beta " differs from the played "BETA" only by spaces and case, and still counts as played.
  app().current_q_index = 2;
  app().update_tv_loop();
  EXPECT_EQ(find_role(shown(app()), "heading")->text, "QUESTION 2");

  // An index outside the pack (hand-edited data) counts as no question.
  app().current_q_index = 7;
  // Index 7 lies beyond the three questions now in the pack.
  app().update_tv_loop();
  EXPECT_EQ(roles(shown(app())), QStringList({"title", "pattern"}));
}

// The card has three items, while the overlay draws 25 cells. "Alpha " and "beta" match the played
// ALPHA and BETA despite case and spaces, so they are green. "gamma" stays slate until GAMMA is
// played, and the fourth cell has no item.
TEST_F(GuestViewTest, OverlayColoursHitsAfreshAtEveryRedraw) {
  app().open_tv();
  arm_question(STATE_CLUE1);
  app().verification_active = true;
  app().verification_cid = "42";
  app().verification_items = {"Alpha ", "beta", "gamma"};  // a short, hand-edited card
  auto fills = [&] {
    QList<QColor> found;
    for (const auto& item : shown(app()))
      if (item.role == "cell") found << item.fill;
    return found;
  };
  // The hit green is spelled out here, and the painter test below uses the same value.
  const QColor green("#15803d"), slate(ORVANE_SLATE);
  app().update_tv_loop();
  const QStringList order = roles(shown(app()));
  EXPECT_GT(order.indexOf("overlay_cover"), order.indexOf("title"));  // the cover hides the title
  EXPECT_EQ(fills().mid(0, 4), QList<QColor>({green, green, slate, slate}));
  EXPECT_EQ(fills().size(), 25);

  app().played_answers.insert("GAMMA");
  app().update_tv_loop();
  EXPECT_EQ(fills().mid(0, 4), QList<QColor>({green, green, green, slate}));
}

// The cache key stays the same across a redraw at an unchanged size, so nothing was resampled. At
// 800x450 a new image is made, and the flat source colour survives the resize at its centre.
TEST_F(GuestViewTest, BackgroundIsReadOnceAndResampledOnlyWhenTheSizeChanges) {
  app().tv_bg_path = write_background("bg.png", {64, 36}, QColor(10, 120, 200));
  app().open_tv();
  ASSERT_TRUE(app().tv_raw_image.has_value());
  ASSERT_TRUE(app().tv_bg_image_ref.has_value());
  EXPECT_EQ(app().tv_bg_image_ref->size(), QSize(1280, 720));
  EXPECT_EQ(app().last_tv_w, 1280);
  EXPECT_EQ(app().last_tv_h, 720);
  EXPECT_EQ(shown(app()).first().role, "background");
  const qint64 cached = app().tv_bg_image_ref->cacheKey();

  QFile::remove(app().tv_bg_path);  // the redraw itself never touches the file
  app().update_tv_loop();
  EXPECT_EQ(app().tv_bg_image_ref->cacheKey(), cached);

  app().second_window->resize(800, 450);
  app().update_tv_loop();
  EXPECT_EQ(app().tv_bg_image_ref->size(), QSize(800, 450));
  EXPECT_EQ(app().tv_bg_image_ref->pixel(400, 225), qRgb(10, 120, 200));
}

// Reopening with an undecodable file keeps the 32x18 image read before and its 1280x720 resample.
TEST_F(GuestViewTest, UnreadableBackgroundKeepsWhatWasReadBefore) {
  app().tv_bg_path = write_background("bg.png", {32, 18}, Qt::red);
  app().open_tv();
  ASSERT_TRUE(app().tv_raw_image.has_value());

  app().tv_bg_path = harness->home.file("corrupt.jpg");
  testing::write_file(app().tv_bg_path, QByteArray("\xff\xd8\xff\xe0 not really a jpeg"));
  app().open_tv();
  ASSERT_TRUE(app().tv_raw_image.has_value());
  EXPECT_EQ(app().tv_raw_image->size(), QSize(32, 18));
  EXPECT_EQ(app().tv_bg_image_ref->size(), QSize(1280, 720));
}

// With nothing read before, a corrupt file leaves no raw image and no background item.
TEST_F(GuestViewTest, CorruptBackgroundOnFirstOpeningLeavesTheWindowBlack) {
  app().tv_bg_path = harness->home.file("corrupt.png");
  testing::write_file(app().tv_bg_path, "\x89PNG garbage");
  app().open_tv();
  EXPECT_FALSE(app().tv_raw_image.has_value());
  EXPECT_EQ(roles(shown(app())), QStringList({"title", "pattern"}));
}

// A 9000-pixel-wide source is decoded to at most 4096 wide, then resampled to the window.
TEST_F(GuestViewTest, HugeBackgroundIsScaledDownWhileDecoded) {
  app().tv_bg_path = write_background("wide.png", {9000, 40}, Qt::darkGreen);
  app().open_tv();
  ASSERT_TRUE(app().tv_raw_image.has_value());
  EXPECT_LE(app().tv_raw_image->width(), 4096);
  EXPECT_EQ(app().tv_bg_image_ref->size(), QSize(1280, 720));
}

// F11 and a double-click on the canvas both toggle full screen; Escape only leaves it. Through it
// all the window stays open.
TEST_F(GuestViewTest, DoubleClickAndF11ToggleFullScreenEscapeLeavesIt) {
  app().open_tv();
  GuestWindow* window = guest(app());
  QTest::keyClick(window, Qt::Key_F11);
  EXPECT_TRUE(window->isFullScreen());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
  QTest::mouseDClick(window->canvas(), Qt::LeftButton);
  EXPECT_TRUE(window->isFullScreen());
  QTest::mouseDClick(window->canvas(), Qt::LeftButton);
  EXPECT_FALSE(window->isFullScreen());
  QTest::keyClick(window, Qt::Key_Escape);  // outside full screen Escape changes nothing
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_FALSE(app().second_window.isNull());
}

// With the countdown full (8 of 8), the bar spans the middle of the bottom edge at x 640.
TEST_F(GuestViewTest, PaintedWindowShowsBoxAnswerFrameAndBar) {
  app().open_tv();
  arm_question(STATE_REVEAL);
  app().current_countdown = 8;
  app().max_countdown = 8;
  app().update_tv_loop();
  const QImage picture = guest(app())->canvas()->grab().toImage();
  ASSERT_EQ(picture.size(), QSize(1280, 720));
  EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(80, 300), QColor(ORVANE_NAVY));   // inside the box
  EXPECT_EQ(picture.pixelColor(64, 300), QColor(ORVANE_CYAN));   // its outline
  EXPECT_EQ(picture.pixelColor(640, 656), QColor(ORVANE_CYAN));  // the full bar
  const QRectF frame = find_role(shown(app()), "answer_box")->rect;
  // Eight pixels inside the answer frame's left edge the fill is black, while the edge itself is
  // pink.
  EXPECT_EQ(picture.pixelColor(int(frame.left() + 8), int(frame.center().y())), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(int(frame.left()), int(frame.center().y())), QColor(ORVANE_PINK));
}

// Composes and paints a scene without the app, onto a red-filled image: black at the corner proves
// the overlay cover is opaque. The first two cells are sampled 179 pixels apart on the same row.
TEST(GuestPainter, OverlayCellsPaintGreenAndSlate) {
  GuestShow show;
  show.game_state = STATE_IDLE;
  show.game_mode = MODE_SINGLE;
  show.verification_active = true;
  show.hits.played_answers = {"HIT"};
  show.verification_items = {"hit", "miss"};
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  QPainter painter(&image);
  paint_display_list(painter, compose_guest_scene(show, 1280, 720));
  painter.end();
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));               // the cover hides everything
  EXPECT_EQ(image.pixelColor(200, 100), QColor("#15803d"));           // first cell, a hit
  EXPECT_EQ(image.pixelColor(200 + 179, 100), QColor(ORVANE_SLATE));  // second cell
  EXPECT_EQ(image.pixelColor(640, 30), QColor(ORVANE_NAVY));          // the panel above the card
}

}  // namespace
}  // namespace trivora
