#pragma once

#include "guest/guest_scene.h"

class QPainter;

namespace trivora {

// Paints the items in order over whatever the painter's device holds.
void paint_display_list(QPainter& painter, const DisplayList& list);

}  // namespace trivora
