#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/event.h"
#include "engine/input/device.h"
#include "sdk/vibration.h"

namespace Brumo {

// The device vibrator, through the native plug-in on Android (ignored on every other platform),
// and the user's on/off choice under "vibroEnabled". A plug-in that is missing or fails switches
// vibration off for the rest of the run (state -5), with one log entry. Static; main thread only.
class Vibration {
public:
    Vibration() = delete;

    static constexpr const char* native_android_class_name =
        "com.brumoplugins.nativevibration.Vibration";
    static constexpr const char* settings_enabled = "vibroEnabled";
    static constexpr int code_invalid = -5;
    static constexpr int code_unknown = -1;
    static constexpr int code_disabled = 0;
    static constexpr int code_enabled = 1;

    [[nodiscard]] static bool IsEnabled();
    static void SetEnabled(bool enabled, bool save_settings);
    static void Vibrate(std::int64_t milliseconds);
    static void VibratePattern(const std::vector<std::int64_t>& pattern);
    static void Cancel();
    [[nodiscard]] static bool IsAllowPlatform(engine::RuntimePlatform platform);
    static void CallNative(const std::string& nameMethod,
                           const sdk::vibration::Argument& arguments);

    // -1 not read yet, 0 disabled, 1 enabled, -5 the plug-in cannot be used.
    [[nodiscard]] static int valid_state();

    static void AddVibroEnabled(engine::Delegate<void(bool)> listener);
    static void RemoveVibroEnabled(const engine::Delegate<void(bool)>& listener);
};

}  // namespace Brumo
