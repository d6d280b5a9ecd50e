#pragma once

namespace Brumo {

// Registers every hidden-menu extension of the framework's modules with the extension registry:
// the core's toggles (registered by the registry itself), the audio module's "Enable Music", the
// purchases page and the adverts extensions. A build calls it once before start-up; calling it
// again is harmless (a target registered twice keeps its first registration).
void RegisterServiceMenuExtensions();

}  // namespace Brumo
