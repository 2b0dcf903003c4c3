#pragma once

#include "show/hit_rule.h"

namespace trivora {

class TrivoraApp;

// The context as the application stands now. A current index outside the
// armed pack counts as no current question.
HitContext hit_context(const TrivoraApp& app);

}  // namespace trivora
