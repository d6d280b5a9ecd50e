// The ads manager.
//
// [SECTION] State and reset
// [SECTION] Names
// [SECTION] SDK listeners (any thread: they only queue work on NextFrameCall)
// [SECTION] State accessors and events
// [SECTION] Queries
// [SECTION] Full-screen requests
// [SECTION] Banner
// [SECTION] Start-up
// [SECTION] Callbacks
// [SECTION] ManagerGoogle, CASAds, registration
#include "ads/ads_manager.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "ads/banner_lifecycle.h"
#include "ads/interstitial_offers.h"
#include "ads/last_page_ad.h"
#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "core/delayed_call_handler.h"
#include "core/next_frame_call.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "scenes/game_scenes.h"
#include "scenes/service_fade.h"

namespace Brumo {

using ADS::AdTypeFlags;
using ADS::Core::AdsInterop;
using detail::AdsEventId;

// ---- [SECTION] State and reset ----------------------------------------------------------------

namespace {

// Id and Signature together pick one static list, the same one the header's accessors add to. A
// caller must repeat the declared signature: AdsEnabled needs void(bool), because the default
// void() would name a separate list that no listener joins.
template <AdsEventId Id, typename Signature = void()>
SafeEvent<Signature>& EventOf() {
    return detail::AdsEvent<Id, Signature>::event;
}

// Everything the manager remembers between calls, apart from the per-id event lists, which are
// statics of their own. A static reset replaces the whole object, so a new field needs no reset
// code as long as its default value is its starting state.
struct State {
    std::shared_ptr<sdk::ads::Manager> current;
    std::shared_ptr<sdk::ads::Manager> promo;
    std::shared_ptr<sdk::ads::AdView> banner_view;
    std::shared_ptr<ADS::Core::BaseBannerLifecycle> banner_lifecycle;
    // The default lifecycle is made on the first use of the class after each reset.
    bool first_use_done = false;
    // None stands for "not chosen yet". CreateManager replaces it with the preset's size, or with
    // Banner when the preset names none either.
    sdk::ads::AdSize banner_size = sdk::ads::AdSize::None;
    // Listeners that arrived before the main manager existed. CreateManager hands them to the
    // builder and empties the list only once the build has succeeded.
    SafeEvent<void(const sdk::ads::InitResult&)> cas_initialization_event;
    // The one-shot handlers of the rewarded request in progress.
    SafeEvent<void()> rewarded_successful_once_event;
    // Used as a pair with the success list: whichever outcome arrives first runs its own list and
    // empties both, so the handlers of one request never hear two results.
    SafeEvent<void()> rewarded_fail_once_event;
    // An advert that ShowInternal asked the SDK for is on screen (until the SDK reports its close
    // or failure). The closes queued for refused requests leave the full-screen flag alone while
    // this holds, so they cannot end the wait for an advert that is really up.
    bool sdk_advert_up = false;
    // This action and the two delegates below are plugged in from outside. A static reset empties
    // them too, so whoever set them has to set them again afterwards.
    engine::Action last_page_ad_setup;
    engine::Action revenue_start;
    engine::Delegate<void(const sdk::ads::AdMetaData&)> revenue_impression;
};

// Gives the state without creating the default lifecycle. The reset needs this: going through S()
// would build a lifecycle only to throw it away.
State& Raw() {
    // The fade's receiver list is made first, so it outlives the lifecycle this state owns (whose
    // destructor leaves that list).
    static const bool fade_list_first =
        (SceneManagement::ServiceFade::RemoveReceiver(nullptr), true);
    (void)fade_list_first;
    static State state;
    return state;
}

// The way in for everything except the reset. The default lifecycle is made at most once between
// resets, so a null stored later through SetBannerLifecycle stays null and is not filled in again.
State& S() {
    State& state = Raw();
    if (!state.first_use_done) {
        // Set before the lifecycle is created, because its creation comes back into S() to read
        // the current one. With the flag still false that inner call would create another
        // lifecycle, and so on without end.
        state.first_use_done = true;
        // Made before the assignment: creating it reads the (still empty) current lifecycle.
        auto lifecycle = ADS::Core::SmallBannerAdLifecycle::Create();
        // A lifecycle that was registered while the default was being created wins, and the
        // default is dropped.
        if (!state.banner_lifecycle) state.banner_lifecycle = std::move(lifecycle);
    }
    return state;
}

// The event lists live outside State, so each is cleared by name here and a new AdsEventId needs a
// line of its own. The start-up-complete list is a field of State and goes with the assignment.
const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
    // The fresh object also has first_use_done false, so the next call of S() makes a new default
    // lifecycle.
    Raw() = State{};
    EventOf<AdsEventId::AdsEnabled, void(bool)>().Clear();
    EventOf<AdsEventId::BannerShown>().Clear();
    EventOf<AdsEventId::BannerHidden>().Clear();
    EventOf<AdsEventId::InterstitialShown>().Clear();
    EventOf<AdsEventId::InterstitialClosed>().Clear();
    EventOf<AdsEventId::RewardedShown>().Clear();
    EventOf<AdsEventId::RewardedClosed>().Clear();
    EventOf<AdsEventId::RewardedCompleted>().Clear();
});

