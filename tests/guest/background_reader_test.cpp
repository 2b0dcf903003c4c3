// A background larger than full HD is read off the GUI thread: the TV
// window opens at once on the plain background and the picture follows.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "guest/background_reader.h"
#include "guest/guest_scene.h"
#include "guest/guest_window.h"
#include "support/app_fixture.h"

namespace trivora {
namespace {

using testing::AppTest;

// Lists the roles of the TV canvas's display list in draw order; the cast assumes tv_canvas holds
// a GuestCanvas, so call it only after open_tv.
QStringList roles(TrivoraApp& app) {
  QStringList names;
  for (const auto& item : qobject_cast<GuestCanvas*>(app.tv_canvas.data())->display_list()) names << item.role;
  return names;
}

// Every pool read finished and its report delivered.
void finish_reads() {
  // Waiting on the pool finishes the reads, but their results arrive as queued events, so a few
  // event-loop rounds follow to deliver them.
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class LargeBackground : public AppTest {
 protected:
  // Writes a single-colour picture into the harness home at quality 60, the format following the
  // file's suffix, and returns its path.
  QString picture(const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = harness->home.file(name);
    EXPECT_TRUE(image.save(path, nullptr, 60));
    return path;
  }
};

TEST_F(LargeBackground, OnlyPicturesLargerThanFullHdAreReadLater) {
  const struct {
    QSize size;
    bool later;
  } cases[] = {{{1920, 1080}, false}, {{1080, 1920}, false}, {{1921, 1080}, true}, {{4000, 3000}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(read_background_later(picture("p.jpg", c.size, Qt::gray)), c.later) << c.size.width();
  // A file that does not exist is not deferred either.
  EXPECT_FALSE(read_background_later(harness->home.file("missing.jpg")));
}

TEST_F(LargeBackground, TheWindowOpensOnThePlainBackgroundAndThePictureFollows) {
  app().tv_bg_path = picture("big.jpg", {2600, 1500}, QColor(200, 30, 30));
  app().open_tv();
  // The first redraw has come and gone without the picture.
  ASSERT_FALSE(app().tv_canvas.isNull());
  EXPECT_FALSE(roles(app()).contains("background"));
  EXPECT_FALSE(app().tv_raw_image.has_value());

  finish_reads();
  ASSERT_TRUE(app().tv_raw_image.has_value());
  EXPECT_EQ(app().tv_raw_image->size(), QSize(2600, 1500));
  ASSERT_TRUE(app().tv_bg_image_ref.has_value());
  // The raw picture keeps its 2600×1500 size while the reference image is scaled to the window.
  EXPECT_EQ(app().tv_bg_image_ref->size(), app().second_window->size());
  EXPECT_EQ(app().last_tv_w, app().second_window->width());
  EXPECT_EQ(roles(app()).value(0), "background");
  const QColor middle = app().tv_bg_image_ref->pixelColor(640, 360);
  // JPEG at quality 60 shifts colours, hence a tolerance of 8 on the red 200.
  EXPECT_NEAR(middle.red(), 200, 8);
  EXPECT_TRUE(qobject_cast<GuestWindow*>(app().second_window.data())->redraw_pending());
}

TEST_F(LargeBackground, AReadForAWindowReplacedOrClosedMeanwhileIsDropped) {
  app().tv_bg_path = picture("big.jpg", {2600, 1500}, Qt::red);
  app().open_tv();
  app().tv_bg_path = picture("small.png", {64, 36}, Qt::blue);
  app().open_tv();  // the new window reads the small picture at once
  // The large read for the replaced window also finishes here, yet the raw image stays the small
  // 64×36 one.
  finish_reads();
  ASSERT_TRUE(app().tv_raw_image.has_value());
  EXPECT_EQ(app().tv_raw_image->size(), QSize(64, 36));

  app().tv_bg_path = harness->home.file("big.jpg");
  app().open_tv();
  // Closing the window before the read finishes must leave no raw image behind.
  app().second_window->close();
  finish_reads();
  EXPECT_FALSE(app().tv_raw_image.has_value());
}

TEST_F(LargeBackground, ALargePictureThatCannotBeReadLeavesThePlainBackground) {
  const QString path = picture("broken.jpg", {3000, 2000}, Qt::green);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.resize(600);  // the header survives, the picture does not
  file.close();
  app().tv_bg_path = path;
  app().open_tv();
  finish_reads();
  // A redraw after the failed read still has no background and keeps the canvas.
  app().update_tv_loop();
  EXPECT_FALSE(roles(app()).contains("background"));
  EXPECT_FALSE(app().tv_canvas.isNull());
}

}  // namespace
}  // namespace trivora
