#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ads_interop.h"
#include "core/safe_event.h"
#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "sdk/ads.h"

namespace Brumo {

// The kinds of advert the ads manager asks for. Member names appear in log lines and in the
// "LastActiveNetwork" preference keys.
enum class AdKind : std::uint8_t { Banner = 0, Interstitial = 1, Rewarded = 2 };

// Where the small banner sits. Undefined (7) means that no position is chosen; 6 is not used.
enum class BannerPosition : std::uint8_t {
    TopCenter = 0,
    TopLeft = 1,
    TopRight = 2,
    BottomCenter = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Undefined = 7,
};

// Member names ("Interstitial", "BottomCenter"); "" for a value that is no member.
[[nodiscard]] std::string_view NameOf(AdKind kind);
[[nodiscard]] std::string_view NameOf(BannerPosition position);
// A set of advert types the way the log writes it: "None", "Everything", or its members joined
// by ", " ("Small, Rewarded").
[[nodiscard]] std::string FlagsName(ADS::AdTypeFlags flags);

namespace ADS::Core {
// The banner lifecycle (banner_lifecycle.h): decides per scene whether and where the banner shows.
class BaseBannerLifecycle;
}  // namespace ADS::Core

namespace detail {
// The isolated events of the ads manager, one static list per id. Only ads_manager.cpp raises
// them; everyone else goes through the EventAccessor members of AdsManager.
enum class AdsEventId {
    AdsEnabled,
    BannerShown,
    BannerHidden,
    InterstitialShown,
    InterstitialClosed,
    RewardedShown,
    RewardedClosed,
    RewardedCompleted,
};
template <AdsEventId Id, typename Signature>
struct AdsEvent {
    static inline SafeEvent<Signature> event;
    static void Add(typename SafeEvent<Signature>::Listener call) { event.Add(std::move(call)); }
    static void Remove(const typename SafeEvent<Signature>::Listener& call) { event.Remove(call); }
};
}  // namespace detail

// The framework's advert requests, over the ads mediation SDK: creates the SDK's mediation
// manager at start-up, shows interstitials and rewarded videos, forwards the banner operations to
// the banner lifecycle, turns the SDK's callbacks into the framework's events and remembers the
// network that served the last advert of each kind.
//
// Static: never instantiated. Main thread only; the SDK's callbacks are queued on NextFrameCall,
// so listeners hear them on a later frame, on the main thread. Misuse (a request before the
// manager exists, a kind that is not full-screen) is logged in category ADS and answered false.
// While rewarded adverts are disabled (the purchase that removes adverts) every rewarded request
// succeeds at once without showing anything. State is reset by engine::StaticReset.
class AdsManager {
public:
    AdsManager() = delete;

    // Preference key prefix; the kind's name follows ("LastActiveNetworkInterstitial").
    static constexpr const char* lastNetworkPrefs = "LastActiveNetwork";

    // ---- State ------------------------------------------------------------------------------

    // The main mediation manager; null until CreateManager has built it, or when building failed.
    [[nodiscard]] static const std::shared_ptr<sdk::ads::Manager>& current();
    // The interstitial-only manager for users without adverts; null unless CreateManager found
    // no adverts enabled and at least two managers in the SDK's preset.
    [[nodiscard]] static const std::shared_ptr<sdk::ads::Manager>& promo();
    // The SDK's banner view of `bannerSize`, taken from current; null until then.
    [[nodiscard]] static const std::shared_ptr<sdk::ads::AdView>& bannerView();
    // The banner size asked of the SDK; None until CreateManager fills it.
    [[nodiscard]] static sdk::ads::AdSize bannerSize();
    static void set_bannerSize(sdk::ads::AdSize size);

