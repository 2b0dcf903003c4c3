#pragma once

#include <QImage>

namespace trivora {

// Resamples src to exactly w by h pixels with a separable Lanczos-3 filter
// (stretched: the proportions are not kept). When shrinking, the filter is
// widened by the scale factor so every source pixel contributes. The result
// is RGB32 for an opaque source and premultiplied ARGB32 otherwise, the
// formats QPainter draws fastest. A null source or a non-positive size gives
// a null image.
QImage lanczos_resize(const QImage& src, int w, int h);

}  // namespace trivora
