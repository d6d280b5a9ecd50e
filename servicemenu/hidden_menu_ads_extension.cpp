// The adverts page of the service menu.
// [format]     the labels of one advert kind
// [listeners]  SDK and ads-manager events, reaching the open page on the main thread
// [page]       building, buttons, closing
// [extensions] what the service window calls

#include "servicemenu/hidden_menu_ads_extension.h"

#include "core/brumo_debug.h"
#include "core/delayed_call_handler.h"
#include "core/next_frame_call.h"
#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/ui/ui_layout.h"
#include "servicemenu/hidden_window.h"

namespace Brumo::ADS {

namespace {

using sdk::ads::AdType;

// Owns the one open page. The listeners and button callbacks below are plain functions that keep
// no pointer to the page; they look it up here each time, so a call that arrives after closing
// finds null and does nothing.
struct PageState {
    std::unique_ptr<HiddenMenuAdsExtension> instance;
};

// The reset is registered on the first call only. Its lambda calls Page() again, which is fine
// because it runs later, when `state` is already built.
PageState& Page() {
    static PageState state;
    static const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                             [] { Page() = PageState{}; });
    (void)kReset;
    return state;
}

// Null when no page is open or the page has no entry for the kind, as while the rows are still
// being built; callers must test the result.
HiddenMenuAdsExtension::AdFormat* FormatOf(AdKind kind) {
    HiddenMenuAdsExtension* page = HiddenMenuAdsExtension::instance();
    return page != nullptr ? page->format(kind) : nullptr;
}

// Leaves `kind` untouched and returns false for advert types the page has no row for, so callers
// may read it only after a true result.
bool KindOf(AdType type, AdKind& kind) {
    switch (type) {
        case AdType::Banner:
            kind = AdKind::Banner;
            return true;
        case AdType::Interstitial:
            kind = AdKind::Interstitial;
            return true;
        case AdType::Rewarded:
            kind = AdKind::Rewarded;
            return true;
        default:
            return false;
    }
}

// Does nothing when the label's object is gone, which lets late events call it without a check of
// their own.
void SetText(const engine::Ref<engine::Text>& label, std::string text) {
    if (engine::Text* t = label.get()) t->text = std::move(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [format]

void HiddenMenuAdsExtension::AdFormat::UpdateLastNetwork(const std::string& network) {
    // An empty network name gives the "not found" text. The field is set without notifying, so the
    // change does not look like user input.
    engine::InputField* field = lastAdNetwork.get();
    if (field == nullptr) return;
    const std::string kind(NameOf(type));
    field->SetTextWithoutNotify(network.empty() ? "Last " + kind + " information not found"
                                                : "Last " + kind + ": " + network);
}

void HiddenMenuAdsExtension::AdFormat::OnLoaded() { SetText(adReadyInfo, "Ready"); }

void HiddenMenuAdsExtension::AdFormat::OnLoadFailed(const std::string& error) {
    SetText(adReadyInfo, "Failed: " + error);
}

// Clears the completion flag of the previous advert. Without this a rewarded advert closed early
// would still read "Reward received" if the one before it had been completed.
void HiddenMenuAdsExtension::AdFormat::OnShown() {
    completeCalled = false;
    SetText(adStatus, "Visible");
}

// Drops the view and forwards; the metadata alone is enough for the labels.
void HiddenMenuAdsExtension::AdFormat::OnShown(sdk::ads::AdView&,
                                               const sdk::ads::AdMetaData& metadata) {
    OnShown(metadata);
}

// Goes through the plain OnShown first, so the flag and the status are handled in one place, then
// fills the network line. Network "net" with creative "42" gives "net(42)"; without a creative
// identifier just "net".
void HiddenMenuAdsExtension::AdFormat::OnShown(const sdk::ads::AdMetaData& metadata) {
    OnShown();
    std::string network = metadata.network;
    if (!metadata.creative_identifier.empty()) network += "(" + metadata.creative_identifier + ")";
    UpdateLastNetwork(network);
}

void HiddenMenuAdsExtension::AdFormat::OnShowFailed(const std::string& error) {
    SetText(adStatus, "Show failed: " + error);
}

void HiddenMenuAdsExtension::AdFormat::OnClick() { SetText(adStatus, "Clicked"); }

// Records the completion for OnClosed, which replaces this status text when the advert goes away.
void HiddenMenuAdsExtension::AdFormat::OnCompleted() {
    completeCalled = true;
    SetText(adStatus, "Completed");
}

// Only the rewarded kind tells two outcomes apart, from the flag set by OnCompleted: shown,
// completed, closed gives "Reward received", while shown, closed gives "Reward failed". The other
// kinds end as "Completed" either way.
void HiddenMenuAdsExtension::AdFormat::OnClosed() {
    if (type == AdKind::Rewarded) {
        SetText(adStatus, completeCalled ? "Reward received" : "Reward failed");
    } else {
        SetText(adStatus, "Completed");
    }
}

// ---------------------------------------------------------------------------------------------
// [listeners]
// The manager's events may come on the SDK's thread: they only queue work for the next frame,
// and find the page (if still open) there. The ads manager's own events are on the main thread.

namespace {

// This and the following listeners up to OnRewardClosed update the labels directly, without
// NextFrameCall, because they serve the ads manager's main-thread events.
void OnBannerShown() {
    if (auto* f = FormatOf(AdKind::Banner)) f->OnShown();
}
// A hidden banner counts as closed, so its status becomes "Completed".
void OnBannerHidden() {
    if (auto* f = FormatOf(AdKind::Banner)) f->OnClosed();
}
void OnInterShown() {
    if (auto* f = FormatOf(AdKind::Interstitial)) f->OnShown();
}
void OnInterClosed() {
    if (auto* f = FormatOf(AdKind::Interstitial)) f->OnClosed();
}
void OnRewardShown() {
    if (auto* f = FormatOf(AdKind::Rewarded)) f->OnShown();
}
// Has to arrive before OnRewardClosed for the reward to count as received, because the closing
// handler reads the flag set here.
void OnRewardCompleted() {
    if (auto* f = FormatOf(AdKind::Rewarded)) f->OnCompleted();
}
void OnRewardClosed() {
    if (auto* f = FormatOf(AdKind::Rewarded)) f->OnClosed();
}

// Banners are left out here because the banner view reports its own loads through SdkBannerLoaded.
// Only the kind is captured; the format is looked up a frame later, when the page may already be
// closed.
void SdkLoaded(AdType type) {
    AdKind kind{};
    if (!KindOf(type, kind) || kind == AdKind::Banner) return;
    NextFrameCall::Add([kind] {
        if (auto* f = FormatOf(kind)) f->OnLoaded();
    });
}
// Filters banners like SdkLoaded, leaving them to SdkBannerFailed. The error code is captured by
// value and turned into text only on the main thread.
void SdkLoadFailed(AdType type, sdk::ads::AdError error) {
    AdKind kind{};
    if (!KindOf(type, kind) || kind == AdKind::Banner) return;
    NextFrameCall::Add([kind, error] {
        if (auto* f = FormatOf(kind)) f->OnLoadFailed(std::string(sdk::ads::ErrorMessage(error)));
    });
}
// `error` is a reference to the caller's string, so the lambda takes a copy that lives until the
// next frame.
void SdkInterShowFailed(const std::string& error) {
    NextFrameCall::Add([error] {
        if (auto* f = FormatOf(AdKind::Interstitial)) f->OnShowFailed(error);
    });
}
void SdkInterClicked() {
    NextFrameCall::Add([] {
        if (auto* f = FormatOf(AdKind::Interstitial)) f->OnClick();
    });
}
void SdkRewardShowFailed(const std::string& error) {
    NextFrameCall::Add([error] {
        if (auto* f = FormatOf(AdKind::Rewarded)) f->OnShowFailed(error);
    });
}
void SdkRewardClicked() {
    NextFrameCall::Add([] {
        if (auto* f = FormatOf(AdKind::Rewarded)) f->OnClick();
    });
}
// The view is not captured: the label needs only the fact of the load, and the reference might not
// outlive the frame.
void SdkBannerLoaded(sdk::ads::AdView&) {
    NextFrameCall::Add([] {
        if (auto* f = FormatOf(AdKind::Banner)) f->OnLoaded();
    });
}
void SdkBannerFailed(sdk::ads::AdView&, sdk::ads::AdError error) {
    NextFrameCall::Add([error] {
        if (auto* f = FormatOf(AdKind::Banner))
            f->OnLoadFailed(std::string(sdk::ads::ErrorMessage(error)));
    });
}
// Brings the metadata that OnBannerShown lacks, so this is the listener that updates the banner's
// network line while the page is open. The metadata is copied for the next frame.
void SdkBannerImpression(sdk::ads::AdView&, const sdk::ads::AdMetaData& meta) {
    NextFrameCall::Add([meta] {
        if (auto* f = FormatOf(AdKind::Banner)) f->OnShown(meta);
    });
}

}  // namespace

// Adds or removes one fixed set of listeners, so both directions share a single list and cannot
// drift apart. The removing call must find adManager and banner_view_ as they were when adding,
// since those members decide which events are touched. A new listener belongs in this list, not at
// a separate call site.
void HiddenMenuAdsExtension::Subscribe(bool subscribe) {
    // For the ads manager's events, which use += and -=. The listeners are free functions, so the
    // same pointer names the same listener on removal; a capturing lambda would offer no such
    // identity.
    const auto hook = [subscribe](const auto& accessor, auto fn) {
        if (subscribe) {
            accessor += fn;
        } else {
            accessor -= fn;
        }
    };
    // The same switch for the SDK's events, which use Add and Remove.
    const auto sdk_hook = [subscribe](auto& event, auto fn) {
        if (subscribe) {
            event.Add(fn);
        } else {
            event.Remove(fn);
        }
    };
    hook(AdsManager::OnBannerShown, &OnBannerShown);
    hook(AdsManager::OnBannerHidden, &OnBannerHidden);
    hook(AdsManager::OnInterstitialShown, &OnInterShown);
    hook(AdsManager::OnInterstitialClosed, &OnInterClosed);
    hook(AdsManager::OnRewardedShown, &OnRewardShown);
    hook(AdsManager::OnRewardedComplete, &OnRewardCompleted);
    hook(AdsManager::OnRewardedClosed, &OnRewardClosed);
    // Without a manager the page still shows the ads manager's own events; only the SDK details
    // are missing.
    if (adManager) {
        sdk_hook(adManager->OnLoadedAd, &SdkLoaded);
        sdk_hook(adManager->OnFailedToLoadAd, &SdkLoadFailed);
        sdk_hook(adManager->interstitial.OnFailedToShow, &SdkInterShowFailed);
        sdk_hook(adManager->interstitial.OnClicked, &SdkInterClicked);
        sdk_hook(adManager->rewarded.OnFailedToShow, &SdkRewardShowFailed);
        sdk_hook(adManager->rewarded.OnClicked, &SdkRewardClicked);
    }
    if (banner_view_) {
        sdk_hook(banner_view_->OnLoaded, &SdkBannerLoaded);
        sdk_hook(banner_view_->OnFailed, &SdkBannerFailed);
        sdk_hook(banner_view_->OnImpression, &SdkBannerImpression);
    }
}

// ---------------------------------------------------------------------------------------------
// [page]

HiddenMenuAdsExtension::HiddenMenuAdsExtension(engine::RectTransform& parent)
    : CanvasConstructor("AdsPage", parent) {
    // The page's controls go straight into the content; the builder's own container only marks
    // the page in the hierarchy.
    baseTran->anchorMin = {0, 1};
    // Together with the line above this stretches the container along the parent's top edge with
    // no height of its own from the anchors.
    baseTran->anchorMax = {1, 1};
}

// Null while no page is open. The pointer is valid only until the page closes, so callers fetch it
// again for each use.
HiddenMenuAdsExtension* HiddenMenuAdsExtension::instance() { return Page().instance.get(); }

// Fills the content from `contentHeight` downward and returns the height reached, where the next
// block may begin. The page adds 533: 32 for the title, 117 each for interstitial and rewarded,
// 192 for the banner and 75 for the tools, so a start at 100 returns 633. The manager is set
// before the rows, which ask it for ready adverts, and the listeners are attached last.
float HiddenMenuAdsExtension::OnCreateMenuInstance(engine::RectTransform& parent,
                                                   float contentHeight) {
    float h = contentHeight;
    // The main manager that the ads manager shows adverts through: the builder hands back the
    // manager of index 0 when it exists.
    sdk::ads::BuildResult built = sdk::ads::Ads::BuildManager().Initialize();
    adManager = built.manager;
    contentRect = &parent;
    // Needs contentRect from the line above, because it resizes that content's parent.
    RefreshParentViewForBannerPosition(static_cast<int>(AdsManager::GetAdPos()) > 2);

    AddText("- - - ADS - - -", parent, 32, h).color = engine::Color::white();
    h += 32;
    CreateFormatScope(AdKind::Interstitial, parent, h);
    CreateFormatScope(AdKind::Rewarded, parent, h);
    CreateFormatScope(AdKind::Banner, parent, h);

    engine::RectTransform& tools = AddHorizontal(parent, 75, h);
    // One debugger button per configured manager. The index is captured by value, so each button
    // keeps its own number after the loop ends.
    const int managers = sdk::ads::Ads::preset().managersCount();
    for (int i = 0; i < managers; ++i) {
        AddButton(tools, "Open Debugger " + std::to_string(i),
                  engine::Action([i] { OpenMediationDebugger(i); }))
            .gameObject()
            .set_name("Open_Debugger_" + std::to_string(i));
    }
    AddButton(tools, "ValidateAd",
              engine::Action([] { (void)sdk::ads::Ads::ValidateIntegration(); }))
        .gameObject()
        .set_name("ValidateAd");
    h += 75;

    // Saved before it is set to zero, so interstitials can be tried without the delay while the
    // page is open. OnClosedInstance writes the saved value back; leaving the page without that
    // call would leave the interval at zero.
    interstiitalInterval = sdk::ads::Ads::settings().interstitial_interval;
    sdk::ads::Ads::settings().interstitial_interval = 0;

    // Without a banner size (the ads manager not created yet) there is no banner view to watch.
    if (adManager && AdsManager::bannerSize() != sdk::ads::AdSize::None)
        banner_view_ = adManager->GetAdView(AdsManager::bannerSize());
    // Comes after adManager and banner_view_ are set, because Subscribe skips whichever of them is
    // null.
    Subscribe(true);
    return h;
}

// Adds one kind's controls and moves `h` past them: 75 for the main row and 42 for the network
// line, plus 75 for the banner's placement row. Starting at 32, the interstitial scope ends at 149
// and the rewarded one at 266.
void HiddenMenuAdsExtension::CreateFormatScope(AdKind kind, engine::RectTransform& parent,
                                               float& h) {
    engine::RectTransform& row = AddHorizontal(parent, 75, h);
    row.gameObject().set_name(std::string(NameOf(kind)) + "Row");
    switch (kind) {
        case AdKind::Banner:
            // Starts from the banner's real visibility. The callback looks the page up through
            // instance(), so the control holds no pointer to it.
            AddToggle(row, "Banner", AdsManager::GetBannerVisible(),
                      ChangeToggle::Callback([](ChangeToggle&, bool on) {
                          if (auto* page = instance()) page->OnToggledBanner(on);
                      }))
                .gameObject()
                .set_name("Banner");
            break;
        case AdKind::Rewarded:
            AddButton(row, "Rewarded", engine::Action([] {
                          if (auto* page = instance()) page->OnShowRewarded();
                      }))
                .gameObject()
                .set_name("Rewarded");
            break;
        case AdKind::Interstitial:
            AddButton(row, "Interstitial", engine::Action([] {
                          if (auto* page = instance()) page->OnShowInterstitial();
                      }))
                .gameObject()
                .set_name("Interstitial");
            break;
    }
    // The kind's numeric value is the index into adFormats, so a new AdKind needs a slot there as
    // well as a case in the switch above.
    auto& entry = adFormats[static_cast<std::size_t>(kind)];
    entry = std::make_unique<AdFormat>(kind);
    // Both labels are made with the same height because they belong to the same row; `h` moves on
    // only after them.
    entry->adReadyInfo = &CreateInfoFiled(h, row);
    entry->adReadyInfo->gameObject().set_name("ReadyInfo");
    entry->adStatus = &CreateInfoFiled(h, row);
    entry->adStatus->gameObject().set_name("Status");
    h += 75;

    if (kind == AdKind::Banner) {
        engine::RectTransform& place = AddHorizontal(parent, 75, h);
        place.gameObject().set_name("BannerPlaceRow");
        // Positions above 2 count as the bottom side, the same test ChangeBannerSide uses, so the
        // toggle starts in step with the banner. The Move buttons later read their side from this
        // toggle.
        engine::Toggle& down =
            AddToggle(place, "Ad Bot|Top", static_cast<int>(AdsManager::GetAdPos()) > 2,
                      ChangeToggle::Callback([](ChangeToggle&, bool on) {
                          if (auto* page = instance()) page->ChangeBannerSide(on);
                      }));
        down.gameObject().set_name("Ad_Bot_Top");
        bannerDownToggle = &down;
        // `place` is captured by reference because the helper is used only within this block. The
        // button operations capture nothing, so they convert to plain function pointers.
        const auto move = [&place](const char* label, const char* name, void (*op)()) {
            AddButton(place, label, engine::Action(op)).gameObject().set_name(name);
        };
        move("Ad Left", "Ad_Left", [] {
            if (auto* page = instance()) page->MoveBannerLeft();
        });
        move("Ad Center", "Ad_Center", [] {
            if (auto* page = instance()) page->MoveBannerCenter();
        });
        move("Ad Right", "Ad_Right", [] {
            if (auto* page = instance()) page->MoveBannerRight();
        });
        h += 75;
    }

    // Parented to the content and not to the row, so it gets the full width below the controls.
    entry->lastAdNetwork = &CreateSelectedInfoFiled(h, parent);
    entry->lastAdNetwork->gameObject().set_name(std::string("Last") + std::string(NameOf(kind)));
    h += 42;

    const AdType sdk_type = kind == AdKind::Banner         ? AdType::Banner
                            : kind == AdKind::Interstitial ? AdType::Interstitial
                                                           : AdType::Rewarded;
    // The load event may have fired before the page opened, so an advert that is already ready is
    // marked here; otherwise the label would wait for the next load.
    if (adManager && adManager->IsReadyAd(sdk_type)) Manager_OnLoadedAd(kind);
    UpdateLastInfo(kind);
}

engine::Text& HiddenMenuAdsExtension::CreateInfoFiled(float contentHeight,
                                                      engine::RectTransform& parent) {
    engine::Text& text = AddText(parent, {0, 1, 1, 1}, {0, -contentHeight, 0, 32}, 0.5f, 1);
    text.color = engine::Color::white();
    return text;
}

// An input field in place of a plain label, so the network text can be selected. It is pinned to
// the top edge, full width and 32 high.
engine::InputField& HiddenMenuAdsExtension::CreateSelectedInfoFiled(float contentHeight,
                                                                    engine::RectTransform& parent) {
    engine::InputField& field = AddInputField(parent);
    if (engine::RectTransform* rect = field.gameObject().rectTransform()) {
        rect->pivot = {0.5f, 1};
        rect->anchorMin = {0, 1};
        rect->anchorMax = {1, 1};
        // Offsets from a top anchor run downward as negative values: a content height of 107 puts
        // the field at y = -107.
        rect->anchoredPosition = {0, -contentHeight};
        rect->sizeDelta = {0, 32};
    }
    if (auto* image = field.gameObject().GetComponent<engine::Image>())
        image->color = {190 / 255.f, 200 / 255.f, 200 / 255.f, 1};
    return field;
}

namespace {
// Heard once after an interstitial requested from the page; leaves the event itself, also when
// the page closed meanwhile.
void RefreshInterstitialLine() {
    // A free function can be named again for removal, which is what lets the listener take itself
    // off the event.
    AdsManager::OnInterstitialClosed -= engine::Action(&RefreshInterstitialLine);
    if (auto* page = HiddenMenuAdsExtension::instance()) page->OnFullScreenAdClosed();
}
}  // namespace

void HiddenMenuAdsExtension::OnShowInterstitial() {
    // Subscribed before the show call, so a close that follows immediately is still heard.
    AdsManager::OnInterstitialClosed += engine::Action(&RefreshInterstitialLine);
    AdsManager::ShowInterstitial();
}

// Reads the network name from the ads manager after the advert has closed and rewrites the
// interstitial line.
void HiddenMenuAdsExtension::OnFullScreenAdClosed() {
    AdsManager::OnInterstitialClosed -= engine::Action(&RefreshInterstitialLine);
    UpdateLastInfo(AdKind::Interstitial);
}

void HiddenMenuAdsExtension::OnShowRewarded() { (void)AdsManager::ShowRewardedVideoAd(); }

void HiddenMenuAdsExtension::OnToggledBanner(bool isEnabled) {
    // Acts only on a real difference, so a toggle that merely catches up with the banner's state
    // triggers no second show or hide.
    if (isEnabled == AdsManager::GetBannerVisible()) return;
    if (isEnabled) {
        AdsManager::ShowSmallBanner();
    } else {
        AdsManager::HideSmallBanner();
    }
}

// Switches between top and bottom but keeps left, centre or right, relying on the two sides lying
// 3 apart in BannerPosition. Position 1 becomes 4 when moved down, and 4 becomes 1 when moved up.
// Reordering that enum would break this.
void HiddenMenuAdsExtension::ChangeBannerSide(bool toBotSide) {
    const int position = static_cast<int>(AdsManager::GetAdPos());
    // Already on the requested side: without this return, position 4 would move on to 7.
    if (toBotSide == (position > 2)) return;
    AdsManager::SetBannerPosition(
        static_cast<BannerPosition>(toBotSide ? position + 3 : position - 3));
    RefreshParentViewForBannerPosition(toBotSide);
}

// Resizes the content's parent, the area the page is seen through, so that 17% of the height stays
// free on the banner's side: 0.17 to 1.0 for a bottom banner, 0.0 to 0.83 for a top one. Only the
// vertical anchors change. Without a content or a rect parent it does nothing.
void HiddenMenuAdsExtension::RefreshParentViewForBannerPosition(bool onBot) {
    engine::RectTransform* content = contentRect.get();
    engine::Transform* view = content != nullptr ? content->parent() : nullptr;
    auto* rect = view != nullptr ? dynamic_cast<engine::RectTransform*>(view) : nullptr;
    if (rect == nullptr) return;
    rect->anchorMin = {rect->anchorMin.x, onBot ? 0.17f : 0.0f};
    rect->anchorMax = {rect->anchorMax.x, onBot ? 1.0f : 0.83f};
}

namespace {
// False when the page or its toggle is gone, in which case the callers choose the top side.
bool BannerDown() {
    HiddenMenuAdsExtension* page = HiddenMenuAdsExtension::instance();
    const engine::Toggle* toggle = page != nullptr ? page->bannerDownToggle.get() : nullptr;
    return toggle != nullptr && toggle->isOn();
}
}  // namespace

// Changes only the horizontal place; the side comes from the toggle. The centre and right versions
// work the same way.
void HiddenMenuAdsExtension::MoveBannerLeft() {
    AdsManager::SetBannerPosition(BannerDown() ? BannerPosition::BottomLeft
                                               : BannerPosition::TopLeft);
}

void HiddenMenuAdsExtension::MoveBannerCenter() {
    AdsManager::SetBannerPosition(BannerDown() ? BannerPosition::BottomCenter
                                               : BannerPosition::TopCenter);
}

void HiddenMenuAdsExtension::MoveBannerRight() {
    AdsManager::SetBannerPosition(BannerDown() ? BannerPosition::BottomRight
                                               : BannerPosition::TopRight);
}

// Pulls the name from the ads manager on demand, while the metadata overload of OnShown writes the
// same line from an event.
void HiddenMenuAdsExtension::UpdateLastInfo(AdKind kind) {
    if (AdFormat* f = format(kind)) f->UpdateLastNetwork(AdsManager::GetInfoLastActiveAd(kind));
}

// Used for the state at page creation; loads that happen later reach the label through the SDK
// listeners.
void HiddenMenuAdsExtension::Manager_OnLoadedAd(AdKind kind) {
    if (AdFormat* f = format(kind)) f->OnLoaded();
}

// Undoes what OnCreateMenuInstance changed outside the page: the interval and the listeners. It
// must run while the page object still exists, since the saved interval, the manager and the
// banner view are its members.
void HiddenMenuAdsExtension::OnClosedInstance() {
    sdk::ads::Ads::settings().interstitial_interval = interstiitalInterval;
    Subscribe(false);
    AdsManager::ResetLastInterstitialTime();
    // The scene the closing window loads decides the banner.
    DelayedCallHandler::Invoke(
        nullptr, engine::Action(&AdsManager::RefreshSmallBannerForCurrentScene), 1, false, true);
}

// ---------------------------------------------------------------------------------------------
// [extensions]

void HiddenMenuAdsExtension::AddAdsInfo(std::string& infoBuilder) {
    // Appends one line to the text already in infoBuilder and ends it with a newline, so further
    // entries start on their own line.
    const sdk::ads::Settings& settings = sdk::ads::Ads::settings();
    infoBuilder += std::string(sdk::ads::Ads::ShortName()) + ": <b>" +
                   std::string(sdk::ads::Ads::Version()) + "</b>|Audience:<b>" +
                   std::string(sdk::ads::NameOf(settings.audience)) + "</b>|Inter delay:<b>" +
                   std::to_string(settings.interstitial_interval) + "</b>|Banner refresh:<b>" +
                   std::to_string(settings.banner_refresh_interval) + "</b>|Consent:<b>" +
                   std::string(sdk::ads::NameOf(settings.user_consent)) + "</b>\n";
}

void HiddenMenuAdsExtension::AddDebugModeToggle(Utility::IHiddenMenuParent& parent) {
    // The toggle starts from the SDK's setting, not from the debug channel; ToggleDebugMode then
    // sets both to the same value.
    parent.AddToggle("Debug Ads", sdk::ads::Ads::settings().debug_mode,
                     [](bool on) { ToggleDebugMode(on); });
}

// Switches the game's own ADS log channel and the SDK's debug mode together.
void HiddenMenuAdsExtension::ToggleDebugMode(bool enabled) {
    BrumoDebugExtensions::SetEnabled(BrumoDebug::ADS, enabled);
    sdk::ads::Ads::settings().debug_mode = enabled;
}

float HiddenMenuAdsExtension::OnCreateMenu(engine::RectTransform& parent, float contentHeight) {
    PageState& s = Page();
    // Has to come before the new page is built: that page saves the interval it finds, and without
    // the restore it would save the old page's zero and write zero back on closing.
    if (s.instance) s.instance->OnClosedInstance();  // a page left open by a window never closed
    // Stored before the controls are built, because their callbacks and the listeners find the
    // page through instance().
    s.instance = std::make_unique<HiddenMenuAdsExtension>(parent);
    return s.instance->OnCreateMenuInstance(parent, contentHeight);
}

// Cleans up first and destroys the page second. A call without an open page returns at once, so
// closing twice does not restore a setting twice.
void HiddenMenuAdsExtension::OnClosedMenu() {
    PageState& s = Page();
    if (!s.instance) return;
    s.instance->OnClosedInstance();
    s.instance.reset();
}

// Initializes the manager of the given index before opening its debugger; when none results, the
// button does nothing.
void HiddenMenuAdsExtension::OpenMediationDebugger(int managerIndex) {
    sdk::ads::BuildResult built =
        sdk::ads::Ads::BuildManager().WithManagerIndex(managerIndex).Initialize();
    if (built.manager) built.manager->ShowMediationDebugger();
}

// Connects the page to the service window, which then calls these functions by itself. The block
// and the closing hook belong together: what OnCreateMenu changes is put back only by OnClosedMenu
// or by the next OnCreateMenu.
void HiddenMenuAdsExtension::RegisterHiddenMenuExtensions() {
    using Utility::HiddenMenuExtension;
    using Utility::HiddenMenuExtensions;
    HiddenMenuExtensions::Register("Brumo::ADS::HiddenMenuAdsExtension.AddDebugModeToggle",
                                   HiddenMenuExtension::Utility, 0, &AddDebugModeToggle);
    HiddenMenuExtensions::RegisterBuildInfo("Brumo::ADS::HiddenMenuAdsExtension.AddAdsInfo", 0,
                                            &AddAdsInfo);
    HiddenMenuExtensions::RegisterBlock(
        "Brumo::ADS::HiddenMenuAdsExtension.OnCreateMenu", -100,
        [](Utility::IHiddenMenuParent& content, float height) {
            // The page needs the window's own scroll content; a parent that is not the window's
            // gets nothing, and the height stays.
            auto* canvas = dynamic_cast<CanvasMenuParent*>(&content);
            // The returned height tells the window where the following content starts, so the
            // refused case must return the input and not zero.
            return canvas != nullptr ? OnCreateMenu(canvas->transform(), height) : height;
        });
    HiddenMenuExtensions::RegisterOnClosed("Brumo::ADS::HiddenMenuAdsExtension.OnClosedMenu", 0,
                                           &OnClosedMenu);
}

}  // namespace Brumo::ADS