    // The banner lifecycle in charge. On first use of the class (also after a static reset) a
    // default SmallBannerAdLifecycle is created; a lifecycle that replaces another registers
    // itself here (null: no lifecycle, so the banner operations do nothing).
    [[nodiscard]] static const std::shared_ptr<ADS::Core::BaseBannerLifecycle>&
    smallBannerLifecycle();
    static void SetBannerLifecycle(std::shared_ptr<ADS::Core::BaseBannerLifecycle> lifecycle);

    // ---- Events -----------------------------------------------------------------------------

private:
    template <detail::AdsEventId Id, typename Signature>
    using Ev = detail::AdsEvent<Id, Signature>;
    static void AddManagerInitialized(sdk::ads::InitListener call);
    static void RemoveManagerInitialized(const sdk::ads::InitListener& call);

public:
    // The SDK's start-up-complete listener: kept until the main manager is built and then handed
    // to the SDK; once the manager exists, handed to the SDK at once (which answers it for that
    // manager).
    static constexpr EventAccessor<void(const sdk::ads::InitResult&)> onCASManagerInitialized{
        &AddManagerInitialized, &RemoveManagerInitialized};
    // Whether adverts are allowed, after every change of the enabled types.
    static constexpr EventAccessor<void(bool)> OnAdsEnabled{
        &Ev<detail::AdsEventId::AdsEnabled, void(bool)>::Add,
        &Ev<detail::AdsEventId::AdsEnabled, void(bool)>::Remove};
    // The same event as AdsInterop's.
    static constexpr const EventAccessor<void(ADS::AdTypeFlags)>& OnEnabledAdsChanged =
        ADS::Core::AdsInterop::OnEnabledAdsChanged;
    static constexpr EventAccessor<void()> OnBannerShown{
        &Ev<detail::AdsEventId::BannerShown, void()>::Add,
        &Ev<detail::AdsEventId::BannerShown, void()>::Remove};
    static constexpr EventAccessor<void()> OnBannerHidden{
        &Ev<detail::AdsEventId::BannerHidden, void()>::Add,
        &Ev<detail::AdsEventId::BannerHidden, void()>::Remove};
    static constexpr EventAccessor<void()> OnInterstitialShown{
        &Ev<detail::AdsEventId::InterstitialShown, void()>::Add,
        &Ev<detail::AdsEventId::InterstitialShown, void()>::Remove};
    static constexpr EventAccessor<void()> OnInterstitialClosed{
        &Ev<detail::AdsEventId::InterstitialClosed, void()>::Add,
        &Ev<detail::AdsEventId::InterstitialClosed, void()>::Remove};
    static constexpr EventAccessor<void()> OnRewardedShown{
        &Ev<detail::AdsEventId::RewardedShown, void()>::Add,
        &Ev<detail::AdsEventId::RewardedShown, void()>::Remove};
    static constexpr EventAccessor<void()> OnRewardedComplete{
        &Ev<detail::AdsEventId::RewardedCompleted, void()>::Add,
        &Ev<detail::AdsEventId::RewardedCompleted, void()>::Remove};
    static constexpr EventAccessor<void()> OnRewardedClosed{
        &Ev<detail::AdsEventId::RewardedClosed, void()>::Add,
        &Ev<detail::AdsEventId::RewardedClosed, void()>::Remove};

    // ---- Queries ----------------------------------------------------------------------------

    // Adverts are allowed for this user (AdsInterop::AllowAdditionalAd).
    [[nodiscard]] static bool IsAdsEnabled();
    // Every type of `types` is enabled (true for None).
    [[nodiscard]] static bool IsAdsEnabled(ADS::AdTypeFlags types);
    // The main manager has the kind enabled; false without a manager.
    [[nodiscard]] static bool IsAdsProcessing(AdKind kind);
    // Rewarded: true while rewarded adverts are disabled (a request succeeds at once), else the
    // manager's readiness. Banner: the banner view's readiness. False without manager or view.
    [[nodiscard]] static bool IsAdReady(AdKind kind);
    [[nodiscard]] static bool IsInterstitialReady() { return IsAdReady(AdKind::Interstitial); }
    [[nodiscard]] static bool IsRewardedReady() { return IsAdReady(AdKind::Rewarded); }
    // Both: a full-screen advert is on screen (AdsInterop::isFullscreenAdVisible).
    [[nodiscard]] static bool IsDisplayedInterstitial();
    [[nodiscard]] static bool IsDisplayedRewardedVideo();

