// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::load_data() {}
void TrivoraApp::save_library() {}
void TrivoraApp::save_cards() {}
void TrivoraApp::update_tree() {}
void TrivoraApp::delete_quiz() {}
void TrivoraApp::master_reset() {}
}  // namespace trivora