void Log(std::string_view message) { BrumoDebugExtensions::Log(BrumoDebug::ADS, message); }

// The framework's enumerations are handed to the SDK (and back) by value.
static_assert(static_cast<int>(AdKind::Banner) == static_cast<int>(sdk::ads::AdType::Banner));
static_assert(static_cast<int>(AdKind::Interstitial) ==
              static_cast<int>(sdk::ads::AdType::Interstitial));
static_assert(static_cast<int>(AdKind::Rewarded) == static_cast<int>(sdk::ads::AdType::Rewarded));

// These pairs are needed in both directions: GetAdPos casts a position of the SDK straight back to
// BannerPosition.
static_assert(static_cast<int>(BannerPosition::TopCenter) ==
              static_cast<int>(sdk::ads::AdPosition::TopCenter));
static_assert(static_cast<int>(BannerPosition::TopLeft) ==
              static_cast<int>(sdk::ads::AdPosition::TopLeft));
static_assert(static_cast<int>(BannerPosition::TopRight) ==
              static_cast<int>(sdk::ads::AdPosition::TopRight));
static_assert(static_cast<int>(BannerPosition::BottomCenter) ==
              static_cast<int>(sdk::ads::AdPosition::BottomCenter));
static_assert(static_cast<int>(BannerPosition::BottomLeft) ==
              static_cast<int>(sdk::ads::AdPosition::BottomLeft));
static_assert(static_cast<int>(BannerPosition::BottomRight) ==
              static_cast<int>(sdk::ads::AdPosition::BottomRight));
static_assert(static_cast<int>(BannerPosition::Undefined) >= sdk::ads::kAdPositionCount,
              "Undefined must not be a position of the SDK");

// Here the bits must agree, not just single values, because CreateManager casts whole sets: Small
// and Rewarded together must mean the same two formats on both sides.
static_assert(static_cast<int>(AdTypeFlags::Small) == static_cast<int>(sdk::ads::AdFlags::Banner));
static_assert(static_cast<int>(AdTypeFlags::Interstitial) ==
              static_cast<int>(sdk::ads::AdFlags::Interstitial));
static_assert(static_cast<int>(AdTypeFlags::Rewarded) ==
              static_cast<int>(sdk::ads::AdFlags::Rewarded));
static_assert(static_cast<int>(AdTypeFlags::Native) == static_cast<int>(sdk::ads::AdFlags::Native));
static_assert(static_cast<int>(AdTypeFlags::None) == static_cast<int>(sdk::ads::AdFlags::None));

sdk::ads::AdType ToSdk(AdKind kind) { return static_cast<sdk::ads::AdType>(kind); }

std::string KindName(AdKind kind) { return std::string(NameOf(kind)); }

}  // namespace

// ---- [SECTION] Names --------------------------------------------------------------------------

std::string_view NameOf(AdKind kind) {
    // There is no default case, so a compiler that checks enum switches can point out a member
    // added without a name.
    switch (kind) {
        case AdKind::Banner:
            return "Banner";
        case AdKind::Interstitial:
            return "Interstitial";
        case AdKind::Rewarded:
            return "Rewarded";
    }
    // Reached only by a number cast to the type that no member has, such as AdKind 3.
    return "";
}

std::string_view NameOf(BannerPosition position) {
    switch (position) {
        case BannerPosition::TopCenter:
            return "TopCenter";
        case BannerPosition::TopLeft:
            return "TopLeft";
        case BannerPosition::TopRight:
            return "TopRight";
        case BannerPosition::BottomCenter:
            return "BottomCenter";
        case BannerPosition::BottomLeft:
            return "BottomLeft";
        case BannerPosition::BottomRight:
            return "BottomRight";
        case BannerPosition::Undefined:
            return "Undefined";
    }
    return "";
}

// Collects the names of the members found in the set and removes each from `rest`. Small with
// Rewarded gives "Small, Rewarded" and leaves `rest` at None. With one further bit that no member
// covers, the names gathered so far are dropped and the whole value is written as a number.
std::string FlagsName(AdTypeFlags flags) {
    if (flags == AdTypeFlags::None) return "None";
    // Tested before the loop, which would otherwise spell the full set out member by member.
    if (flags == AdTypeFlags::Everything) return "Everything";
    static constexpr std::pair<AdTypeFlags, const char*> kMembers[] = {
        {AdTypeFlags::Small, "Small"},
        {AdTypeFlags::Interstitial, "Interstitial"},
        {AdTypeFlags::Rewarded, "Rewarded"},
        {AdTypeFlags::Native, "Native"},
        {AdTypeFlags::MediumRectangle, "MediumRectangle"},
    };
    std::string out;
    AdTypeFlags rest = flags;
    for (const auto& [flag, name] : kMembers) {
        if (!HasFlag(flags, flag)) continue;
        if (!out.empty()) out += ", ";
        out += name;
        rest = rest & ~flag;
    }
    // Bits outside the members: the number itself, as nothing else names them.
    if (rest != AdTypeFlags::None) return std::to_string(static_cast<std::int32_t>(flags));
    return out;
}

