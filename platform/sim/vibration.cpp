/*
 * Stands in for the native vibration plug-in: Install hands one bridge to the SDK, the bridge
 * answers class lookups, and the class it returns records calls. They share the single state
 * behind VS(), which the static accessors of Vibration expose. The mode is read at each lookup and
 * again at each call, so switching to Throwing also affects classes already handed out.
 */
#include "sim/vibration.h"

#include <memory>
#include <stdexcept>

#include "engine/core/static_reset.h"

namespace sim {

namespace {

struct VibrationState {
    Vibration::ClassMode mode = Vibration::ClassMode::Present;
    std::vector<Vibration::Call> calls;
    std::vector<std::string> lookups;
};

VibrationState& VS() {
    static VibrationState s;
    // Registered once, on first use. The reset assigns to the same object, so references from
    // calls() and lookups() stay valid but show empty lists.
    static const bool registered = engine::StaticReset::Register(engine::StaticReset::Layer::Sdk,
                                                                 [] { s = VibrationState{}; });
    (void)registered;
    return s;
}

class SimClass final : public sdk::vibration::PluginClass {
public:
    void CallStatic(const std::string& method, const sdk::vibration::Argument& argument) override {
        if (VS().mode == Vibration::ClassMode::Throwing) {
            // Thrown before the push, so a failed call leaves no record.
            throw std::runtime_error("native call " + method + " failed");
        }
        VS().calls.push_back({method, argument});
    }
};

class SimBridge final : public sdk::vibration::Bridge {
public:
    std::shared_ptr<sdk::vibration::PluginClass> FindClass(const std::string& name) override {
        VibrationState& s = VS();
        // Recorded before the check, so unsuccessful lookups are listed too.
        s.lookups.push_back(name);
        if (name != Vibration::kClassName || s.mode == Vibration::ClassMode::Absent) return nullptr;
        return std::make_shared<SimClass>();
    }
};

}  // namespace

void Vibration::SetMode(ClassMode mode) { VS().mode = mode; }
Vibration::ClassMode Vibration::mode() { return VS().mode; }
const std::vector<Vibration::Call>& Vibration::calls() { return VS().calls; }
const std::vector<std::string>& Vibration::lookups() { return VS().lookups; }

namespace vibration {
void Install() {
    static const auto bridge = std::make_shared<SimBridge>();
    sdk::vibration::Vibrator::SetDefault(bridge);
    sdk::vibration::Vibrator::Install(bridge);
}
}  // namespace vibration

}  // namespace sim
