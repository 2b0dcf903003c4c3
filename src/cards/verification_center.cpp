// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::open_bingo_menu() {}
void TrivoraApp::verify_in_menu() {}
void TrivoraApp::resume_game(const QString&) {}
}  // namespace trivora
