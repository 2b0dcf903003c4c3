// Placeholder until this subsystem lands.
#include "app/trivora_app.h"

namespace trivora {
void TrivoraApp::draw_card(PdfDocument&, long long, const QStringList&) {}
}  // namespace trivora