    // ---- Full-screen requests ---------------------------------------------------------------

    // Shows an interstitial through the main manager. When nothing is shown, OnInterstitialClosed
    // is still raised on the next frame, so every caller hears a close.
    static void ShowInterstitial();
    // The same; answers whether an advert is on its way or already showing. `ignore_delay` is not
    // used: the SDK alone enforces the interval between interstitials.
    static bool ShowInterstitial(bool ignore_delay);
    // Shows a rewarded video; when nothing is shown, OnRewardedClosed is raised on the next frame.
    static bool ShowRewardedVideoAd();
    static bool ShowRewardedVideoAd(bool ignore_delay);
    // The rewarded request with one-shot handlers: `successful` runs once when the video
    // completes (or on the next frame while rewarded adverts are disabled), `fail` once when it
    // closes without completing or cannot be shown. A request made while a video is on screen
    // joins that video's handlers. True when an advert is on its way or already showing. Either
    // handler may be null. The two booleans are not used.
    static bool TryShowRewardedVideoAd(engine::Action successful, engine::Action fail,
                                       bool successOnDisabled = false, bool not_used = false);
    static bool ShowRewardedAd(engine::Action success, engine::Action fail);
    // Never falls back to an interstitial.
    static bool ShowRewardedElseInterAd(engine::Action successful, engine::Action fail,
                                        bool successOnDisabled = false);
    // Banner: shows the small banner and answers true; other kinds: ShowInternal on current.
    static bool Show(AdKind kind);

    // The request behind every full-screen advert (also used by the offers between scenes with
    // a manager of their choice, which may be null). True when an advert is on its way, already
    // on screen, or a rewarded request succeeds because rewarded adverts are disabled. Sets the
    // full-screen flag before asking the SDK to show.
    static bool ShowInternal(AdKind kind, sdk::ads::Manager* manager);

    // Kept for callers; the SDK alone enforces the interval between interstitials.
    [[nodiscard]] static bool IsInterDelayPassed() { return true; }
    [[nodiscard]] static float GetInterDelayLeft() { return 0; }
    static void SetInterDelayDone() {}
    // Restarts the SDK's interstitial interval.
    static void ResetLastInterstitialTime();

    // ---- Banner -----------------------------------------------------------------------------

    // The lifecycle's visible-now flag; false without a lifecycle.
    [[nodiscard]] static bool GetBannerVisible();
    static void ShowSmallBanner();
    static void ShowSmallBanner(BannerPosition position);
    static void HideSmallBanner();
    static void SetBannerPosition(BannerPosition position);
    // `size` is ignored.
    static void RefreshSmallBanner(BannerPosition position, sdk::ads::AdSize size);
    static void RefreshSmallBannerForCurrentScene();
    // The banner view's size; the standard banner size without a view.
    [[nodiscard]] static sdk::ads::AdSize GetAdSize();
    // The banner view's position; BottomCenter without a view.
    [[nodiscard]] static BannerPosition GetAdPos();
    // Width and height of the banner view's rectangle in pixels; zero without manager or view.
    [[nodiscard]] static engine::Vector2 GetBannerSizeInPX();
    // Called by the banner lifecycle: shows the view (raising OnBannerShown) or hides it
    // (raising OnBannerHidden).
    static void SetBannerActiveInternal(bool active);

    // The network that served the last advert of the kind, "" when none is stored.
    [[nodiscard]] static std::string GetInfoLastActiveAd(AdKind kind);

    // ---- Start-up ---------------------------------------------------------------------------

