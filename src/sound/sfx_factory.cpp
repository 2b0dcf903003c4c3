// Placeholder until this subsystem lands.
#include "app/trivora_app.h"
#include "sound/sfx_factory.h"
namespace trivora {
void SFXFactory::generate_all() {}
void SFXFactory::create_wave(const QString&, const QList<Tone>&) {}
}  // namespace trivora
