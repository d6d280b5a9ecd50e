/*
 * Keeps one shared advert state, loads it from the preference store on first use and announces
 * changes to listeners. The accessors here reach the state through S(), which runs InitAndGetAd
 * once; a later InitAndGetAd call, if adverts are enabled, goes through set_enabledAds, so its
 * result is masked and any change is stored and announced. Each setter that raises an event
 * updates the state first, so a listener that reads it back sees the new value.
 */
#include "core/ads_interop.h"

#include "core/next_frame_call.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"

namespace Brumo::ADS::Core {

namespace {

struct State {
    bool initialised = false;
    AdTypeFlags enabledAdsFlags = AdTypeFlags::None;
    AdTypeFlags supportedAds = AdTypeFlags::None;
    bool muteSoundsField = false;
    bool fullscreenAdVisibleField = false;
    SafeEvent<void(AdTypeFlags)> enabledAdsChange;
    SafeEvent<void(bool)> mutedSoundsChange;
    SafeEvent<void(bool)> fullscreenAdVisibilityChanged;
};

// Gives the state without the first-use setup, so that the reset can put back a blank State; that
// also clears `initialised`, and the next S() reads the preferences again.
State& Raw() {
    static State state;
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { Raw() = State{}; });
    (void)reset;
    return state;
}

// The state, set up on first use as the class's static initialisation does.
State& S() {
    State& s = Raw();
    if (!s.initialised) {
        // Set before the call below, since InitAndGetAd itself calls S(): with the flag still
        // false that would recurse without end.
        s.initialised = true;
        AdsInterop::InitAndGetAd(AdTypeFlags::Everything, AdTypeFlags::None);
    }
    return s;
}

}  // namespace

void AdsInterop::AddEnabledAdsChanged(engine::Delegate<void(AdTypeFlags)> call) {
    S().enabledAdsChange += std::move(call);
}
void AdsInterop::RemoveEnabledAdsChanged(const engine::Delegate<void(AdTypeFlags)>& call) {
    S().enabledAdsChange -= call;
}
void AdsInterop::AddMuteSoundsChanged(engine::Delegate<void(bool)> call) {
    S().mutedSoundsChange += std::move(call);
}
void AdsInterop::RemoveMuteSoundsChanged(const engine::Delegate<void(bool)>& call) {
    S().mutedSoundsChange -= call;
}
void AdsInterop::AddFullscreenChanged(engine::Delegate<void(bool)> call) {
    S().fullscreenAdVisibilityChanged += std::move(call);
}
void AdsInterop::RemoveFullscreenChanged(const engine::Delegate<void(bool)>& call) {
    S().fullscreenAdVisibilityChanged -= call;
}

AdTypeFlags AdsInterop::enabledAds() { return S().enabledAdsFlags; }

void AdsInterop::set_enabledAds(AdTypeFlags value) {
    State& s = S();
    const AdTypeFlags masked = value & s.supportedAds;
    // Compared after masking: with supported types 3, a request for 31 becomes 3, and if 3 is
    // already enabled nothing is written or raised.
    if (masked == s.enabledAdsFlags) return;
    engine::Prefs::SetInt(enabledAdTypesInPrefs, static_cast<int>(masked));
    engine::Prefs::DeleteKey(deprecatedAdStateInPrefs);
    NextFrameCall::SavePrefs();
    s.enabledAdsFlags = masked;
    s.enabledAdsChange.Invoke(masked);
}

AdTypeFlags AdsInterop::supportedAds() { return S().supportedAds; }
void AdsInterop::set_supportedAds(AdTypeFlags value) { S().supportedAds = value; }

bool AdsInterop::muteSounds() { return S().muteSoundsField; }

void AdsInterop::set_muteSounds(bool value) {
    State& s = S();
    if (s.muteSoundsField == value) return;
    s.muteSoundsField = value;
    s.mutedSoundsChange.Invoke(value);
}

bool AdsInterop::isFullscreenAdVisible() { return S().fullscreenAdVisibleField; }

void AdsInterop::set_isFullscreenAdVisible(bool value) {
    State& s = S();
    s.fullscreenAdVisibleField = value;
    s.fullscreenAdVisibilityChanged.Invoke(value);
}

bool AdsInterop::AllowAdditionalAd() {
    return S().enabledAdsFlags != AdTypeFlags::None &&
           (engine::Application::isEditor() || engine::Application::isMobilePlatform());
}

AdTypeFlags AdsInterop::InitAndGetAd(AdTypeFlags supported, AdTypeFlags minimum) {
    (void)minimum;
    State& s = S();
    s.supportedAds = supported;
    AdTypeFlags r = s.enabledAdsFlags != AdTypeFlags::None ? s.enabledAdsFlags : supported;
    if (engine::Prefs::HasKey(enabledAdTypesInPrefs)) {
        // Only "none" survives a restart exactly; any other stored set means all supported types.
        r = engine::Prefs::GetInt(enabledAdTypesInPrefs, static_cast<int>(supported)) == 0
                ? AdTypeFlags::None
                : supported;
    } else if (engine::Prefs::GetInt(deprecatedAdStateInPrefs, 0) != 0) {
        r = AdTypeFlags::None;
    }
    // On first use the enabled set is still None, so the result is put in place directly, without
    // a write or an event. Later, with 31 enabled and only 3 now supported, the setter stores and
    // announces 3.
    if (s.enabledAdsFlags != AdTypeFlags::None) {
        set_enabledAds(r);
    } else {
        s.enabledAdsFlags = r;
    }
    return r;
}

}  // namespace Brumo::ADS::Core