    // Start-up initialiser "AdsManager.AwakeManager" (after the first scene; guarded by
    // AwakeStatic::Done): switches the ADS log category as the SDK's debug mode says and creates
    // the manager, at once in the editor, else after 5 seconds of game time.
    static void AwakeManager();
    // Builds the main manager (and the promo manager when it applies) and subscribes to the SDK's
    // events. Refusals of the SDK are logged and leave current null. Runs once: a second call
    // while a manager exists is logged and ignored.
    static void CreateManager();

    // ---- Seams for the Parts that build on this one -----------------------------------------

    // Set up the last-page advert once the manager exists with adverts enabled (not in test-ad
    // mode). Null: nothing.
    static void SetLastPageAdSetup(engine::Action setup);
    // The revenue-level analytics: started once the manager exists, and handed the meta of every
    // impression. Null: nothing.
    static void SetRevenueAnalytics(engine::Action start,
                                    engine::Delegate<void(const sdk::ads::AdMetaData&)> impression);

    // ---- Callbacks --------------------------------------------------------------------------
    // The SDK's events reach these through NextFrameCall; the requests above queue some of them
    // too. Public so that tools can replay them; main thread only.

    static void CallEnabledAdsChanged(ADS::AdTypeFlags flags);
    static void CallMuteSoundsChanged(bool mute);
    static void CallbackInterstitialClosed();
    static void CallbackInterstitialFail(const std::string& error);
    static void CallbackRewardCompleted();
    static void CallbackRewardFail(const std::string& error);
    static void CallbackRewardClosed();
    static void CallbackBannerImpression(sdk::ads::AdView* view, const sdk::ads::AdMetaData& meta);
    static void CallbackBannerFail(sdk::ads::AdView* view, sdk::ads::AdError error);
    static void CallbackSaveImpression(const sdk::ads::AdMetaData& meta);

private:
    friend struct AdsManagerAccess;
    static void QueuedInterstitialClosed();
    static void QueuedRewardClosed();
    static void ClearFullscreenFlag(bool from_sdk);
};

// The older operation names of the ads manager; every first boolean argument is ignored.
class ManagerGoogle : public AdsManager {
public:
    ManagerGoogle() = delete;

    using AdsManager::HideSmallBanner;
    using AdsManager::Show;
    using AdsManager::ShowInterstitial;
    using AdsManager::ShowRewardedVideoAd;
    using AdsManager::ShowSmallBanner;

    // The network is ignored.
    static bool Show(AdKind kind, const std::string& network);
    [[nodiscard]] static bool IsAdmobEnabled() { return IsAdsEnabled(); }
    static void HideSmallBanner(bool any);
    static void ShowSmallBanner(bool any, BannerPosition position);
    static bool ShowInterstitial(bool any, bool ignore_delay);
    // Shows an interstitial (there is no full-screen banner of its own).
    static void ShowFullscreenBanner(bool any, bool ignore_delay);
    static bool ShowRewardedVideoAd(bool any, bool ignore_delay);
};

// Game component: shows a rewarded video on request. Created, started or initialised it does
// nothing. Main thread only.
class CASAds : public engine::Component {
public:
    // Shows a rewarded video when one is ready (or rewarded adverts are disabled); `complete`
    // runs when it completes. When none is ready nothing happens and the caller hears nothing.
    void ShowRewarded(engine::Action complete);
};

// Registers AdsManager::AwakeManager and the game's banner lifecycle (SmallBannerLifecycle) with
// engine::Startup (after-first-scene phase), marks the advert offers between scenes for the scene
// loader, hands the ads manager the last-page advert set-up (LastPageAd::Init) and plugs the
// advert operations into the game's SceneLoader (interstitial behind a simulated transition,
// banner overrides). A build calls it once before start-up; a static reset unplugs the
// operations.
void RegisterAdsInitialisers();

}  // namespace Brumo
