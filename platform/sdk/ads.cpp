// The ads SDK's entry points: names, the builder, and the facade over the installed provider.

#include "sdk/ads.h"

#include <array>
#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::ads {

// ---- Names --------------------------------------------------------------------------------

namespace {

// Each table below is indexed by the enumeration's numeric value, so its order must follow the
// declaration in the header. Too many entries fail to compile, but too few leave empty names at
// the end without an error.
constexpr std::array<std::string_view, kAdTypeCount> kTypeNames{"Banner", "Interstitial",
                                                                "Rewarded", "AppReturn"};
constexpr std::array<std::string_view, kAdSizeCount> kSizeNames{
    "None", "Banner", "AdaptiveBanner", "SmartBanner", "Leaderboard", "MediumRectangle"};
constexpr std::array<std::string_view, kAdPositionCount> kPositionNames{
    "TopCenter", "TopLeft", "TopRight", "BottomCenter", "BottomLeft", "BottomRight"};
constexpr std::array<std::string_view, kConsentStatusCount> kConsentNames{"Undefined", "Accepted",
                                                                          "Denied"};
constexpr std::array<std::string_view, kAudienceCount> kAudienceNames{"Mixed", "Children",
                                                                      "NotChildren"};
constexpr std::array<std::string_view, kAdErrorCount> kErrorNames{
    "Internal",          "NotReady",      "NoFill",           "NoConnection",
    "Timeout",           "Configuration", "AlreadyDisplayed", "IntervalNotYetPassed",
    "ManagerIsDisabled", "NotInitialized"};
// Runs parallel to kErrorNames: entry 2 is "NoFill" there and "No fill" here. A new error code
// needs an entry at the same place in both.
constexpr std::array<std::string_view, kAdErrorCount> kErrorMessages{
    "Internal error",
    "Ad not ready",
    "No fill",
    "No internet connection",
    "Request timed out",
    "Invalid configuration",
    "Ad already displayed",
    "Interval between impressions has not yet passed",
    "Manager is disabled",
    "Manager is not initialized"};

// Bounds the index before reading, so a number cast to an enumeration it does not belong to is
// still answered: position 7 against six names gives "Unknown". The views point at string literals
// and stay valid for the whole run.
template <std::size_t N, typename E>
std::string_view Lookup(const std::array<std::string_view, N>& names, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : std::string_view("Unknown");
}

}  // namespace

std::string_view NameOf(AdType value) { return Lookup(kTypeNames, value); }
std::string_view NameOf(AdSize value) { return Lookup(kSizeNames, value); }
std::string_view NameOf(AdPosition value) { return Lookup(kPositionNames, value); }
std::string_view NameOf(ConsentStatus value) { return Lookup(kConsentNames, value); }
std::string_view NameOf(Audience value) { return Lookup(kAudienceNames, value); }
std::string_view NameOf(AdError value) { return Lookup(kErrorNames, value); }
std::string_view ErrorMessage(AdError value) { return Lookup(kErrorMessages, value); }

// ---- Manager ------------------------------------------------------------------------------

FullscreenEvents* Manager::EventsOf(AdType type) {
    switch (type) {
        case AdType::Interstitial:
            return &interstitial;
        case AdType::Rewarded:
            return &rewarded;
        case AdType::AppReturn:
            return &app_return;
        // Banner and values outside the enumeration end here, so callers must test for null. The
        // other results point into this manager and last only as long as it does.
        default:
            return nullptr;
    }
}

// ---- ManagerBuilder -----------------------------------------------------------------------

ManagerBuilder& ManagerBuilder::WithEnabledFormats(AdFlags formats) {
    // Once this is called the optional holds a value, even AdFlags::None, which the provider can
    // tell apart from formats never having been given.
    formats_ = formats;
    return *this;
}

ManagerBuilder& ManagerBuilder::WithMediationExtras(std::string key, std::string value) {
    // A key given twice keeps the later value.
    extras_[std::move(key)] = std::move(value);
    return *this;
}

ManagerBuilder& ManagerBuilder::ClearMediationExtras() {
    extras_.clear();
    return *this;
}

