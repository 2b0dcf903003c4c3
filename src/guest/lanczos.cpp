#include "guest/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TRIVORA_LANCZOS_SSE2 1
#endif

#include "base/verify.h"

namespace trivora {
namespace {

constexpr double kLobes = 3.0;
// Fixed-point weights of 14 fractional bits fit 16-bit lanes (the largest
// Lanczos-3 weight is 1), so SSE2 can multiply and pair-sum them in one step;
// the scalar path uses the same integers and gives the same pixels.
constexpr int kPrecisionBits = 14;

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
  std::vector<int16_t> weights;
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
    // The window's bounds round by truncating x + 0.5 on purpose: it is the
    // rounding the resampler has always used, and the tested pixels follow it.
    const int first = std::max(int(centre - support + 0.5), 0);       // NOLINT(bugprone-incorrect-roundings)
    const int last = std::min(int(centre + support + 0.5), in_size);  // NOLINT(bugprone-incorrect-roundings)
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
      kernel.weights.push_back(int16_t(std::lround(normalised * (1 << kPrecisionBits))));
    }
    // The support always reaches at least one source pixel; without one the
    // output pixel would come out black. The nearest pixel stands in.
    VERIFY_OR_DEBUG_ASSERT(taps.count > 0) {
      taps.first = std::clamp(int(centre), 0, in_size - 1);
      taps.count = 1;
      kernel.weights.push_back(int16_t(1 << kPrecisionBits));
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
[[maybe_unused]] void resample_rows_scalar(const uint8_t* src, uint8_t* dst, int x_begin, int x_end,
                                           const Kernel& kernel) {
  for (int x = x_begin; x < x_end; ++x) {
    const Taps& taps = kernel.taps[x];
    const int16_t* weight = &kernel.weights[taps.offset];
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

void resample_columns_scalar(const QImage& in, const Taps& taps, const int16_t* weight, uint8_t* dst, int begin,
                             int end) {
  for (int i = begin; i < end; ++i) {
    int32_t sum = kRounding;
    for (int k = 0; k < taps.count; ++k) sum += in.constScanLine(taps.first + k)[i] * weight[k];
    dst[i] = clamp_sample(sum);
  }
}

#ifdef TRIVORA_LANCZOS_SSE2
// Two 16-bit weights repeated across the register, for _mm_madd_epi16.
inline __m128i weight_pair(int16_t first, int16_t second) {
  return _mm_set1_epi32(int32_t(uint16_t(first)) | int32_t(uint32_t(uint16_t(second)) << 16));
}

void resample_rows_sse2(const uint8_t* src, uint8_t* dst, int width, const Kernel& kernel) {
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x < width; ++x) {
    const Taps& taps = kernel.taps[x];
    const int16_t* weight = &kernel.weights[taps.offset];
    const uint8_t* pixel = src + 4 * taps.first;
    __m128i sum = _mm_set1_epi32(kRounding);
    int k = 0;
    for (; k + 1 < taps.count; k += 2) {
      // Two pixels, channels interleaved pixel by pixel: c0 c0' c1 c1' ...
      __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 4 * k)), zero);
      pair = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, weight_pair(weight[k], weight[k + 1])));
    }
    if (k < taps.count) {
      int32_t last;
      std::memcpy(&last, pixel + 4 * k, 4);
      __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(last), zero);
      one = _mm_unpacklo_epi16(one, zero);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(one, weight_pair(weight[k], 0)));
    }
    sum = _mm_srai_epi32(sum, kPrecisionBits);
    sum = _mm_packs_epi32(sum, sum);
    sum = _mm_packus_epi16(sum, sum);
    const int32_t packed = _mm_cvtsi128_si32(sum);
    std::memcpy(dst + 4 * x, &packed, 4);
  }
}

void resample_columns_sse2(const QImage& in, const Taps& taps, const int16_t* weight, uint8_t* dst, int row_bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounding = _mm_set1_epi32(kRounding);
  int i = 0;
  for (; i + 16 <= row_bytes; i += 16) {
    __m128i acc0 = rounding, acc1 = rounding, acc2 = rounding, acc3 = rounding;
    for (int k = 0; k < taps.count; k += 2) {
      const bool pair = k + 1 < taps.count;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.constScanLine(taps.first + k) + i));
      const __m128i b =
          pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.constScanLine(taps.first + k + 1) + i)) : zero;
      const __m128i w = weight_pair(weight[k], pair ? weight[k + 1] : int16_t(0));
      const __m128i a_lo = _mm_unpacklo_epi8(a, zero), a_hi = _mm_unpackhi_epi8(a, zero);
      const __m128i b_lo = _mm_unpacklo_epi8(b, zero), b_hi = _mm_unpackhi_epi8(b, zero);
      acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), w));
      acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), w));
      acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), w));
      acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), w));
    }
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(acc0, kPrecisionBits), _mm_srai_epi32(acc1, kPrecisionBits));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(acc2, kPrecisionBits), _mm_srai_epi32(acc3, kPrecisionBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  resample_columns_scalar(in, taps, weight, dst, i, row_bytes);
}
#endif

void resample_rows(const QImage& in, QImage& out, const Kernel& kernel) {
  for (int y = 0; y < out.height(); ++y) {
#ifdef TRIVORA_LANCZOS_SSE2
    resample_rows_sse2(in.constScanLine(y), out.scanLine(y), out.width(), kernel);
#else
    resample_rows_scalar(in.constScanLine(y), out.scanLine(y), 0, out.width(), kernel);
#endif
  }
}

void resample_columns(const QImage& in, QImage& out, const Kernel& kernel) {
  const int row_bytes = 4 * out.width();
  for (int y = 0; y < out.height(); ++y) {
    const Taps& taps = kernel.taps[y];
    const int16_t* weight = &kernel.weights[taps.offset];
#ifdef TRIVORA_LANCZOS_SSE2
    resample_columns_sse2(in, taps, weight, out.scanLine(y), row_bytes);
#else
    resample_columns_scalar(in, taps, weight, out.scanLine(y), 0, row_bytes);
#endif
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
  // RGB32 keeps its unused byte at 0xff: the weights sum to one, so filtering
  // preserves it exactly.
  if (!opaque) clamp_to_alpha(current);
  return current;
}

}  // namespace trivora
