#include "engine/core/startup.h"

#include <algorithm>
#include <exception>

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
    static const bool reset = StaticReset::Register([] { TheState() = State{}; });
    (void)reset;
    return state;
}

// Readable type name of the error, for the report.
std::string ErrorTypeName(const std::exception& e);
}  // namespace

void Register(StartupPhase phase, std::string name, std::function<void()> run) {
    auto& all = TheState().all;
    if (std::any_of(all.begin(), all.end(), [&](const Initialiser& i) { return i.name == name; }))
        return;
    all.push_back({phase, std::move(name), std::move(run)});
}

void Run(StartupPhase phase) {
    State& state = TheState();
    state.ran[static_cast<int>(phase)] = true;
    // A copy: an initialiser may register others (they run at the next start, as on a device).
    const auto all = state.all;
    for (const Initialiser& init : all) {
        if (init.phase != phase) continue;
        try {
            init.run();
        } catch (const std::exception& e) {
            Log::Exception(ErrorTypeName(e),
                           std::string(e.what()) + " (start-up " + init.name + ")");
        } catch (...) {
            Log::Exception("Exception", "unknown error (start-up " + init.name + ")");
        }
    }
}

const std::vector<Initialiser>& All() { return TheState().all; }

bool HasRun(StartupPhase phase) { return TheState().ran[static_cast<int>(phase)]; }

}  // namespace engine::Startup

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

namespace engine::Startup {
namespace {
std::string ErrorTypeName(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(e).name());
}
}  // namespace
}  // namespace engine::Startup
