// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::on_quiz_selected(const void*) {}
void TrivoraApp::next_question() {}
void TrivoraApp::set_game_state(const QString&) {}
void TrivoraApp::trigger_break() {}
void TrivoraApp::break_step() {}
void TrivoraApp::stop_game() {}
}  // namespace trivora
