#pragma once

namespace trivora {

struct PhaseSplit {
  int question, clue1, clue2, reveal;
  bool operator==(const PhaseSplit&) const = default;
};

// Fixed shares of the total pace (40/25/20/15 %), each truncated toward zero.
PhaseSplit split_total_pace(int total);

}  // namespace trivora
