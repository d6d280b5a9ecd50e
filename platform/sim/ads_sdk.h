#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ads.h"

// A simulated ads mediation SDK, implementing sdk::ads. It behaves like a real mediation SDK seen
// from the game: adverts become ready after a load delay, full-screen adverts stay on screen for
// a while, events arrive later than the call that caused them, from the SDK's worker thread
// unless the game asks for delivery on the main thread.
//
// Time is the engine's unscaled clock, stepped by the frame loop (a BeginFrame system), so a
// headless run is deterministic. Every operation here is for the main thread; only event
// listeners may run on the SDK's worker thread (see Settings::deliver_events_on_main_thread).
// All state is reset by engine::StaticReset. Its log lines start with "SimAds: ".
namespace sim::ads {

// Makes the simulation the ads SDK of this process: in use now and after every static reset.
// Main thread.
void Install();

// One ad network of the simulated mediation; impressions go round the list in order.
struct NetworkEntry {
    std::string name;
    bool reports_creatives = true;  // false: impressions carry an empty creative identifier
    double cpm = 1.0;               // dollars per thousand impressions
};

// How the simulation behaves (not a setting of a real SDK; the program ships defaults). Read
// from the "simulation" object of the settings resource.
struct Simulation {
    double init_delay = 0.5;          // seconds from Initialize to the completion listeners
    double load_delay = 2.0;          // seconds from a load's start to ready
    double load_retry_delay = 5.0;    // seconds after a failed load before the next try
    double fullscreen_seconds = 3.0;  // how long a full-screen advert stays on screen
    bool rewarded_completes = true;   // a rewarded advert shown to its end grants the reward
    bool consent_required = false;    // start-up reports that the user's consent is asked for
    std::vector<NetworkEntry> networks{
        {"SimNetAlpha", true, 2.0}, {"SimNetBeta", false, 1.2}, {"SimNetGamma", true, 0.8}};
};

// The SDK's entry points (those of sdk::ads::Ads, which reach the simulation once it is
// installed) and the simulation's own settings. The settings, the preset and the simulation are
// loaded from the resource "AdsSettings" on first use after a reset, when it exists.
class Ads : public sdk::ads::Ads {
public:
    Ads() = delete;

    static Simulation& simulation();
};

// The simulation's banner component (see sdk::ads::BannerAdObject). Once the manager of its
// index exists it shows a banner view of its own (not the one Manager::GetAdView hands out), which
// loads, reports impressions and refreshes like any banner view of that manager; hidden while the
// component is disabled, dropped from the manager when the component is destroyed.
class BannerAdObject final : public sdk::ads::BannerAdObject {
public:
    [[nodiscard]] std::shared_ptr<sdk::ads::AdView> view() const override { return view_; }

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Attach();
    std::shared_ptr<sdk::ads::AdView> view_;
};

// Test and tool controls of the simulation (the program does not call these). Main thread only.
class Simulator {
public:
    Simulator() = delete;

    // The next show of that kind (any manager) fails with `error` after its checks pass; the
    // loaded advert is used up, as a real failed show does.
    static void FailNextShow(sdk::ads::AdType type, std::string error);
    // The next `count` loads of that kind (any manager, banner views included) fail with
    // `error`; each failure retries after Simulation::load_retry_delay.
    static void FailNextLoads(sdk::ads::AdType type, sdk::ads::AdError error, int count = 1);
    // Every manager initialises now and every pending load completes now (events as usual).
    // The interstitial interval still holds.
    static void MakeReadyNow();
    // The user closes the full-screen advert now: a rewarded one closes without completion.
    static void CloseFullscreen();
    // The user taps the full-screen advert (OnClicked); false when none is visible. Tapping the
    // last-page advert also opens its destination link (engine::Application::OpenURL).
    static bool ClickFullscreen();
    // The content of the last-page advert on screen; nullopt while none is. A manager with
    // last-page content (Manager::SetLastPageAdContent, with a destination link) shows it as its
    // interstitial whenever no paid interstitial is loaded: it is ready as soon as the
    // interstitial format is enabled, the manager initialised and the interval passed, and is
    // reported as an impression of the network "LastPageAd" without revenue.
    [[nodiscard]] static std::optional<sdk::ads::LastPageAdContent> LastPageAdOnScreen();
    // The user taps a banner view (OnClicked); false when it shows nothing or is not one of the
    // simulation's views.
    static bool ClickBanner(sdk::ads::AdView& view);
    // The user comes back to the program: the first manager with a loaded return-to-app advert
    // shows it, unless a full-screen advert is visible. True when one was shown.
    static bool ReturnToApp();
    // Until a reset, every new build is refused with this error and message.
    static void RefuseBuilds(sdk::ads::BuildError error, std::string message);
    // How often the manager's mediation debugger was opened (headless it only logs and counts);
    // 0 for a manager that is not the simulation's.
    [[nodiscard]] static int MediationDebuggerShownCount(const sdk::ads::Manager& manager);
};

}  // namespace sim::ads
