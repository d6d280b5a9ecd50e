#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/io/json_utility.h"

// A simulated ads mediation SDK: settings, a start-up preset, a manager builder, managers that
// load, show and report adverts, and banner views. It behaves like a real mediation SDK seen from
// the game: adverts become ready after a load delay, full-screen adverts stay on screen for a
// while, events arrive later than the call that caused them, from another thread unless the game
// asks for delivery on the main thread.
//
// Time is the engine's unscaled clock, stepped by the frame loop (a BeginFrame system), so a
// headless run is deterministic. Every operation here is for the main thread; only event
// listeners may run on the SDK's worker thread (see Settings::deliver_events_on_main_thread).
// All state is reset by engine::StaticReset.
namespace sim::ads {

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

// Member names ("Interstitial", "BottomCenter", "Denied", "NoFill"...).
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
    bool debug_mode = false;  // the SDK logs its own steps ("SimAds: ...") as info lines
    ConsentStatus user_consent = ConsentStatus::Undefined;
    int interstitial_interval = 30;    // seconds between interstitials; 0 or less: none
    int banner_refresh_interval = 30;  // seconds a visible banner keeps its content; 0: never
    bool muted_ad_sounds = false;
    // False (the SDK's own default): events are raised on the SDK's worker thread. True: they
    // are posted through engine::MainThread::Post and run at the start of the next frame.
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

// One ad network of the simulated mediation; impressions go round the list in order.
struct NetworkSpec {
    std::string name;
    bool reports_creatives = true;  // false: impressions carry an empty creative identifier
    double cpm = 1.0;               // dollars per thousand impressions
};

// How the simulation behaves (not a setting of a real SDK; the program ships defaults).
struct Simulation {
    double init_delay = 0.5;          // seconds from Initialize to the completion listeners
    double load_delay = 2.0;          // seconds from a load's start to ready
    double load_retry_delay = 5.0;    // seconds after a failed load before the next try
    double fullscreen_seconds = 3.0;  // how long a full-screen advert stays on screen
    bool rewarded_completes = true;   // a rewarded advert shown to its end grants the reward
    std::vector<NetworkSpec> networks{
        {"SimNetAlpha", true, 2.0}, {"SimNetBeta", false, 1.2}, {"SimNetGamma", true, 0.8}};
};

// ---- Events -------------------------------------------------------------------------------

namespace detail {
// Blocks until an event being delivered on the worker thread has returned, unless called from
// that thread; a listener removed before this returns is never called again.
void WaitForWorkerDelivery();
void LogListenerFailure(const char* what);
}  // namespace detail

// A listener list that the SDK raises from the main thread or its worker thread. Listeners are
// engine delegates, so they are removed by identity. Add and Remove may be called from any
// thread, also by a listener during a raise. Once Remove (or Clear) has returned, the removed
// listener is not called again, also in worker delivery. A listener that throws is logged.
template <typename... Args>
class SdkEvent {
public:
    using Listener = engine::Delegate<void(Args...)>;

    SdkEvent() = default;
    SdkEvent(const SdkEvent&) = delete;
    SdkEvent& operator=(const SdkEvent&) = delete;

    void Add(Listener listener) {
        std::lock_guard lock(mutex_);
        listeners_.push_back(std::move(listener));
    }
    void Remove(const Listener& listener) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
                if (*it == listener) {
                    listeners_.erase(std::next(it).base());
                    break;
                }
            }
        }
        detail::WaitForWorkerDelivery();
    }
    void operator+=(Listener listener) { Add(std::move(listener)); }
    void operator-=(const Listener& listener) { Remove(listener); }
    void Clear() {
        {
            std::lock_guard lock(mutex_);
            listeners_.clear();
        }
        detail::WaitForWorkerDelivery();
    }
    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return listeners_.size();
    }

    // For the SDK: calls a copy of the list, outside the lock.
    void Invoke(Args... args) const {
        std::vector<Listener> copy;
        {
            std::lock_guard lock(mutex_);
            copy = listeners_;
        }
        for (const auto& listener : copy) {
            try {
                listener(args...);
            } catch (const std::exception& e) {
                detail::LogListenerFailure(e.what());
            } catch (...) {
                detail::LogListenerFailure("unknown error");
            }
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
};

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
};
using InitListener = engine::Delegate<void(const InitResult&)>;

// ---- Banner view --------------------------------------------------------------------------