// ---- [SECTION] SDK listeners --------------------------------------------------------------------

namespace {

// The SDK may raise these on its worker thread; they only hand the work to the main thread.
void SdkSaveImpression(const sdk::ads::AdMetaData& meta) {
    // The meta is captured by copy, since the SDK's reference need not outlive this call while the
    // queued work runs later. The error texts below are copied for the same reason.
    NextFrameCall::Add([meta] { AdsManager::CallbackSaveImpression(meta); });
}
void SdkInterstitialFailed(const std::string& error) {
    NextFrameCall::Add([error] { AdsManager::CallbackInterstitialFail(error); });
}
void SdkInterstitialClosed() { NextFrameCall::Add(&AdsManager::CallbackInterstitialClosed); }
void SdkRewardFailed(const std::string& error) {
    NextFrameCall::Add([error] { AdsManager::CallbackRewardFail(error); });
}
void SdkRewardCompleted() { NextFrameCall::Add(&AdsManager::CallbackRewardCompleted); }
void SdkRewardClosed() { NextFrameCall::Add(&AdsManager::CallbackRewardClosed); }
void SdkBannerImpression(sdk::ads::AdView& view, const sdk::ads::AdMetaData& meta) {
    // The view is held weakly, so queued work does not keep it alive; if it is gone by then, the
    // callback gets null. The temporary from lock() lasts until the call returns, so a non-null
    // pointer stays valid throughout the callback.
    NextFrameCall::Add([weak = view.weak_from_this(), meta] {
        AdsManager::CallbackBannerImpression(weak.lock().get(), meta);
    });
}
void SdkBannerFailed(sdk::ads::AdView& view, sdk::ads::AdError error) {
    NextFrameCall::Add([weak = view.weak_from_this(), error] {
        AdsManager::CallbackBannerFail(weak.lock().get(), error);
    });
}

// A refusal of the SDK, logged the way the framework reports a failed build.
void LogBuildRefusal(const sdk::ads::BuildResult& result) {
    // NotSupported is logged as a plain error with the SDK's message. Other refusals are wrapped
    // in an exception object for the log only; nothing is thrown, and CreateManager simply returns
    // after this.
    if (result.error == sdk::ads::BuildError::NotSupported) {
        BrumoDebugExtensions::Error(BrumoDebug::ADS, result.message);
    } else {
        BrumoDebugExtensions::Exception(BrumoDebug::ADS, "Initialization",
                                        std::runtime_error(result.message));
    }
}

}  // namespace

// ---- [SECTION] State accessors and events -------------------------------------------------------

const std::shared_ptr<sdk::ads::Manager>& AdsManager::current() { return S().current; }
const std::shared_ptr<sdk::ads::Manager>& AdsManager::promo() { return S().promo; }
const std::shared_ptr<sdk::ads::AdView>& AdsManager::bannerView() { return S().banner_view; }
sdk::ads::AdSize AdsManager::bannerSize() { return S().banner_size; }
// CreateManager reads the size once, when it asks for the banner view, so a size meant for that
// view has to be set before then.
void AdsManager::set_bannerSize(sdk::ads::AdSize size) { S().banner_size = size; }

const std::shared_ptr<ADS::Core::BaseBannerLifecycle>& AdsManager::smallBannerLifecycle() {
    return S().banner_lifecycle;
}
// If this is the first use of the class, S() still makes the default lifecycle first, and the
// assignment then replaces it.
void AdsManager::SetBannerLifecycle(std::shared_ptr<ADS::Core::BaseBannerLifecycle> lifecycle) {
    S().banner_lifecycle = std::move(lifecycle);
}

// There are two routes, depending on whether the main manager exists: hand the listener to the SDK
// at once, or keep it for CreateManager. An empty listener is dropped, so the waiting list holds
// only callable ones.
void AdsManager::AddManagerInitialized(sdk::ads::InitListener call) {
    if (!call) return;
    if (S().current) {
        // The SDK answers a builder of an existing manager's index for that manager.
        (void)sdk::ads::Ads::BuildManager()
            .WithManagerIndex(S().current->index())
            .WithCompletionListener(std::move(call))
            .Initialize();
        return;
    }
    S().cas_initialization_event.Add(std::move(call));
}

// Reaches only listeners that are still waiting. One already handed to the SDK is no longer in
// this list, so removing it here has no effect.
void AdsManager::RemoveManagerInitialized(const sdk::ads::InitListener& call) {
    S().cas_initialization_event.Remove(call);
}

