// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::open_tv() {}
void TrivoraApp::update_tv_loop() {}
}  // namespace trivora
