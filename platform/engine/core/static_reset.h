#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// One registry of reset hooks for static state, so a test fixture can start every case from a
// clean world. Each hook names the layer of the code that owns the state; ResetAll() runs the
// higher layers first (game code before the framework, the framework before the engine), and
// within one layer in reverse order of registration. So a hook may still use anything below its
// own layer, whatever order the modules happened to register in (many register on first use).
// ResetAll() is for the main thread between test cases; Register() may be called from any thread.
namespace StaticReset {

// Lowest first.
enum class Layer : std::uint8_t {
    EngineCore,     // platform/engine/core: world, objects, start-up registry, templates
    EngineInput,    // platform/engine/input
    EngineIo,       // platform/engine/io: preference store, resources, download cache
    EngineUi,       // platform/engine/ui
    EngineAudio,    // platform/engine/audio
    EngineNet,      // platform/engine/net
    Sdk,            // platform/sdk and platform/sim
    FrameworkCore,  // core/: services, next-frame queue, settings, analytics dispatcher
    Framework,      // scenes/, ui/, localization/, ads/ and the other framework subsystems
    Game,           // the games and the program
};

// Returns true so it can initialise a static:
// `static const bool kReg = StaticReset::Register(StaticReset::Layer::Framework, ...)`.
bool Register(Layer layer, std::function<void()> hook);
void ResetAll();

}  // namespace StaticReset

}  // namespace engine
