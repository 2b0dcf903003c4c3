#include "guest/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace trivora {
namespace {

constexpr double kLobes = 3.0;
// Fixed-point weights: 8-bit samples times weights of 22 fractional bits
// stay inside 32 bits even with the filter's overshoot.
constexpr int kPrecisionBits = 22;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  if (x <= -kLobes || x >= kLobes) return 0.0;
  return sinc(x) * sinc(x / kLobes);
}

// The taps of one output position along one axis: the first source index
// and its integer weights.
struct Taps {
  int first = 0;
  int count = 0;
  int offset = 0;  // into Kernel::weights
};

struct Kernel {
  std::vector<Taps> taps;
  std::vector<int32_t> weights;
};

// Output pixel i covers the source interval [i, i + 1) * scale; its centre
// is sampled with the filter stretched by the scale when shrinking.
Kernel make_kernel(int in_size, int out_size) {
  Kernel kernel;
  kernel.taps.resize(out_size);
  const double scale = double(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = kLobes * filter_scale;
  std::vector<double> raw;
  for (int i = 0; i < out_size; ++i) {
    const double centre = (i + 0.5) * scale;
    const int first = std::max(int(centre - support + 0.5), 0);
    const int last = std::min(int(centre + support + 0.5), in_size);
    raw.clear();
    double total = 0.0;
    for (int x = first; x < last; ++x) {
      const double weight = lanczos3((x - centre + 0.5) / filter_scale);
      raw.push_back(weight);
      total += weight;
    }
    Taps& taps = kernel.taps[i];
    taps.first = first;
    taps.count = int(raw.size());
    taps.offset = int(kernel.weights.size());
    for (double weight : raw) {
      const double normalised = total != 0.0 ? weight / total : 0.0;
      kernel.weights.push_back(int32_t(std::lround(normalised * (1 << kPrecisionBits))));
    }
  }
  return kernel;
}

inline uint8_t clamp_sample(int32_t accumulated) {
  const int32_t value = accumulated >> kPrecisionBits;
  return uint8_t(std::clamp(value, 0, 255));
}

constexpr int32_t kRounding = 1 << (kPrecisionBits - 1);

// Both passes work on 4-byte pixels; the channel order does not matter.
void resample_rows(const QImage& in, QImage& out, const Kernel& kernel) {
  const int width = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const uint8_t* src = in.constScanLine(y);
    uint8_t* dst = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const Taps& taps = kernel.taps[x];
      const int32_t* weight = &kernel.weights[taps.offset];
      const uint8_t* pixel = src + 4 * taps.first;
      int32_t c0 = kRounding, c1 = kRounding, c2 = kRounding, c3 = kRounding;
      for (int k = 0; k < taps.count; ++k, pixel += 4) {
        c0 += pixel[0] * weight[k];
        c1 += pixel[1] * weight[k];
        c2 += pixel[2] * weight[k];
        c3 += pixel[3] * weight[k];
      }
      dst[4 * x + 0] = clamp_sample(c0);
      dst[4 * x + 1] = clamp_sample(c1);
      dst[4 * x + 2] = clamp_sample(c2);
      dst[4 * x + 3] = clamp_sample(c3);
    }
  }
}

void resample_columns(const QImage& in, QImage& out, const Kernel& kernel) {
  const int row_bytes = 4 * out.width();
  std::vector<int32_t> sums(row_bytes);
  for (int y = 0; y < out.height(); ++y) {
    const Taps& taps = kernel.taps[y];
    const int32_t* weight = &kernel.weights[taps.offset];
    std::fill(sums.begin(), sums.end(), kRounding);
    // Row by row keeps the source reads sequential.
    for (int k = 0; k < taps.count; ++k) {
      const uint8_t* src = in.constScanLine(taps.first + k);
      const int32_t wk = weight[k];
      for (int i = 0; i < row_bytes; ++i) sums[i] += src[i] * wk;
    }
    uint8_t* dst = out.scanLine(y);
    for (int i = 0; i < row_bytes; ++i) dst[i] = clamp_sample(sums[i]);
  }
}

// Premultiplied samples can overshoot their alpha after filtering; keep
// every colour channel within alpha so the pixels stay valid.
void clamp_to_alpha(QImage& image) {
  if (!image.hasAlphaChannel()) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const int a = qAlpha(p);
      line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
    }
  }
}

}  // namespace

QImage lanczos_resize(const QImage& src, int w, int h) {
  if (src.isNull() || w <= 0 || h <= 0) return {};
  const bool opaque = !src.hasAlphaChannel();
  const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
  QImage current = src.convertToFormat(format);
  if (current.isNull()) return {};

  if (current.width() != w) {
    QImage wider(w, current.height(), format);
    if (wider.isNull()) return {};
    resample_rows(current, wider, make_kernel(current.width(), w));
    current = std::move(wider);
  }
  if (current.height() != h) {
    QImage taller(w, h, format);
    if (taller.isNull()) return {};
    resample_columns(current, taller, make_kernel(current.height(), h));
    current = std::move(taller);
  }
  if (opaque) {
    // RGB32 keeps its unused byte at 0xff; filtering preserves it exactly.
    return current.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  clamp_to_alpha(current);
  return current;
}

}  // namespace trivora
