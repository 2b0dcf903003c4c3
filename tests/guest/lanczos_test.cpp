/*
 * Tests lanczos_resize against hand-worked one-dimensional cases along both axes. It also checks
 * exact output sizes, that a flat colour is kept and that a same-size resize changes nothing.
 * Alpha edges must stay valid premultiplied, and a null input or a size that is not positive must
 * give a null image. grey_row and greys turn a vector of grey levels into a one-pixel-thick image
 * and back, so each expected result is a plain list of numbers.
 */
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

#include "guest/lanczos.h"

namespace trivora {
namespace {

// Builds a one-pixel row, or a column when vertical is set, with each value as an equal-channel
// grey.
QImage grey_row(const std::vector<int>& values, bool vertical = false) {
  const int n = int(values.size());
  QImage image(vertical ? 1 : n, vertical ? n : 1, QImage::Format_RGB32);
  for (int i = 0; i < n; ++i) {
    const QRgb grey = qRgb(values[i], values[i], values[i]);
    image.setPixel(vertical ? 0 : i, vertical ? i : 0, grey);
  }
  return image;
}

// Orientation is taken from a width of 1; a 1x1 image reads the same either way. Each pixel must
// be an opaque grey, or the test records a failure.
std::vector<int> greys(const QImage& image) {
  std::vector<int> out;
  const bool vertical = image.width() == 1;
  const int n = vertical ? image.height() : image.width();
  for (int i = 0; i < n; ++i) {
    const QRgb p = image.pixel(vertical ? 0 : i, vertical ? i : 0);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qRed(p), qBlue(p));
    EXPECT_EQ(qAlpha(p), 255);
    out.push_back(qRed(p));
  }
  return out;
}

// Expected values worked out by hand from the Lanczos-3 kernel
// sinc(x) sinc(x/3), widened by the scale when shrinking, weights normalised,
// results rounded and clamped to 0..255.
struct KnownCase {
  const char* name;
  std::vector<int> input;
  int out_size;
  std::vector<int> expected;
};

// In the ramp case the middle output, 45, is the ramp's value half-way between the inputs 40 and
// 50. In the step case, ringing that stays inside the range shows as 2, 8 and 247, 253; ringing
// that would fall below 0 or rise above 255 is clamped.
const KnownCase kKnownCases[] = {
    {"impulse_shrunk_by_two", {0, 0, 0, 255, 0, 0, 0, 0}, 4, {0, 113, 34, 0}},
    {"ramp_shrunk_to_three", {10, 20, 30, 40, 50, 60, 70, 80}, 3, {18, 45, 72}},
    {"step_enlarged_rings_and_clamps",
     {0, 0, 0, 0, 255, 255, 255, 255},
     16,
     {0, 0, 0, 2, 8, 0, 0, 54, 201, 255, 255, 247, 253, 255, 255, 255}},
};

// Each case runs across a row and down a column, so the horizontal and vertical passes must agree
// to the exact value.
TEST(LanczosResize, MatchesHandWorkedValuesAlongBothAxes) {
  for (const auto& known : kKnownCases) {
    SCOPED_TRACE(known.name);
    const QImage across = lanczos_resize(grey_row(known.input), known.out_size, 1);
    ASSERT_EQ(across.size(), QSize(known.out_size, 1));
    EXPECT_EQ(greys(across), known.expected);

    const QImage down = lanczos_resize(grey_row(known.input, true), 1, known.out_size);
    ASSERT_EQ(down.size(), QSize(1, known.out_size));
    EXPECT_EQ(greys(down), known.expected);
  }
}

// An RGB888 source also covers input that is not 32-bit. Enlarging, shrinking, mixed directions
// and 1x1 must all keep the colour exact at the corners and the centre.
TEST(LanczosResize, StretchesToExactSizeAndKeepsFlatColour) {
  QImage flat(37, 23, QImage::Format_RGB888);
  flat.fill(QColor(200, 30, 90));
  for (const QSize size : {QSize(1280, 720), QSize(5, 3), QSize(37, 400), QSize(1, 1)}) {
    const QImage out = lanczos_resize(flat, size.width(), size.height());
    ASSERT_EQ(out.size(), size);
    for (const QPoint p :
         {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, size.height() / 2)})
      EXPECT_EQ(out.pixel(p), qRgb(200, 30, 90)) << size.width() << "x" << size.height();
  }
}

// The result is compared after conversion to RGB32, so only the pixels, not the format, must
// match.
TEST(LanczosResize, SameSizeIsUnchanged) {
  QImage noise(16, 9, QImage::Format_RGB32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) noise.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y * 13) % 256));
  const QImage out = lanczos_resize(noise, 16, 9);
  EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), noise);
}

TEST(LanczosResize, TranslucentPixelsStayValidPremultiplied) {
  // A hard edge between opaque white and clear: the ringing must not push a
  // colour above its alpha.
  QImage edge(8, 1, QImage::Format_ARGB32);
  for (int x = 0; x < 8; ++x) edge.setPixel(x, 0, x < 4 ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255));
  // The output is read straight from the scanline, so the stored premultiplied values are what get
  // checked.
  const QImage out = lanczos_resize(edge, 16, 1);
  ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 16; ++x) {
    const QRgb p = reinterpret_cast<const QRgb*>(out.constScanLine(0))[x];
    EXPECT_LE(qRed(p), qAlpha(p)) << x;
  }
  // The clear end stays fully transparent and the opaque end stays exactly white.
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  EXPECT_EQ(out.pixel(15, 0), qRgba(255, 255, 255, 255));
}

// Zero and negative target sizes, like a null source, each give a null image.
TEST(LanczosResize, NullOrEmptyRequestsGiveNullImage) {
  EXPECT_TRUE(lanczos_resize(QImage(), 10, 10).isNull());
  QImage one(4, 4, QImage::Format_RGB32);
  one.fill(Qt::red);
  EXPECT_TRUE(lanczos_resize(one, 0, 10).isNull());
  EXPECT_TRUE(lanczos_resize(one, 10, -1).isNull());
}

}  // namespace
}  // namespace trivora