void AdsManager::SetLastPageAdSetup(engine::Action setup) {
    S().last_page_ad_setup = std::move(setup);
}

// The two are read at different times. `start` runs once inside CreateManager and must be set
// before it, while `impression` is looked up at each impression and can be set or replaced later.
void AdsManager::SetRevenueAnalytics(
    engine::Action start, engine::Delegate<void(const sdk::ads::AdMetaData&)> impression) {
    S().revenue_start = std::move(start);
    S().revenue_impression = std::move(impression);
}

// ---- [SECTION] Queries --------------------------------------------------------------------------

bool AdsManager::IsAdsEnabled() { return AdsInterop::AllowAdditionalAd(); }

bool AdsManager::IsAdsEnabled(AdTypeFlags types) {
    return HasFlag(AdsInterop::enabledAds(), types);
}

bool AdsManager::IsAdsProcessing(AdKind kind) {
    return S().current && S().current->IsEnabledAd(ToSdk(kind));
}

bool AdsManager::IsAdReady(AdKind kind) {
    switch (kind) {
        case AdKind::Rewarded:
            // Tested before the manager, because a rewarded request succeeds in this case even
            // when no manager has been built.
            if (!IsAdsEnabled(AdTypeFlags::Rewarded)) return true;
            return S().current && S().current->IsReadyAd(sdk::ads::AdType::Rewarded);
        case AdKind::Banner:
            return S().banner_view && S().banner_view->isReady();
        case AdKind::Interstitial:
            return S().current && S().current->IsReadyAd(sdk::ads::AdType::Interstitial);
    }
    return false;
}

bool AdsManager::IsDisplayedInterstitial() { return AdsInterop::isFullscreenAdVisible(); }
bool AdsManager::IsDisplayedRewardedVideo() { return AdsInterop::isFullscreenAdVisible(); }

// ---- [SECTION] Full-screen requests -------------------------------------------------------------

bool AdsManager::ShowInternal(AdKind kind, sdk::ads::Manager* manager) {
    // Banners go through the lifecycle, so they are refused here, as is a number that is no
    // member. This refusal is silent.
    if (kind != AdKind::Interstitial && kind != AdKind::Rewarded) return false;
    const std::string name = KindName(kind);
    if (AdsInterop::isFullscreenAdVisible()) {
        // The advert on screen closes in its own time; the caller waits for that close.
        BrumoDebugExtensions::Error(BrumoDebug::ADS,
                                    "Show " + name + " failed: Fullscreen Ad already visible");
        // True tells the caller not to queue a close of its own; the close of the advert on screen
        // will serve for both.
        return true;
    }
    // Comes before the manager and readiness checks, so a user with rewarded adverts disabled gets
    // the reward even in the first seconds, when CreateManager has not run yet.
    if (kind == AdKind::Rewarded && !IsAdsEnabled(AdTypeFlags::Rewarded)) {
        Log("Rewarded successful because No Ads purchased.");
        // Completion must be queued before the close. Completion runs the success handlers and
        // empties the failure list, so the close finds nobody to tell; the other way round the
        // close would report a failure. Queuing also gives TryShowRewardedVideoAd time to add its
        // handlers after this returns.
        NextFrameCall::Add(&AdsManager::CallbackRewardCompleted);
        NextFrameCall::Add(&AdsManager::QueuedRewardClosed);
        return true;
    }
    if (manager == nullptr) {
        BrumoDebugExtensions::Error(BrumoDebug::ADS,
                                    "Show " + name + " failed: Ads Manager bridge not created");
        return false;
    }
    if (!manager->IsReadyAd(ToSdk(kind))) {
        Log("Show " + name + " failed. Ad not ready.");
        return false;
    }
    // Both flags go up before the events and before ShowAd, so a listener of the Shown event that
    // asks for another full-screen advert is answered "already visible" instead of starting a
    // second one. They are set only after every refusal has been ruled out, as it takes a close or
    // failure from the SDK to lower sdk_advert_up.
    S().sdk_advert_up = true;
    AdsInterop::set_isFullscreenAdVisible(true);
    if (kind == AdKind::Rewarded) {
        EventOf<AdsEventId::RewardedShown>().Invoke();
    } else {
        EventOf<AdsEventId::InterstitialShown>().Invoke();
    }
    Log("Call Show " + name);
    manager->ShowAd(ToSdk(kind));
    return true;
}

void AdsManager::ShowInterstitial() { (void)ShowInterstitial(false); }

bool AdsManager::ShowInterstitial(bool ignore_delay) {
    (void)ignore_delay;
    const bool shown = ShowInternal(AdKind::Interstitial, S().current.get());
    // The queued form is used, not CallbackInterstitialClosed, because another advert may go up
    // before the next frame and its full-screen flag must survive this close.
    if (!shown) NextFrameCall::Add(&AdsManager::QueuedInterstitialClosed);
    return shown;
}