// A banner of one size belonging to a manager. It loads while the manager has the Banner format
// enabled, shows its content while active, reports an impression for each content it shows and,
// while visible, replaces its content every banner refresh interval. Hidden (not active) when
// created by the game; the SDK's own preset banner starts active. Main thread only.
class AdView : public std::enable_shared_from_this<AdView> {
public:
    AdView(const AdView&) = delete;
    AdView& operator=(const AdView&) = delete;

    [[nodiscard]] AdSize size() const { return size_; }
    [[nodiscard]] AdPosition position() const { return position_; }
    // A value outside TopCenter..BottomRight is logged and ignored.
    void SetPosition(AdPosition position);
    // The view's rectangle in screen pixels (origin bottom left), inside engine::Screen's safe
    // area at the view's position, computed at each call from the screen's size and dpi.
    [[nodiscard]] engine::Rect rectInPixels() const;
    // Content loaded and the Banner format enabled on the manager.
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] bool isActive() const { return active_; }
    // Show (true) or hide the view. Showing loaded content not yet seen raises OnImpression.
    void SetActive(bool active);
    // Starts loading new content now (the current content stays until the new one arrives).
    void Load();
    [[nodiscard]] Manager* manager() const;

    SdkEvent<AdView&> OnLoaded;
    SdkEvent<AdView&, AdError> OnFailed;
    SdkEvent<AdView&, const AdMetaData&> OnImpression;
    SdkEvent<AdView&> OnClicked;

private:
    friend struct SdkAccess;
    struct Key {};

public:
    AdView(Key, std::weak_ptr<Manager> manager, AdSize size);

private:
    std::weak_ptr<Manager> manager_;
    AdSize size_;
    AdPosition position_ = AdPosition::BottomCenter;
    bool active_ = false;
    bool loaded_ = false;
    bool loading_ = false;
    double load_at_ = 0;
    bool impression_pending_ = false;  // loaded content not yet shown
    double refresh_at_ = 0;
    bool refresh_due_ = false;
};

// ---- Manager ------------------------------------------------------------------------------

// One mediation manager (one advert unit identifier of the preset). Built by ManagerBuilder;
// owned by the SDK until a static reset. Main thread only; its events may be raised on the
// worker thread (see Settings).
class Manager : public std::enable_shared_from_this<Manager> {
public:
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    [[nodiscard]] int index() const { return index_; }
    [[nodiscard]] const std::string& managerId() const { return id_; }
    [[nodiscard]] bool isInitialized() const { return initialized_; }
    [[nodiscard]] AdFlags enabledFormats() const { return enabled_; }
    [[nodiscard]] const std::map<std::string, std::string>& mediationExtras() const {
        return extras_;
    }

    // Enabled, initialised and loaded. Interstitial: also the SDK's interstitial interval has
    // passed. Rewarded: a video is loaded, or an interstitial when
    // allow_interstitials_when_video_cheaper is set (that interstitial then stands in for the
    // video, with the rewarded events). Banner: any banner view of this manager is ready.
    // AppReturn: switched on and loaded.
    [[nodiscard]] bool IsReadyAd(AdType type) const;
    [[nodiscard]] bool IsEnabledAd(AdType type) const;
    // Enables or disables a format at run time. Disabling drops loaded content and pending
    // loads (banner views stay, showing nothing); enabling starts loading at once.
    void SetEnableAd(AdType type, bool enabled);

    // Shows a full-screen advert of the kind (Interstitial, Rewarded). The result is reported
    // through the kind's events only: OnShown and OnImpression at once, OnClosed after
    // Simulation::fullscreen_seconds; or OnFailedToShow with the reason (format disabled, not
    // initialised, already displayed, interval not yet passed, not ready, forced failure).
    // Banner and AppReturn are refused with a logged error and no event.
    void ShowAd(AdType type);
    void ShowInterstitial() { ShowAd(AdType::Interstitial); }
    void ShowRewardedAd() { ShowAd(AdType::Rewarded); }

    [[nodiscard]] bool IsTestAdMode() const;

    // The manager's banner view of that size, created on first request (one per size). None or
    // an unknown size: logged error, null.
    std::shared_ptr<AdView> GetAdView(AdSize size);

    // Return-to-app adverts: while on, an AppReturn advert is loaded and shown when the user
    // comes back to the program (Simulator::ReturnToApp).
    void SetAppReturnAdsEnabled(bool enabled) { SetEnableAd(AdType::AppReturn, enabled); }
    [[nodiscard]] bool IsAppReturnAdsEnabled() const { return app_return_enabled_; }

