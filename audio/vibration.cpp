/*
 * Sends vibration commands to a native Android class and keeps the user's on/off choice. One
 * static state holds the choice, the class and the listeners, and the choice is read from the
 * preferences on first need. Vibrate, VibratePattern and Cancel all go through CallNative, which
 * checks the platform, then the choice, then the class. A failure there sets code_invalid, which
 * blocks further commands until the statics are reset.
 */
#include "audio/vibration.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"

namespace Brumo {

namespace {

struct VibrationState {
    int valid_state = Vibration::code_unknown;
    std::shared_ptr<sdk::vibration::PluginClass> native_android_class;
    // Tells "not searched yet" from "searched and found nothing", since the class pointer is null
    // in both cases.
    bool looked_up = false;
    std::vector<engine::Delegate<void(bool)>> OnVibroEnabled;
};

VibrationState& VibrationS() {
    static VibrationState s;
    // Registers once, on first use. A reset drops the listeners and the class, and the setting is
    // read afresh afterwards.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { s = VibrationState{}; });
    (void)registered;
    return s;
}

void ReadState() {
    VibrationState& s = VibrationS();
    if (s.valid_state == Vibration::code_unknown) {
        // A missing key counts as enabled through the default of 1. Any stored value other than 1,
        // such as 2, counts as disabled.
        s.valid_state = engine::Prefs::GetInt(Vibration::settings_enabled, 1) == 1
                            ? Vibration::code_enabled
                            : Vibration::code_disabled;
    }
}

}  // namespace

// Does not trigger the read, so it can return -1 until IsEnabled or CallNative has run.
int Vibration::valid_state() { return VibrationS().valid_state; }

bool Vibration::IsEnabled() {
    ReadState();
    return VibrationS().valid_state == code_enabled;
}

void Vibration::SetEnabled(bool enabled, bool save_settings) {
    VibrationState& s = VibrationS();
    if (save_settings) {
        engine::Prefs::SetInt(settings_enabled, enabled ? 1 : 0);
        NextFrameCall::SavePrefs();
    }
    // code_invalid stays: after a plug-in failure the choice is still saved on request and
    // announced, but IsEnabled keeps returning false.
    if (s.valid_state != code_invalid) s.valid_state = enabled ? code_enabled : code_disabled;
    // Iterates over a copy, so a listener may add or remove listeners during the call without
    // invalidating the loop.
    const auto listeners = s.OnVibroEnabled;
    try {
        for (const auto& listener : listeners) {
            if (listener) listener(enabled);
        }
    } catch (const std::exception& e) {
        Utils::LogException(e, "Vibration");
    }
}

void Vibration::Vibrate(std::int64_t milliseconds) { CallNative("Vibrate", milliseconds); }

void Vibration::VibratePattern(const std::vector<std::int64_t>& pattern) {
    CallNative("VibratePattern", pattern);
}

// The plug-in's method is called "Stop", and monostate stands for no arguments.
void Vibration::Cancel() { CallNative("Stop", std::monostate{}); }

bool Vibration::IsAllowPlatform(engine::RuntimePlatform platform) {
    return platform == engine::RuntimePlatform::Android;
}

void Vibration::CallNative(const std::string& nameMethod,
                           const sdk::vibration::Argument& arguments) {
    // Checked first, so other platforms neither read the preference nor search for the class.
    if (!IsAllowPlatform(engine::Application::platform())) return;
    ReadState();
    VibrationState& s = VibrationS();
    if (s.valid_state != code_enabled) return;
    try {
        if (!s.looked_up) {
            // Set before the search, so an attempt that throws counts as made.
            s.looked_up = true;
            s.native_android_class = sdk::vibration::Vibrator::FindClass(native_android_class_name);
        }
        if (s.native_android_class == nullptr) {
            s.valid_state = code_invalid;
            return;
        }
        s.native_android_class->CallStatic(nameMethod, arguments);
    } catch (const std::exception& e) {
        // Also reached when CallStatic throws, so one failed command is enough to disable the
        // rest.
        Utils::LogException(e,
                            "Vibration: com.brumoplugins.nativevibration.Vibration class not "
                            "found!\n");
        s.valid_state = code_invalid;
    }
}

void Vibration::AddVibroEnabled(engine::Delegate<void(bool)> listener) {
    VibrationS().OnVibroEnabled.push_back(std::move(listener));
}

void Vibration::RemoveVibroEnabled(const engine::Delegate<void(bool)>& listener) {
    auto& list = VibrationS().OnVibroEnabled;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Removes only the first match, so a listener added twice needs two removals. Returning at
        // once avoids using the iterator that erase invalidated.
        if (*it == listener) {
            list.erase(it);
            return;
        }
    }
}

}  // namespace Brumo