bool AdsManager::ShowRewardedVideoAd() { return ShowRewardedVideoAd(false); }

bool AdsManager::ShowRewardedVideoAd(bool ignore_delay) {
    (void)ignore_delay;
    const bool shown = ShowInternal(AdKind::Rewarded, S().current.get());
    if (!shown) NextFrameCall::Add(&AdsManager::QueuedRewardClosed);
    return shown;
}

// Either joins the advert on screen or makes a new request, then files the handlers. A refused
// request files only `fail`, so that the close queued for it has somebody to tell.
bool AdsManager::TryShowRewardedVideoAd(engine::Action successful, engine::Action fail,
                                        bool successOnDisabled, bool not_used) {
    (void)successOnDisabled;
    (void)not_used;
    if (AdsInterop::isFullscreenAdVisible()) {
        BrumoDebugExtensions::Warning(
            BrumoDebug::ADS, "Rewarded video ad already displayed, subscribed to current shown.");
    } else if (!ShowInternal(AdKind::Rewarded, S().current.get())) {
        // The queued close calls `fail` and clears the list.
        S().rewarded_fail_once_event.Add(std::move(fail));
        NextFrameCall::Add(&AdsManager::QueuedRewardClosed);
        // `successful` is dropped on this path, so a later video cannot run it.
        return false;
    }
    // Adding the handlers after ShowInternal is not too late: the SDK's callbacks and the
    // disabled-adverts shortcut both reach these lists through NextFrameCall, never during the
    // request itself.
    S().rewarded_successful_once_event.Add(std::move(successful));
    S().rewarded_fail_once_event.Add(std::move(fail));
    return true;
}

bool AdsManager::ShowRewardedAd(engine::Action success, engine::Action fail) {
    return TryShowRewardedVideoAd(std::move(success), std::move(fail), false, false);
}

bool AdsManager::ShowRewardedElseInterAd(engine::Action successful, engine::Action fail,
                                         bool successOnDisabled) {
    (void)successOnDisabled;
    return TryShowRewardedVideoAd(std::move(successful), std::move(fail), false, false);
}

// A refused full-screen request gives only the false result here. Unlike ShowInterstitial and
// ShowRewardedVideoAd, no close is queued, so a caller waiting for a Closed event must check the
// answer.
bool AdsManager::Show(AdKind kind) {
    if (kind == AdKind::Banner) {
        ShowSmallBanner();
        return true;
    }
    return ShowInternal(kind, S().current.get());
}

void AdsManager::ResetLastInterstitialTime() { sdk::ads::Ads::RestartInterstitialInterval(); }

// ---- [SECTION] Banner ---------------------------------------------------------------------------

bool AdsManager::GetBannerVisible() {
    return S().banner_lifecycle && S().banner_lifecycle->IsVisible();
}

void AdsManager::ShowSmallBanner() {
    if (S().banner_lifecycle) S().banner_lifecycle->Show();
}

// The position is set first, so the banner does not appear at its old place and then jump.
void AdsManager::ShowSmallBanner(BannerPosition position) {
    SetBannerPosition(position);
    ShowSmallBanner();
}

void AdsManager::HideSmallBanner() {
    if (S().banner_lifecycle) S().banner_lifecycle->Hide();
}

void AdsManager::SetBannerPosition(BannerPosition position) {
    if (S().banner_lifecycle) S().banner_lifecycle->SetPositionInternal(position);
}

void AdsManager::RefreshSmallBanner(BannerPosition position, sdk::ads::AdSize size) {
    (void)size;
    SetBannerPosition(position);
}

void AdsManager::RefreshSmallBannerForCurrentScene() {
    if (S().banner_lifecycle) S().banner_lifecycle->RefreshForCurrentScene();
}

sdk::ads::AdSize AdsManager::GetAdSize() {
    return S().banner_view ? S().banner_view->size() : sdk::ads::AdSize::Banner;
}

BannerPosition AdsManager::GetAdPos() {
    // The cast relies on the position asserts at the top of the file. Undefined lies outside the
    // SDK's range, so a real position is never read as Undefined.
    return S().banner_view ? static_cast<BannerPosition>(S().banner_view->position())
                           : BannerPosition::BottomCenter;
}

engine::Vector2 AdsManager::GetBannerSizeInPX() {
    if (!S().current || !S().banner_view) return {0, 0};
    const engine::Rect rect = S().banner_view->rectInPixels();
    return {rect.width, rect.height};
}

void AdsManager::SetBannerActiveInternal(bool active) {
    // A copy, so the view stays alive through this call even if a listener causes the stored one
    // to be replaced or reset.
    const std::shared_ptr<sdk::ads::AdView> view = S().banner_view;
    if (active && view) {
        // Listeners hear about the banner before the view is switched on, so they can make room
        // for it but must not expect it to be active yet.
        EventOf<AdsEventId::BannerShown>().Invoke();
        view->SetActive(true);
        return;
    }
    // Also reached when showing was asked for but there is no view: listeners are then told that
    // the banner is hidden, which matches the screen.
    EventOf<AdsEventId::BannerHidden>().Invoke();
    if (view) view->SetActive(false);
}

