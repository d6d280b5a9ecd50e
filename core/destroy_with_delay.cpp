/*
 * Hands the owning object to the engine's timed Destroy on Start.
 */
#include "core/destroy_with_delay.h"

namespace Brumo {

void DestroyWithDelay::Start() { engine::Destroy(gameObject(), seconds); }

}  // namespace Brumo
