/*
 * Keeps the start-up functions in one list, in registration order, and runs those of the requested
 * phase, each under its own guard. The list and the per-phase flags share one static state, which
 * the reset hook replaces whole, so registrations must be made again after a reset.
 */
#include "engine/core/startup.h"

#include <algorithm>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace engine::Startup {

namespace {
struct State {
    std::vector<Initialiser> all;
    bool ran[2] = {false, false};
};
State& TheState() {
    static State state;
    static const bool reset =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { TheState() = State{}; });
    (void)reset;
    return state;
}

}  // namespace

void Register(StartupPhase phase, std::string name, std::function<void()> run) {
    auto& all = TheState().all;
    // The name alone decides, across both phases: a name held for BeforeFirstScene blocks the same
    // name for AfterFirstScene.
    if (std::any_of(all.begin(), all.end(), [&](const Initialiser& i) { return i.name == name; }))
        return;
    all.push_back({phase, std::move(name), std::move(run)});
}

void Run(StartupPhase phase) {
    State& state = TheState();
    // Set before the loop, so HasRun is already true inside an initialiser.
    state.ran[static_cast<int>(phase)] = true;
    // A copy: an initialiser may register others (they run at the next start, as on a device).
    const auto all = state.all;
    for (const Initialiser& init : all) {
        if (init.phase != phase) continue;
        Guarded(init.run, [&init](const CaughtError& error) {
            Log::Exception(error.type_name, error.Describe() + " (start-up " + init.name + ")");
        });
    }
}

const std::vector<Initialiser>& All() { return TheState().all; }

bool HasRun(StartupPhase phase) { return TheState().ran[static_cast<int>(phase)]; }

}  // namespace engine::Startup