std::string AdsManager::GetInfoLastActiveAd(AdKind kind) {
    // CallbackSaveImpression writes this key with the SDK's name for the type, while the read uses
    // KindName. The two spellings have to stay equal, or the stored network is not found and the
    // answer is "".
    return engine::Prefs::GetString(std::string(lastNetworkPrefs) + KindName(kind), "");
}

// ---- [SECTION] Start-up -------------------------------------------------------------------------

void AdsManager::AwakeManager() {
    AwakeStatic::Done("Brumo::AdsManager");
    BrumoDebugExtensions::SetEnabled(BrumoDebug::ADS, sdk::ads::Ads::settings().debug_mode);
    if (engine::Application::isEditor()) {
        CreateManager();
        return;
    }
    (void)DelayedCallHandler::DelayedCallScaled(&AdsManager::CreateManager, 5.0f, true);
}

// Settings and preset are adjusted first, because the builder works from them. The manager is then
// stored, events are subscribed, and only after that do the hooks and the banner lifecycle run, so
// they find a complete manager. If the build is refused, current stays null and a later call can
// try again.
void AdsManager::CreateManager() {
    State& s = S();
    if (s.current) {
        // A second build would subscribe every callback twice.
        BrumoDebugExtensions::Warning(BrumoDebug::ADS, "Ads Manager already created");
        return;
    }
    sdk::ads::Ads::RestartInterstitialInterval();
    sdk::ads::Settings& settings = sdk::ads::Ads::settings();
    settings.deliver_events_on_main_thread = true;
    settings.allow_interstitials_when_video_cheaper = true;

    sdk::ads::StartupPreset& preset = sdk::ads::Ads::preset();
    // The preset's size is saved before the next statement clears it. A preset of None with no
    // size set earlier ends as Banner. As the result is kept in the state, another attempt after a
    // refused build does not lose it to the cleared preset.
    if (s.banner_size == sdk::ads::AdSize::None) s.banner_size = preset.banner_size;
    // The banner view is ours to create; the SDK must not show one of its own.
    preset.banner_size = sdk::ads::AdSize::None;
    if (s.banner_size == sdk::ads::AdSize::None) s.banner_size = sdk::ads::AdSize::Banner;

    const AdTypeFlags f = AdsInterop::InitAndGetAd(static_cast<AdTypeFlags>(preset.allowed_formats),
                                                   AdTypeFlags::None);

    sdk::ads::ManagerBuilder builder = sdk::ads::Ads::BuildManager();
    // A format is asked for only when it is both enabled for the user and allowed by the preset.
    // In the extras below, only a Denied consent sends "0"; an unknown or not yet given consent
    // sends "1", like an accepted one.
    builder.WithEnabledFormats(static_cast<sdk::ads::AdFlags>(f) & preset.allowed_formats)
        .WithMediationExtras("FB_dp", "LDU")
        .WithMediationExtras("FB_track",
                             settings.user_consent == sdk::ads::ConsentStatus::Denied ? "0" : "1");
    // Listeners are copied out and left in the list for now, so a refused build does not lose
    // them.
    for (const sdk::ads::InitListener& listener : s.cas_initialization_event.CopyToList())
        builder.WithCompletionListener(listener);
    sdk::ads::BuildResult built = builder.Initialize();
    if (!built.manager) {
        LogBuildRefusal(built);
        return;
    }
    s.current = std::move(built.manager);
    sdk::ads::Manager& manager = *s.current;

    // The builder has passed these on, so keeping them would hold on to callbacks that are
    // finished with here.
    s.cas_initialization_event.Clear();
    AdsInterop::OnEnabledAdsChanged += &AdsManager::CallEnabledAdsChanged;
    AdsInterop::OnMuteSoundsChanged += &AdsManager::CallMuteSoundsChanged;

    // The view may be null; the banner queries and SetBannerActiveInternal each allow for that.
    s.banner_view = manager.GetAdView(s.banner_size);
    if (s.banner_view) {
        s.banner_view->OnImpression += &SdkBannerImpression;
        s.banner_view->OnFailed += &SdkBannerFailed;
    }

    manager.interstitial.OnImpression += &SdkSaveImpression;
    manager.rewarded.OnImpression += &SdkSaveImpression;
    manager.interstitial.OnFailedToShow += &SdkInterstitialFailed;
    manager.interstitial.OnClosed += &SdkInterstitialClosed;
    manager.rewarded.OnFailedToShow += &SdkRewardFailed;
    manager.rewarded.OnCompleted += &SdkRewardCompleted;
    manager.rewarded.OnClosed += &SdkRewardClosed;

    manager.SetAppReturnAdsEnabled(true);

    if (s.revenue_start) s.revenue_start();
    if (f != AdTypeFlags::None && !manager.IsTestAdMode() && s.last_page_ad_setup)
        s.last_page_ad_setup();
    // Copied: a lifecycle may replace itself while it restores.
    if (const auto lifecycle = s.banner_lifecycle) lifecycle->RestoreImpression();

    // Only users with no advert type enabled get this second manager. It has index 1, the second
    // in the preset, hence the need for at least two.
    if (preset.managersCount() >= 2 && f == AdTypeFlags::None) {
        sdk::ads::BuildResult promo = sdk::ads::Ads::BuildManager()
                                          .WithEnabledFormats(sdk::ads::AdFlags::Interstitial)
                                          .WithManagerIndex(1)
                                          .ClearMediationExtras()
                                          .Initialize();
        if (!promo.manager) {
            LogBuildRefusal(promo);
            // The main manager is already stored and subscribed, so this refusal costs only the
            // promo adverts.
            return;
        }
        s.promo = std::move(promo.manager);
        // The promo manager reports to the same callbacks as the main one, so its adverts lower
        // the same full-screen flag and raise the same InterstitialClosed event.
        s.promo->interstitial.OnFailedToShow += &SdkInterstitialFailed;
        s.promo->interstitial.OnClosed += &SdkInterstitialClosed;
    }
}

