#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/io/json_utility.h"
#include "sdk/sdk_event.h"

// The ads mediation SDK as the framework sees it: settings, a start-up preset, a manager builder,
// managers that load, show and report adverts, and banner views. Adverts become ready after a
// load, full-screen adverts stay on screen for a while, and events arrive later than the call
// that caused them, from the SDK's own thread unless the game asks for delivery on the main
// thread. Which implementation answers is installed where the program is assembled
// (Ads::Install). Every operation here is for the main thread; only event listeners may run on
// the SDK's thread (see Settings::deliver_events_on_main_thread).
namespace sdk::ads {

// ---- Kinds, formats, sizes ----------------------------------------------------------------

// The kinds of advert a manager loads and reports. Member names appear in logs (NameOf).
enum class AdType : std::uint8_t { Banner = 0, Interstitial = 1, Rewarded = 2, AppReturn = 3 };

// The SDK's set of advert formats. The bits 1, 2, 4 and 8 are the framework's AdTypeFlags bits,
// so a framework value masked with the preset's allowed formats passes through unchanged.
enum class AdFlags : std::uint32_t {
    None = 0,
    Banner = 1,
    Interstitial = 2,
    Rewarded = 4,
    Native = 8,
    Everything = 15,
};
[[nodiscard]] constexpr AdFlags operator|(AdFlags a, AdFlags b) {
    return static_cast<AdFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
[[nodiscard]] constexpr AdFlags operator&(AdFlags a, AdFlags b) {
    return static_cast<AdFlags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
[[nodiscard]] constexpr AdFlags operator~(AdFlags a) {
    return static_cast<AdFlags>(~static_cast<std::uint32_t>(a)) & AdFlags::Everything;
}
[[nodiscard]] constexpr bool HasAll(AdFlags set, AdFlags wanted) {
    return (set & wanted) == wanted;
}
// The format bit of a kind; AppReturn has none (it has its own switch on the manager).
[[nodiscard]] constexpr AdFlags FlagOf(AdType type) {
    switch (type) {
        case AdType::Banner:
            return AdFlags::Banner;
        case AdType::Interstitial:
            return AdFlags::Interstitial;
        case AdType::Rewarded:
            return AdFlags::Rewarded;
        default:
            return AdFlags::None;
    }
}

// Banner sizes, as the SDK numbers them; 0 means "no banner" (the preset uses it to stop the SDK
// from creating a banner of its own).
enum class AdSize : std::uint8_t {
    None = 0,
    Banner = 1,           // 320 x 50 dp
    AdaptiveBanner = 2,   // full safe-area width, height from the width (50..90 dp)
    SmartBanner = 3,      // full safe-area width, 32 / 50 / 90 dp by screen height
    Leaderboard = 4,      // 728 x 90 dp
    MediumRectangle = 5,  // 300 x 250 dp
};

// Where a banner view sits on the screen (inside the safe area). Values match the framework's
// BannerPosition; that enum's Undefined (7) is not a position of the SDK and is refused.
enum class AdPosition : std::uint8_t {
    TopCenter = 0,
    TopLeft = 1,
    TopRight = 2,
    BottomCenter = 3,
    BottomLeft = 4,
    BottomRight = 5,
};

enum class ConsentStatus : std::uint8_t { Undefined = 0, Accepted = 1, Denied = 2 };
enum class Audience : std::uint8_t { Mixed = 0, Children = 1, NotChildren = 2 };

// Load and show failures. ErrorMessage gives the SDK's text for a code; show failures are
// reported as that text.
enum class AdError : std::uint8_t {
    Internal,
    NotReady,
    NoFill,
    NoConnection,
    Timeout,
    Configuration,
    AlreadyDisplayed,
    IntervalNotYetPassed,
    ManagerIsDisabled,
    NotInitialized,
};

// The number of members of each enumeration above (its values run from 0 to the count less one).
inline constexpr int kAdTypeCount = 4;
inline constexpr int kAdSizeCount = 6;
inline constexpr int kAdPositionCount = 6;
inline constexpr int kConsentStatusCount = 3;
inline constexpr int kAudienceCount = 3;
inline constexpr int kAdErrorCount = 10;

// Member names ("Interstitial", "BottomCenter", "Denied", "NoFill"...); "Unknown" for a value
// that is no member.
[[nodiscard]] std::string_view NameOf(AdType value);
[[nodiscard]] std::string_view NameOf(AdSize value);
[[nodiscard]] std::string_view NameOf(AdPosition value);
[[nodiscard]] std::string_view NameOf(ConsentStatus value);
[[nodiscard]] std::string_view NameOf(Audience value);
[[nodiscard]] std::string_view NameOf(AdError value);
[[nodiscard]] std::string_view ErrorMessage(AdError value);

// ---- Records ------------------------------------------------------------------------------

// What an impression reports: the kind, the ad network that served it, the creative (may be
// empty: not every network reports one), the manager's identifier and the revenue of this one
// impression in dollars.
struct AdMetaData {
    AdType type = AdType::Banner;
    std::string network;
    std::string creative_identifier;
    std::string manager_id;
    double revenue = 0;
    // Impressions of every kind so far, this one included, and their summed revenue.
    std::int64_t impression_depth = 0;
    double lifetime_revenue = 0;
};

// Content of the last-page advert (the maker's own advert shown when no paid advert is
// available). Field names are the record's JSON keys.
struct LastPageAdContent {
    std::string headline;
    std::string adText;
    std::string destinationURL;
    std::string imageURL;
    std::string iconURL;
    bool operator==(const LastPageAdContent&) const = default;
};
BRUMO_JSON_RECORD(LastPageAdContent, headline, adText, destinationURL, imageURL, iconURL)

// ---- Settings -----------------------------------------------------------------------------

// The SDK's settings asset. Read and write from the main thread through Ads::settings(); values
// are read when they matter (the interval at each readiness query, delivery at each event).
struct Settings {
    bool debug_mode = false;  // the SDK logs its own steps as info lines
    ConsentStatus user_consent = ConsentStatus::Undefined;
    int interstitial_interval = 30;    // seconds between interstitials; 0 or less: none
    int banner_refresh_interval = 30;  // seconds a visible banner keeps its content; 0: never
    bool muted_ad_sounds = false;
    // False (the SDK's own default): events are raised on the SDK's own thread. True: they are
    // posted through engine::MainThread::Post and run at the start of the next frame.
    bool deliver_events_on_main_thread = false;
    // A rewarded request may show a loaded interstitial in its place when no video is loaded.
    bool allow_interstitials_when_video_cheaper = false;
    bool test_ad_mode = false;
    Audience audience = Audience::Children;
};

// The start-up preset: what the build allows and which managers (advert unit identifiers) exist.
struct StartupPreset {
    AdFlags allowed_formats = AdFlags::Banner | AdFlags::Interstitial | AdFlags::Rewarded;
    std::vector<std::string> manager_ids{"brumo.main", "brumo.promo"};
    // The banner the SDK creates on its own when a manager initialises; None: no own banner.
    AdSize banner_size = AdSize::Banner;

    [[nodiscard]] int managersCount() const { return static_cast<int>(manager_ids.size()); }
};

// ---- Events -------------------------------------------------------------------------------

using sdk::SdkEvent;

// The events of one full-screen kind (interstitial, rewarded or return-to-app). For a shown
// advert they come in the order OnShown, OnImpression, [OnClicked], [OnCompleted], OnClosed.
// OnCompleted is raised for rewarded adverts only. A failed show raises OnFailedToShow alone.
struct FullscreenEvents {
    SdkEvent<> OnShown;
    SdkEvent<const AdMetaData&> OnImpression;
    SdkEvent<const std::string&> OnFailedToShow;  // the SDK's error text
    SdkEvent<> OnClicked;
    SdkEvent<> OnCompleted;
    SdkEvent<> OnClosed;
};

class Manager;
class AdView;

// What a manager's completion listener hears once initialisation has finished.
struct InitResult {
    Manager* manager = nullptr;  // valid during the call
    std::string manager_id;
    bool success = true;
    std::string error;  // empty on success
    // The user's consent is asked for in this region.
    bool consent_required = false;
};
using InitListener = engine::Delegate<void(const InitResult&)>;

// ---- Banner view --------------------------------------------------------------------------

// A banner of one size belonging to a manager. It loads while the manager has the Banner format
// enabled, shows its content while active, reports an impression for each content it shows and,
// while visible, replaces its content every banner refresh interval. Hidden (not active) when
// created by the game; the SDK's own preset banner starts active. Created by the SDK only
// (Manager::GetAdView). Main thread only.
class AdView : public std::enable_shared_from_this<AdView> {
public:
    AdView(const AdView&) = delete;
    AdView& operator=(const AdView&) = delete;
    virtual ~AdView() = default;

    [[nodiscard]] virtual AdSize size() const = 0;
    [[nodiscard]] virtual AdPosition position() const = 0;
    // A value outside TopCenter..BottomRight is logged and ignored.
    virtual void SetPosition(AdPosition position) = 0;
    // The view's rectangle in screen pixels (origin bottom left), inside engine::Screen's safe
    // area at the view's position, computed at each call from the screen's size and dpi.
    [[nodiscard]] virtual engine::Rect rectInPixels() const = 0;
    // Content loaded and the Banner format enabled on the manager.
    [[nodiscard]] virtual bool isReady() const = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // Show (true) or hide the view. Showing loaded content not yet seen raises OnImpression.
    virtual void SetActive(bool active) = 0;
    // Starts loading new content now (the current content stays until the new one arrives).
    virtual void Load() = 0;
    // The manager the view belongs to; null once it is gone.
    [[nodiscard]] virtual Manager* manager() const = 0;

    SdkEvent<AdView&> OnLoaded;
    SdkEvent<AdView&, AdError> OnFailed;
    SdkEvent<AdView&, const AdMetaData&> OnImpression;
    SdkEvent<AdView&> OnClicked;

protected:
    AdView() = default;
};

// ---- Banner object -------------------------------------------------------------------------

// The SDK's banner component: a scene that places one shows a banner of its own, of `adSize` at
// `adPosition`, from the manager of preset index `managerIndex`, while the component is enabled
// (the game's own banner code then keeps its banner hidden). The behaviour belongs to the
// installed SDK, which provides the concrete component; the game only looks for this base type.
// Main thread only.
class BannerAdObject : public engine::Component {
public:
    int managerIndex = 0;
    AdSize adSize = AdSize::Banner;
    AdPosition adPosition = AdPosition::BottomCenter;

    // The view the object shows; null until its manager exists.
    [[nodiscard]] virtual std::shared_ptr<AdView> view() const = 0;
};

// ---- Manager ------------------------------------------------------------------------------

// One mediation manager (one advert unit identifier of the preset). Built by ManagerBuilder;
// owned by the SDK until a static reset. Main thread only; its events may be raised on the
// SDK's thread (see Settings).
class Manager : public std::enable_shared_from_this<Manager> {
public:
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    virtual ~Manager() = default;

    [[nodiscard]] virtual int index() const = 0;
    [[nodiscard]] virtual const std::string& managerId() const = 0;
    [[nodiscard]] virtual bool isInitialized() const = 0;
    [[nodiscard]] virtual AdFlags enabledFormats() const = 0;
    [[nodiscard]] virtual const std::map<std::string, std::string>& mediationExtras() const = 0;

    // Enabled, initialised and loaded. Interstitial: also the SDK's interstitial interval has
    // passed. Rewarded: a video is loaded, or an interstitial when
    // allow_interstitials_when_video_cheaper is set (that interstitial then stands in for the
    // video, with the rewarded events). Banner: any banner view of this manager is ready.
    // AppReturn: switched on and loaded.
    [[nodiscard]] virtual bool IsReadyAd(AdType type) const = 0;
    [[nodiscard]] virtual bool IsEnabledAd(AdType type) const = 0;
    // Enables or disables a format at run time. Disabling drops loaded content and pending
    // loads (banner views stay, showing nothing); enabling starts loading at once.
    virtual void SetEnableAd(AdType type, bool enabled) = 0;

    // Shows a full-screen advert of the kind (Interstitial, Rewarded). The result is reported
    // through the kind's events only: OnShown and OnImpression at once, OnClosed when the user
    // closes it; or OnFailedToShow with the reason (format disabled, not initialised, already
    // displayed, interval not yet passed, not ready). Banner and AppReturn are refused with a
    // logged error and no event.
    virtual void ShowAd(AdType type) = 0;
    void ShowInterstitial() { ShowAd(AdType::Interstitial); }
    void ShowRewardedAd() { ShowAd(AdType::Rewarded); }

    [[nodiscard]] virtual bool IsTestAdMode() const = 0;

    // The manager's banner view of that size, created on first request (one per size). None or
    // an unknown size: logged error, null.
    virtual std::shared_ptr<AdView> GetAdView(AdSize size) = 0;

    // Return-to-app adverts: while on, an AppReturn advert is loaded and shown when the user
    // comes back to the program.
    void SetAppReturnAdsEnabled(bool enabled) { SetEnableAd(AdType::AppReturn, enabled); }
    [[nodiscard]] virtual bool IsAppReturnAdsEnabled() const = 0;

    virtual void SetLastPageAdContent(const LastPageAdContent& content) = 0;
    [[nodiscard]] virtual const std::optional<LastPageAdContent>& lastPageAdContent() const = 0;

    // Opens the mediation debugger.
    virtual void ShowMediationDebugger() = 0;

    SdkEvent<AdType> OnLoadedAd;
    SdkEvent<AdType, AdError> OnFailedToLoadAd;
    FullscreenEvents interstitial;
    FullscreenEvents rewarded;
    FullscreenEvents app_return;
    // The events of a full-screen kind; null for Banner.
    [[nodiscard]] FullscreenEvents* EventsOf(AdType type);

protected:
    Manager() = default;
};

// ---- Building managers --------------------------------------------------------------------

enum class BuildError : std::uint8_t { None, NotSupported, Other };

// The answer of ManagerBuilder::Initialize: the manager, or why there is none. The SDK reports
// refusals here instead of throwing.
struct BuildResult {
    std::shared_ptr<Manager> manager;
    BuildError error = BuildError::None;
    std::string message;
    [[nodiscard]] explicit operator bool() const { return manager != nullptr; }
};

// Builds (or finds) the manager of one preset index. Main thread only.
//
// Managers are one per index: building an index that already has a manager hands back that
// manager unchanged (formats and extras stay) and answers the completion listener for it. A new
// manager gets the enabled formats masked with the preset's allowed formats (all allowed ones
// when not given), initialises after a while, then calls its completion listeners (through the
// event delivery) and starts loading. When the preset's banner size is not None it also creates
// an active banner view of that size.
//
// Refusals: NotSupported when the program does not run on a mobile platform (or no SDK is
// installed); Other for an index outside the preset or an empty identifier.
class ManagerBuilder {
public:
    ManagerBuilder& WithEnabledFormats(AdFlags formats);
    ManagerBuilder& WithMediationExtras(std::string key, std::string value);
    ManagerBuilder& ClearMediationExtras();
    ManagerBuilder& WithManagerIndex(int index);
    ManagerBuilder& WithCompletionListener(InitListener listener);
    // Hands the request to the installed SDK; the completion listeners go with it.
    BuildResult Initialize();

    // For the SDK: what was asked.
    [[nodiscard]] const std::optional<AdFlags>& enabledFormats() const { return formats_; }
    [[nodiscard]] const std::map<std::string, std::string>& mediationExtras() const {
        return extras_;
    }
    [[nodiscard]] int managerIndex() const { return index_; }
    [[nodiscard]] std::vector<InitListener> TakeCompletionListeners();

private:
    std::optional<AdFlags> formats_;
    std::map<std::string, std::string> extras_;
    int index_ = 0;
    std::vector<InitListener> listeners_;
};

// ---- The SDK ------------------------------------------------------------------------------

// What an implementation of the SDK provides behind the Ads entry points. Main thread only.
class Provider {
public:
    virtual ~Provider() = default;

    [[nodiscard]] virtual std::string_view ShortName() const = 0;
    [[nodiscard]] virtual std::string_view Version() const = 0;
    virtual Settings& settings() = 0;
    virtual StartupPreset& preset() = 0;
    virtual bool ApplySettingsJson(std::string_view text) = 0;
    virtual void RestartInterstitialInterval() = 0;
    [[nodiscard]] virtual double InterstitialIntervalLeft() = 0;
    // Builds or finds the manager the request asks for (see ManagerBuilder).
    virtual BuildResult Build(ManagerBuilder& request) = 0;
    [[nodiscard]] virtual std::shared_ptr<Manager> GetManager(int index) = 0;
    [[nodiscard]] virtual bool IsFullscreenAdVisible() = 0;
    virtual std::vector<std::string> ValidateIntegration() = 0;
};

// The SDK's static entry points, forwarded to the installed Provider. Main thread only.
//
// Without a provider (none installed, no default) every entry point logs one error per static
// reset and answers neutrally: default settings, no managers, builds refused as NotSupported.
class Ads {
public:
    Ads() = delete;

    // Uses `provider` until the next static reset (null: none until then).
    static void Install(std::shared_ptr<Provider> provider);
    // The provider in use when none is installed, for the rest of the process (a static reset
    // keeps it): the program's or test binary's choice of implementation.
    static void SetDefault(std::shared_ptr<Provider> provider);
    // The provider in use, or null.
    [[nodiscard]] static Provider* provider();

    [[nodiscard]] static std::string_view ShortName();
    [[nodiscard]] static std::string_view Version();

    // The settings asset and the preset. On first use after a reset they are loaded from the
    // SDK's settings resource when it exists (else the built-in defaults).
    static Settings& settings();
    static StartupPreset& preset();
    // Applies a settings text (the resource's format) over the current values. Unknown keys are
    // warned about; a value of the wrong type or an unknown name is an error and keeps the old
    // value; the other keys still apply. False when any error was logged.
    static bool ApplySettingsJson(std::string_view text);

    // Starts the interstitial interval from now: no interstitial is ready until it has passed.
    static void RestartInterstitialInterval();
    // Seconds until the interval has passed (0 when it has).
    [[nodiscard]] static double InterstitialIntervalLeft();

    static ManagerBuilder BuildManager() { return {}; }
    // The manager built for a preset index, or null.
    [[nodiscard]] static std::shared_ptr<Manager> GetManager(int index);

    // A full-screen advert of any manager is on screen.
    [[nodiscard]] static bool IsFullscreenAdVisible();

    // The integration check: logs one line per finding and returns them (empty: all fine).
    static std::vector<std::string> ValidateIntegration();
};

}  // namespace sdk::ads
