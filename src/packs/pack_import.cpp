// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::load_game_file() {}
}  // namespace trivora
