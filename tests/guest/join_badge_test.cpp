// The join badge on the TV, painted: it covers no pixel the scene draws
// (with the longest texts a pack may hold, at 16:9 and 4:3), and its code
// still scans.
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "guest/guest_painter.h"
#include "guest/guest_scene.h"
#include "guest/qr_code.h"
#include "packs/csv_reader.h"
#include "server/routes.h"
#include "show/show_texts.h"

namespace trivora {
namespace {

// The longest address the server gives (IPv4, five-digit port).
const QString kJoinUrl =
    QStringLiteral("http://255.255.255.255:65535/j/") + QString::fromLatin1(JOIN_CODE_ALPHABET).right(JOIN_CODE_LENGTH);

// A field as long as a pack may hold, one word of the widest letter: its
// lines fill the whole width they may take.
QString longest_field(char letter) { return QString(CSV_FIELD_LIMIT, QLatin1Char(letter)); }

// What the badge must never cover, whatever else it has to.
const QStringList kKept = {"box", "clue1", "clue2", "bar_frame", "bar", "title", "pattern"};

struct BadgeCase {
  const char* name;
  int w, h;
  const QString* state;
  bool longest;
  int min_module;  // pixels per module at least
};

const BadgeCase kCases[] = {
    {"Hd_Reveal", 1920, 1080, &STATE_REVEAL, false, 4},       {"Hd_LongestClue2", 1920, 1080, &STATE_CLUE2, true, 4},
    {"Hd_LongestReveal", 1920, 1080, &STATE_REVEAL, true, 4}, {"Hd_Gap", 1920, 1080, &STATE_BETWEEN, false, 4},
    {"Xga_Reveal", 1024, 768, &STATE_REVEAL, false, 2},       {"Xga_LongestClue2", 1024, 768, &STATE_CLUE2, true, 2},
    {"Xga_LongestReveal", 1024, 768, &STATE_REVEAL, true, 2}, {"Xga_Gap", 1024, 768, &STATE_BETWEEN, false, 2},
};

GuestShow show_for(const BadgeCase& c) {
  GuestShow show;
  show.game_state = *c.state;
  show.game_mode = MODE_BLACKOUT;
  show.question_number = 99;
  show.question = c.longest
                      ? QuestionRecord{longest_field('W'), longest_field('M'), longest_field('W'), longest_field('M')}
                      : QuestionRecord{"Which planet is known as the Red Planet?", "Mars",
                                       "It is the fourth planet from the Sun", "Its moons are Phobos and Deimos"};
  show.max_countdown = 20.0;
  show.current_countdown = 19.5;  // the bar at nearly its whole length
  return show;
}

// Large letters' edges may come out a shade apart from one painting to the
// next; the badge's white and black change a pixel far more.
bool differ(QRgb a, QRgb b) {
  constexpr int shade = 48;
  return std::abs(qRed(a) - qRed(b)) > shade || std::abs(qGreen(a) - qGreen(b)) > shade ||
         std::abs(qBlue(a) - qBlue(b)) > shade;
}

QImage paint(const DisplayList& list, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::black);  // as the TV window clears
  QPainter painter(&image);
  paint_display_list(painter, list);
  return image;
}

class JoinBadge : public testing::TestWithParam<BadgeCase> {};

TEST_P(JoinBadge, CoversNothingTheSceneDrawsAndScans) {
  const BadgeCase& c = GetParam();
  GuestShow show = show_for(c);
  const DisplayList scene = compose_guest_scene(show, c.w, c.h);
  const QImage without = paint(scene, c.w, c.h);
  // With the longest texts the question and answer run out of the box over
  // the whole screen; then only the kept parts are looked at.
  DisplayList kept;
  for (const DisplayItem& item : scene)
    if (kKept.contains(item.role)) kept.append(item);
  const QImage drawn = c.longest ? paint(kept, c.w, c.h) : without;
  show.join_qr = qr_image(kJoinUrl.toLatin1());
  show.join_text = kJoinUrl;
  const DisplayList list = compose_guest_scene(show, c.w, c.h);
  const QImage with = paint(list, c.w, c.h);

  // Every pixel the scene draws on (anything not the black it starts from)
  // looks the same with the badge on.
  qsizetype changed = 0;
  qsizetype covered = 0;
  QPoint first_covered;
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const QRgb before = without.pixel(x, y);
      if (!differ(with.pixel(x, y), before)) continue;
      ++changed;
      if (drawn.pixel(x, y) != qRgb(0, 0, 0) && covered++ == 0) first_covered = {x, y};
    }
  }
  EXPECT_GT(changed, 0) << "no badge painted";
  EXPECT_EQ(covered, 0) << "the badge covers the scene, first at " << first_covered.x() << "," << first_covered.y();

  // Whole pixels per module, large enough to scan: measured on the painted
  // code, whose dark modules span the symbol's full width.
  const DisplayItem* code = find_role(list, QStringLiteral("join code"));
  ASSERT_TRUE(code);
  const QRect area = code->rect.toAlignedRect() & with.rect();
  int left = c.w, right = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (with.pixel(x, y) != qRgb(0, 0, 0)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  const int modules = show.join_qr.width() - 8;  // less the four-module quiet zone on each side
  const int symbol = right - left + 1;
  EXPECT_EQ(symbol % modules, 0) << symbol << " pixels for " << modules << " modules";
  EXPECT_GE(symbol / modules, c.min_module);
  if (const DisplayItem* address = find_role(list, QStringLiteral("join address"))) {
    EXPECT_EQ(address->text, kJoinUrl);
  }

  const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (zbarimg.isEmpty())
    GTEST_SKIP() << "zbarimg is not installed (Debian package zbar-tools): the code is not decoded";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("badge.png"));
  ASSERT_TRUE(with.save(file));
  QProcess zbar;
  zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
  ASSERT_TRUE(zbar.waitForFinished(60000));
  EXPECT_EQ(zbar.exitCode(), 0) << zbar.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), kJoinUrl);
}

INSTANTIATE_TEST_SUITE_P(Scenes, JoinBadge, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadgeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trivora
