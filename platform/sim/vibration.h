#pragma once

#include <string>
#include <vector>

#include "sdk/vibration.h"

namespace sim {

// The simulated plug-in bridge: it knows the vibration class (or, as set, lacks it or fails on
// every call) and records every lookup and call, so tests can check what reached the device.
// Main thread only; reset between tests (back to a present class and no records).
class Vibration {
public:
    Vibration() = delete;

    static constexpr const char* kClassName = "com.brumoplugins.nativevibration.Vibration";

    enum class ClassMode {
        Present,   // the class is found and its calls succeed
        Absent,    // the lookup answers no class
        Throwing,  // the lookup succeeds, every call throws
    };
    struct Call {
        std::string method;
        sdk::vibration::Argument argument;
    };

    static void SetMode(ClassMode mode);
    [[nodiscard]] static ClassMode mode();
    [[nodiscard]] static const std::vector<Call>& calls();
    // Names looked up, in order.
    [[nodiscard]] static const std::vector<std::string>& lookups();
};

namespace vibration {
// Makes the simulation the plug-in bridge of this process: in use now and after every static
// reset. Main thread.
void Install();
}  // namespace vibration

}  // namespace sim
