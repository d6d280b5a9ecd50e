#pragma once

#include <cstdint>

#include "core/safe_event.h"

namespace Brumo::ADS {

// Advert types as a set of bits. Bits 1, 2, 4 and 8 match the ads SDK's own format bits, so a
// value masked with the SDK's allowed formats goes to the SDK unchanged.
enum class AdTypeFlags : std::int32_t {
    None = 0,
    Small = 1,
    Interstitial = 2,
    Rewarded = 4,
    Native = 8,            // no behaviour of its own
    MediumRectangle = 16,  // no behaviour of its own
    Everything = 31,
};

[[nodiscard]] constexpr AdTypeFlags operator|(AdTypeFlags a, AdTypeFlags b) {
    return static_cast<AdTypeFlags>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr AdTypeFlags operator&(AdTypeFlags a, AdTypeFlags b) {
    return static_cast<AdTypeFlags>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr AdTypeFlags operator^(AdTypeFlags a, AdTypeFlags b) {
    return static_cast<AdTypeFlags>(static_cast<std::int32_t>(a) ^ static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr AdTypeFlags operator~(AdTypeFlags a) {
    return static_cast<AdTypeFlags>(~static_cast<std::int32_t>(a));
}
constexpr AdTypeFlags& operator|=(AdTypeFlags& a, AdTypeFlags b) { return a = a | b; }
constexpr AdTypeFlags& operator&=(AdTypeFlags& a, AdTypeFlags b) { return a = a & b; }
// True when every bit of `flag` is set in `value` (None is in every value).
[[nodiscard]] constexpr bool HasFlag(AdTypeFlags value, AdTypeFlags flag) {
    return (value & flag) == flag;
}

namespace Core {

// The advert state that core services need without the advertising module: which advert types
// are enabled (kept in the preference store), which the build supports, whether advert sounds are
// muted and whether a full-screen advert is on screen. The ads manager sets the full-screen flag
// and listens to the events; billing switches adverts off through set_enabledAds(None).
//
// The state is set up on first use of any member: InitAndGetAd(Everything, None), so before the
// ads manager exists the enabled types are Everything, or None when the store says "no adverts".
// Main thread only (the preference store is).
class AdsInterop {
public:
    AdsInterop() = delete;

    // Preference keys: the enabled types (0 = no adverts, anything else = all supported types
    // when read back), and the older "no adverts" flag read only when the first key is absent.
    static constexpr const char* deprecatedAdStateInPrefs = "AdmobDisabled";
    static constexpr const char* enabledAdTypesInPrefs = "typesadsavailable";

private:
    static void AddEnabledAdsChanged(engine::Delegate<void(AdTypeFlags)> call);
    static void RemoveEnabledAdsChanged(const engine::Delegate<void(AdTypeFlags)>& call);
    static void AddMuteSoundsChanged(engine::Delegate<void(bool)> call);
    static void RemoveMuteSoundsChanged(const engine::Delegate<void(bool)>& call);
    static void AddFullscreenChanged(engine::Delegate<void(bool)> call);
    static void RemoveFullscreenChanged(const engine::Delegate<void(bool)>& call);

public:
    // Raised with the new enabled types when they change.
    static constexpr EventAccessor<void(AdTypeFlags)> OnEnabledAdsChanged{&AddEnabledAdsChanged,
                                                                          &RemoveEnabledAdsChanged};
    // Raised when the mute flag changes.
    static constexpr EventAccessor<void(bool)> OnMuteSoundsChanged{&AddMuteSoundsChanged,
                                                                   &RemoveMuteSoundsChanged};
    // Raised on every write of the full-screen flag, changed or not.
    static constexpr EventAccessor<void(bool)> OnFullscreenAdVisibilityChanged{
        &AddFullscreenChanged, &RemoveFullscreenChanged};

    [[nodiscard]] static AdTypeFlags enabledAds();
    // Masks with supportedAds(); a change is stored under "typesadsavailable", deletes
    // "AdmobDisabled", asks for a save on the next frame and raises OnEnabledAdsChanged.
    static void set_enabledAds(AdTypeFlags value);

    [[nodiscard]] static AdTypeFlags supportedAds();
    static void set_supportedAds(AdTypeFlags value);

    [[nodiscard]] static constexpr AdTypeFlags minimumAds() { return AdTypeFlags::None; }

    [[nodiscard]] static bool muteSounds();
    // Only a change is stored and announced.
    static void set_muteSounds(bool value);

    [[nodiscard]] static bool isFullscreenAdVisible();
    // Always stored and announced, also when unchanged.
    static void set_isFullscreenAdVisible(bool value);

    // Adverts are enabled and the program runs on a phone or tablet (or in the editor).
    [[nodiscard]] static bool AllowAdditionalAd();

    // Sets the supported types and reconciles the enabled ones with the preference store; returns
    // the reconciled value before masking. `minimumAds` is not used.
    static AdTypeFlags InitAndGetAd(AdTypeFlags supportedAds, AdTypeFlags minimumAds);
};

}  // namespace Core
}  // namespace Brumo::ADS
