// Placeholder until this subsystem lands.
#include "app/trivora_app.h"
#include <QTimer>
namespace trivora {
void TrivoraApp::timer_heartbeat() { heartbeat_step(); heartbeat_timer->start(); }
void TrivoraApp::heartbeat_step() {}
}  // namespace trivora