ManagerBuilder& ManagerBuilder::WithManagerIndex(int index) {
    // Stored without a range check; the provider judges it when it builds.
    index_ = index;
    return *this;
}

ManagerBuilder& ManagerBuilder::WithCompletionListener(InitListener listener) {
    // Empty delegates are dropped here, so whoever takes the list finds only callable ones.
    if (listener) listeners_.push_back(std::move(listener));
    return *this;
}

// Moves the listeners out and leaves the list empty, so initialising the same builder again does
// not hand them over twice. Formats, extras and index stay as set.
std::vector<InitListener> ManagerBuilder::TakeCompletionListeners() {
    return std::exchange(listeners_, {});
}

// ---- Ads ----------------------------------------------------------------------------------

namespace {

constexpr const char* kWhat = "ads SDK";

struct Fallback {
    Settings settings;
    StartupPreset preset;
};

struct FacadeState {
    detail::ProviderSlot<Provider> slot;
    Fallback fallback;  // what a program without an SDK reads and writes
};

// Holds the facade's shared state, created on first use. The second static registers the reset
// callback exactly once, on that same first call. The callback needs no capture because the state
// has static storage.
FacadeState& F() {
    static FacadeState state;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            state.slot.Reset();
            // Assigned in place, so a reference obtained earlier from the fallback stays valid and
            // now reads the defaults.
            state.fallback = Fallback{};
        });
    (void)registered;
    return state;
}

// The entry points below fetch the provider through this on each call instead of keeping the
// pointer, since an install or a reset may change it. A null result has already been passed
// through the slot's reporting, so callers only choose their neutral answer.
Provider* P() { return F().slot.GetOrReport(kWhat); }

}  // namespace

void Ads::Install(std::shared_ptr<Provider> provider) { F().slot.Install(std::move(provider)); }
void Ads::SetDefault(std::shared_ptr<Provider> provider) {
    F().slot.SetDefault(std::move(provider));
}
// Asks the slot directly and not through P(), so looking whether a provider exists does not take
// the reporting path.
Provider* Ads::provider() { return F().slot.get(); }

std::string_view Ads::ShortName() {
    Provider* p = P();
    return p ? p->ShortName() : std::string_view("None");
}

std::string_view Ads::Version() {
    Provider* p = P();
    return p ? p->Version() : std::string_view("0");
}

// Without a provider, writes land in the fallback and can be read back until the next static
// reset. Nothing here copies them into a provider installed later, so install first and change
// settings afterwards.
Settings& Ads::settings() {
    Provider* p = P();
    return p ? p->settings() : F().fallback.settings;
}

StartupPreset& Ads::preset() {
    Provider* p = P();
    return p ? p->preset() : F().fallback.preset;
}

bool Ads::ApplySettingsJson(std::string_view text) {
    Provider* p = P();
    // False means either that no provider is there or that the provider reported a failure.
    return p && p->ApplySettingsJson(text);
}

void Ads::RestartInterstitialInterval() {
    if (Provider* p = P()) p->RestartInterstitialInterval();
}

double Ads::InterstitialIntervalLeft() {
    Provider* p = P();
    // Zero without a provider reads the same as an interval that has passed, so it does not show
    // that an advert can be shown.
    return p ? p->InterstitialIntervalLeft() : 0;
}

std::shared_ptr<Manager> Ads::GetManager(int index) {
    Provider* p = P();
    return p ? p->GetManager(index) : nullptr;
}

bool Ads::IsFullscreenAdVisible() {
    Provider* p = P();
    return p && p->IsFullscreenAdVisible();
}

std::vector<std::string> Ads::ValidateIntegration() {
    Provider* p = P();
    // Returned as a finding because an empty list would mean that all is well.
    if (p == nullptr) return {"No ads SDK is installed"};
    return p->ValidateIntegration();
}

// Passes the builder itself by reference, which lets the provider take the completion listeners
// out of it. Without a provider the call returns before that, so the listeners stay in the builder
// uncalled and the caller learns of the refusal only from the result.
BuildResult ManagerBuilder::Initialize() {
    Provider* p = P();
    if (p == nullptr) return {nullptr, BuildError::NotSupported, "No ads SDK is installed"};
    return p->Build(*this);
}

}  // namespace sdk::ads