// ---- [SECTION] Callbacks ------------------------------------------------------------------------

void AdsManager::CallEnabledAdsChanged(AdTypeFlags flags) {
    Log("Call Enabled Ads Changed to " + FlagsName(flags));
    // Copied, so the manager outlives the three calls. Without a manager only the event below is
    // raised, and CreateManager reads the enabled types for itself later.
    if (const auto manager = S().current) {
        manager->SetEnableAd(sdk::ads::AdType::Banner, HasFlag(flags, AdTypeFlags::Small));
        manager->SetEnableAd(sdk::ads::AdType::Interstitial,
                             HasFlag(flags, AdTypeFlags::Interstitial));
        manager->SetEnableAd(sdk::ads::AdType::Rewarded, HasFlag(flags, AdTypeFlags::Rewarded));
    }
    // Listeners get the overall answer, not the set: they hear true or false even when only one
    // type changed.
    EventOf<AdsEventId::AdsEnabled, void(bool)>().Invoke(AdsInterop::AllowAdditionalAd());
}

void AdsManager::CallMuteSoundsChanged(bool mute) {
    Log(std::string("Call Mute Sounds Changed to ") + (mute ? "True" : "False"));
    sdk::ads::Ads::settings().muted_ad_sounds = mute;
}

void AdsManager::ClearFullscreenFlag(bool from_sdk) {
    if (from_sdk) {
        S().sdk_advert_up = false;
    } else if (S().sdk_advert_up) {
        // A close queued for a refused request while another advert went up since: the flag
        // belongs to that advert.
        return;
    }
    AdsInterop::set_isFullscreenAdVisible(false);
}

void AdsManager::CallbackInterstitialClosed() {
    Log("Callback Interstitial Ad Closed");
    EventOf<AdsEventId::InterstitialClosed>().Invoke();
    // Lowered after the event, so a listener still sees the advert as visible, and a full-screen
    // request made from inside it starts nothing new.
    ClearFullscreenFlag(true);
}

void AdsManager::QueuedInterstitialClosed() {
    Log("Callback Interstitial Ad Closed");
    EventOf<AdsEventId::InterstitialClosed>().Invoke();
    ClearFullscreenFlag(false);
}

void AdsManager::CallbackInterstitialFail(const std::string& error) {
    BrumoDebugExtensions::Warning(BrumoDebug::ADS, "Interstitial Ad Failed to Show: " + error);
    // Lowered before the event here, so a listener can ask for another advert straight away.
    ClearFullscreenFlag(true);
    EventOf<AdsEventId::InterstitialClosed>().Invoke();
}

// Emptying the failure list is what makes the close that follows harmless for this request. The
// full-screen flag is left alone, because completing a video does not yet take it off the screen.
void AdsManager::CallbackRewardCompleted() {
    Log("Callback Rewarded Ad Completed");
    S().rewarded_successful_once_event.InvokeAndClear();
    S().rewarded_fail_once_event.Clear();
    EventOf<AdsEventId::RewardedCompleted>().Invoke();
}

void AdsManager::CallbackRewardFail(const std::string& error) {
    BrumoDebugExtensions::Warning(BrumoDebug::ADS, "Rewarded Ad Failed to Show: " + error);
    ClearFullscreenFlag(true);
    // The failure handlers run first, then the success handlers are discarded, so a later video
    // cannot reward this request.
    S().rewarded_fail_once_event.InvokeAndClear();
    S().rewarded_successful_once_event.Clear();
    EventOf<AdsEventId::RewardedClosed>().Invoke();
}