    void SetLastPageAdContent(const LastPageAdContent& content);
    [[nodiscard]] const std::optional<LastPageAdContent>& lastPageAdContent() const {
        return last_page_;
    }

    // Opens the mediation debugger (headless: logs it and counts).
    void ShowMediationDebugger();
    [[nodiscard]] int mediationDebuggerShownCount() const { return debugger_shown_; }

    SdkEvent<AdType> OnLoadedAd;
    SdkEvent<AdType, AdError> OnFailedToLoadAd;
    FullscreenEvents interstitial;
    FullscreenEvents rewarded;
    FullscreenEvents app_return;
    // The events of a full-screen kind; null for Banner.
    [[nodiscard]] FullscreenEvents* EventsOf(AdType type);

private:
    friend struct SdkAccess;
    friend class ManagerBuilder;
    struct Key {};

    struct Slot {
        bool loaded = false;
        bool loading = false;
        double load_at = 0;
    };

public:
    Manager(Key, int index, std::string id);

private:
    Slot& SlotOf(AdType type) { return slots_[static_cast<int>(type)]; }
    [[nodiscard]] const Slot& SlotOf(AdType type) const { return slots_[static_cast<int>(type)]; }

    int index_;
    std::string id_;
    AdFlags enabled_ = AdFlags::None;
    std::map<std::string, std::string> extras_;
    bool initialized_ = false;
    double init_at_ = 0;
    std::vector<InitListener> init_listeners_;
    Slot slots_[4];  // by AdType; the Banner slot is unused (views load themselves)
    bool app_return_enabled_ = false;
    std::vector<std::shared_ptr<AdView>> views_;
    std::optional<LastPageAdContent> last_page_;
    int debugger_shown_ = 0;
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
// when not given), initialises after Simulation::init_delay, then calls its completion listeners
// (through the event delivery) and starts loading. When the preset's banner size is not None it
// also creates an active banner view of that size.
//
// Refusals: NotSupported when the program does not run on a mobile platform (or as forced by
// Simulator::RefuseBuilds); Other for an index outside the preset or an empty identifier.
class ManagerBuilder {
public:
    ManagerBuilder& WithEnabledFormats(AdFlags formats);
    ManagerBuilder& WithMediationExtras(std::string key, std::string value);
    ManagerBuilder& ClearMediationExtras();
    ManagerBuilder& WithManagerIndex(int index);
    ManagerBuilder& WithCompletionListener(InitListener listener);
    BuildResult Initialize();

private:
    std::optional<AdFlags> formats_;
    std::map<std::string, std::string> extras_;
    int index_ = 0;
    std::vector<InitListener> listeners_;
};

// ---- The SDK ------------------------------------------------------------------------------

// The SDK's static entry points. Main thread only.
class Ads {
public:
    Ads() = delete;

    [[nodiscard]] static std::string_view ShortName() { return "SimAds"; }
    [[nodiscard]] static std::string_view Version() { return "1.4.0"; }

    // The settings asset, the preset and the simulation. On first use after a reset they are
    // loaded from the resource "AdsSettings" when it exists (else the built-in defaults).
    static Settings& settings();
    static StartupPreset& preset();
    static Simulation& simulation();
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

// Test and tool controls of the simulation (the program does not call these). Main thread only.
class Simulator {
public:
    Simulator() = delete;

    // The next show of that kind (any manager) fails with `error` after its checks pass; the
    // loaded advert is used up, as a real failed show does.
    static void FailNextShow(AdType type, std::string error);
    // The next `count` loads of that kind (any manager, banner views included) fail with
    // `error`; each failure retries after Simulation::load_retry_delay.
    static void FailNextLoads(AdType type, AdError error, int count = 1);
    // Every manager initialises now and every pending load completes now (events as usual).
    // The interstitial interval still holds.
    static void MakeReadyNow();
    // The user closes the full-screen advert now: a rewarded one closes without completion.
    static void CloseFullscreen();
    // The user taps the full-screen advert (OnClicked); false when none is visible.
    static bool ClickFullscreen();
    // The user taps a banner view (OnClicked); false when it shows nothing.
    static bool ClickBanner(AdView& view);
    // The user comes back to the program: the first manager with a loaded return-to-app advert
    // shows it, unless a full-screen advert is visible. True when one was shown.
    static bool ReturnToApp();
    // Until a reset, every new build is refused with this error and message.
    static void RefuseBuilds(BuildError error, std::string message);
};

}  // namespace sim::ads
