#pragma once

#include "guest/guest_scene.h"

namespace trivora {

class TrivoraApp;

// The show as it stands in the application now. A current index outside
// the armed pack counts as no current question.
GuestShow guest_show(const TrivoraApp& app);

}  // namespace trivora
