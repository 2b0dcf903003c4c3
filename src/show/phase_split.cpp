#include "show/phase_split.h"

namespace trivora {

PhaseSplit split_total_pace(int total) {
  const double t = total;
  // static_cast truncates toward zero, negative totals included.
  return {static_cast<int>(t * 0.4), static_cast<int>(t * 0.25), static_cast<int>(t * 0.2), static_cast<int>(t * 0.15)};
}

}  // namespace trivora