namespace {
// The part shared by the SDK's close and the queued one. After a completed video both lists are
// already empty and only the event is raised; with no completion before it, the close counts as a
// failure and runs the failure handlers.
void RewardClosedSteps() {
    BrumoDebugExtensions::Log(BrumoDebug::ADS, "Callback Rewarded Ad Closed");
    // No interstitial right after a rewarded video, until the SDK's interval has passed.
    sdk::ads::Ads::RestartInterstitialInterval();
    State& s = S();
    s.rewarded_fail_once_event.InvokeAndClear();
    s.rewarded_successful_once_event.Clear();
    EventOf<AdsEventId::RewardedClosed>().Invoke();
}
}  // namespace

void AdsManager::CallbackRewardClosed() {
    RewardClosedSteps();
    ClearFullscreenFlag(true);
}

// Same steps as the SDK's close, but false lets the flag stand if a real advert has gone up in the
// meantime.
void AdsManager::QueuedRewardClosed() {
    RewardClosedSteps();
    ClearFullscreenFlag(false);
}

void AdsManager::CallbackBannerImpression(sdk::ads::AdView* view,
                                          const sdk::ads::AdMetaData& meta) {
    (void)view;
    Log("Callback Banner Ad Shown");
    CallbackSaveImpression(meta);
}

void AdsManager::CallbackBannerFail(sdk::ads::AdView* view, sdk::ads::AdError error) {
    (void)view;
    Log("Callback Banner Ad Failed to Show with error: " + std::string(sdk::ads::NameOf(error)));
}

// Stores the network with the creative in brackets when one is given: network "Net" with creative
// "42" becomes "Net(42)", and without a creative just "Net". Each impression overwrites the
// previous value for its type.
void AdsManager::CallbackSaveImpression(const sdk::ads::AdMetaData& meta) {
    std::string value = meta.network;
    if (!meta.creative_identifier.empty()) value += "(" + meta.creative_identifier + ")";
    engine::Prefs::SetString(
        std::string(lastNetworkPrefs) + std::string(sdk::ads::NameOf(meta.type)), value);
    NextFrameCall::SavePrefs();
    // Called through a copy, so the callback may replace or clear the stored delegate while it is
    // running.
    if (const auto impression = S().revenue_impression) impression(meta);
}

// ---- [SECTION] ManagerGoogle, CASAds, registration ----------------------------------------------

bool ManagerGoogle::Show(AdKind kind, const std::string& network) {
    (void)network;
    return AdsManager::Show(kind);
}

void ManagerGoogle::HideSmallBanner(bool any) {
    (void)any;
    AdsManager::HideSmallBanner();
}

void ManagerGoogle::ShowSmallBanner(bool any, BannerPosition position) {
    (void)any;
    AdsManager::ShowSmallBanner(position);
}

bool ManagerGoogle::ShowInterstitial(bool any, bool ignore_delay) {
    (void)any;
    (void)ignore_delay;
    return AdsManager::ShowInterstitial(false);
}

void ManagerGoogle::ShowFullscreenBanner(bool any, bool ignore_delay) {
    (void)any;
    (void)ignore_delay;
    // Goes through the form that queues a close when nothing is shown, so callers of this name can
    // rely on hearing InterstitialClosed as well.
    AdsManager::ShowInterstitial();
}

bool ManagerGoogle::ShowRewardedVideoAd(bool any, bool ignore_delay) {
    (void)any;
    (void)ignore_delay;
    return AdsManager::ShowRewardedVideoAd(false);
}

void CASAds::ShowRewarded(engine::Action complete) {
    // Readiness is checked first because a refused request would still queue a close and raise
    // RewardedClosed. The null is the failure handler: a video closed early leaves `complete`
    // uncalled and reports nothing to this caller.
    if (AdsManager::IsAdReady(AdKind::Rewarded))
        (void)AdsManager::ShowRewardedAd(std::move(complete), nullptr);
}

void RegisterAdsInitialisers() {
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "AdsManager.AwakeManager",
                              &AdsManager::AwakeManager);
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "SmallBannerLifecycle.Init",
                              &ADS::SmallBannerLifecycle::Init);
    // CreateManager runs this hook once, so it has to be in place before start-up gets that far.
    // The call is also a use of the class, so the default banner lifecycle exists from here on at
    // the latest.
    AdsManager::SetLastPageAdSetup(&ADS::LastPageAd::Init);
    SceneManagement::RegisterInterstitialOffers();
    // The scene module sits below this one and reaches the adverts only through these.
    SceneLoader::SetAdsOperations({
        .show_interstitial = [] { AdsManager::ShowInterstitial(); },
        .set_banner_position = [](BannerPosition p) { AdsManager::SetBannerPosition(p); },
        .set_banner_visible =
            [](bool visible) {
                if (visible) {
                    AdsManager::ShowSmallBanner();
                } else {
                    AdsManager::HideSmallBanner();
                }
            },
    });
}

}  // namespace Brumo
