// The adverts page of the service window, over the simulated ads SDK.

#include <memory>

#include "ads/ads_manager.h"
#include "ads/banner_lifecycle.h"
#include "core/brumo_debug.h"
#include "menu_fixture.h"
#include "servicemenu/hidden_menu_ads_extension.h"
#include "servicemenu/hidden_window.h"
#include "sim/ads_sdk.h"

namespace {

using Brumo::AdKind;
using Brumo::AdsManager;
using Brumo::BannerPosition;
using Brumo::HiddenWindow;
using Brumo::ADS::HiddenMenuAdsExtension;
using menu_testing::MenuFixture;

// Runs the page against a simulated SDK with short delays and a ready set of adverts. The tests
// reach the page through its static instance, which exists while the window is open.
class AdsPageTest : public MenuFixture {
protected:
    // The order matters: delays and SDK settings come before the manager that works with them, and
    // the page is registered before a test opens a window, so that the window includes it.
    void SetUp() override {
        MenuFixture::SetUp();
        sim::ads::Simulation& sim = sim::ads::Ads::simulation();
        sim.init_delay = 0.2;
        sim.load_delay = 0.3;
        sim.fullscreen_seconds = 2;
        sdk::ads::Ads::settings().deliver_events_on_main_thread = true;
        // The value the page is expected to save on opening, replace with 0, and put back on
        // closing.
        sdk::ads::Ads::settings().interstitial_interval = 30;
        lifecycle_ = Brumo::ADS::Core::SmallBannerAdLifecycle::Create();
        AdsManager::CreateManager();
        // Skips the simulated start and load delays, so tests begin with adverts loaded.
        sim::ads::Simulator::MakeReadyNow();
        Frames(2);
        HiddenMenuAdsExtension::RegisterHiddenMenuExtensions();
    }

    // Opens the window, lets it build and scrolls to its end, where the page is.
    HiddenWindow& OpenBuilt() {
        HiddenWindow& window = HiddenWindow::Create("Game");
        // The window is built over several frames; its content can't be relied on before they have
        // passed.
        Frames(6);
        EXPECT_TRUE(window.built());
        if (engine::ScrollRect* scroll = window.mainScrollRect.get()) {
            // Brings the layout up to date first, so that the scroll position is applied to the
            // final content height. Position 0 is the lower end.
            engine::Canvas::ForceUpdateCanvases();
            scroll->set_verticalNormalizedPosition(0);
            Frame();
        }
        return window;
    }
    [[nodiscard]] static HiddenMenuAdsExtension::AdFormat& Format(AdKind kind) {
        HiddenMenuAdsExtension* page = HiddenMenuAdsExtension::instance();
        // Throws when the page or the format is absent, so the test fails with a message instead
        // of using a null pointer.
        if (page == nullptr || page->format(kind) == nullptr) throw std::runtime_error("no page");
        return *page->format(kind);
    }
    [[nodiscard]] static std::string Status(AdKind kind) { return Format(kind).adStatus->text; }
    [[nodiscard]] static std::string LastLine(AdKind kind) {
        return Format(kind).lastAdNetwork->text();
    }
    // The scroll view that holds the window's content.
    [[nodiscard]] static engine::RectTransform* View() {
        engine::GameObject* go =
            engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow/RectView");
        return go != nullptr ? go->rectTransform() : nullptr;
    }
    // Common start of the paths used for taps; a test appends the row and the button name.
    static constexpr const char* kContent = "SimpleCanvas/HiddenWindow/RectView/Content/";

    // Kept by the fixture so tests can make banner requests and read back visible_by_api.
    std::shared_ptr<Brumo::ADS::Core::SmallBannerAdLifecycle> lifecycle_;
};

// The page lets interstitials be tried without a pause while it is open. Closing must undo that
// and start a full countdown, or the game would continue with no interval.
TEST_F(AdsPageTest, WhileOpenTheIntervalIsZeroAndClosingRestoresAndRestartsIt) {
    HiddenWindow& window = OpenBuilt();
    // The information text was built before the page set the interval to 0.
    EXPECT_NE(window.infoText->text.find("|Inter delay:<b>30</b>|"), std::string::npos);
    EXPECT_EQ(sdk::ads::Ads::settings().interstitial_interval, 0);
    ASSERT_NE(HiddenMenuAdsExtension::instance(), nullptr);
    // The saved value lives in the page, which is gone after closing, so it is read here.
    EXPECT_EQ(HiddenMenuAdsExtension::instance()->interstiitalInterval, 30);
    // Longer than the original 30 s, to show that neither the setting nor the time left creeps
    // back while the window is open.
    RunFor(40);  // no interval passes meanwhile, the interval itself is 0
    EXPECT_DOUBLE_EQ(sdk::ads::Ads::InterstitialIntervalLeft(), 0);

    lifecycle_->Show();  // a request of the game scene, dropped when the banner is decided anew
    window.CloseWindow();
    EXPECT_EQ(HiddenMenuAdsExtension::instance(), nullptr);
    EXPECT_EQ(sdk::ads::Ads::settings().interstitial_interval, 30);
    // The countdown starts again from the full 30 s at closing, whatever time was spent in the
    // window.
    EXPECT_NEAR(sdk::ads::Ads::InterstitialIntervalLeft(), 30, 0.01);
    // The banner is decided for the new scene one second of game time later.
    RunFor(0.9);
    // At 0.9 s the old request still counts. The next 0.2 s bring the total to 1.1 s, past the
    // one-second mark, and the request is dropped.
    EXPECT_EQ(lifecycle_->visible_by_api(), 1);
    RunFor(0.2);
    EXPECT_EQ(lifecycle_->visible_by_api(), 0);
}

TEST_F(AdsPageTest, ThePageAddsItsRowsBelowThePurchasesPage) {
    HiddenWindow& window = OpenBuilt();
    const float before = window.contentHeight();
    (void)before;
    engine::RectTransform* content = window.mainContentTran.get();
    ASSERT_NE(content, nullptr);
    // A second page on the same content, to measure one: 32 + 117 + 117 + 192 + 75.
    EXPECT_FLOAT_EQ(HiddenMenuAdsExtension::OnCreateMenu(*content, 100), 100 + 533);
    // Closing writes back what the second page saved. Had that page saved the 0 set by the first,
    // the interval would now be 0.
    HiddenMenuAdsExtension::OnClosedMenu();
    // The first page's close put the interval back before the second saved it.
    EXPECT_EQ(sdk::ads::Ads::settings().interstitial_interval, 30);
}

// Each button changes one direction of the position: Bot_Top flips the vertical side and keeps the
// horizontal one, while Left and Center do the reverse.
TEST_F(AdsPageTest, BotTopMovesTheBannerToTheOtherSideAndReanchorsTheView) {
    AdsManager::SetBannerPosition(BannerPosition::TopRight);
    (void)OpenBuilt();
    ASSERT_NE(View(), nullptr);
    EXPECT_FLOAT_EQ(View()->anchorMin.y, 0);
    // With the banner on top, the view gives up the upper 17 percent of the height.
    EXPECT_FLOAT_EQ(View()->anchorMax.y, 0.83f);
    // Remembered to show that moving the banner changes just the vertical anchors.
    const float x_min = View()->anchorMin.x;

    TapObject(std::string(kContent) + "BannerPlaceRow/Ad_Bot_Top");
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::BottomRight);
    // The same 17 percent is now left free at the bottom, and the view reaches the upper edge
    // again.
    EXPECT_FLOAT_EQ(View()->anchorMin.y, 0.17f);
    EXPECT_FLOAT_EQ(View()->anchorMax.y, 1);
    EXPECT_FLOAT_EQ(View()->anchorMin.x, x_min);

    TapObject(std::string(kContent) + "BannerPlaceRow/Ad_Left");
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::BottomLeft);
    TapObject(std::string(kContent) + "BannerPlaceRow/Ad_Bot_Top");
    // Goes from BottomLeft to TopLeft: the side chosen by the Left button survives the flip.
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::TopLeft);
    EXPECT_FLOAT_EQ(View()->anchorMax.y, 0.83f);
    TapObject(std::string(kContent) + "BannerPlaceRow/Ad_Center");
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::TopCenter);
}

TEST_F(AdsPageTest, TheBannerToggleShowsAndHidesTheBanner) {
    // Has to come before the window opens, so the first tap turns the banner on and the second
    // turns it off.
    AdsManager::HideSmallBanner();  // the game scene's request: no banner
    (void)OpenBuilt();
    ASSERT_FALSE(AdsManager::GetBannerVisible());
    TapObject(std::string(kContent) + "BannerRow/Banner");
    EXPECT_TRUE(AdsManager::GetBannerVisible());
    // The status text is read after one more frame, so the page has had time to take in the
    // change.
    Frame();
    EXPECT_EQ(Status(AdKind::Banner), "Visible");
    TapObject(std::string(kContent) + "BannerRow/Banner");
    EXPECT_FALSE(AdsManager::GetBannerVisible());
    Frame();
    // A banner that was shown and then hidden reads "Completed".
    EXPECT_EQ(Status(AdKind::Banner), "Completed");
}

// The reward depends on whether a completion report arrived before the close, and completeCalled
// carries that fact from one report to the other.
TEST_F(AdsPageTest, RewardedStatusFollowsTheVideo) {
    (void)OpenBuilt();
    EXPECT_EQ(Format(AdKind::Rewarded).adReadyInfo->text, "Ready");
    // Closed before its end.
    TapObject(std::string(kContent) + "RewardedRow/Rewarded");
    Frame();
    EXPECT_EQ(Status(AdKind::Rewarded), "Visible");
    // Closes the video before a completion report, which gives "Reward failed".
    sim::ads::Simulator::CloseFullscreen();
    Frames(2);
    EXPECT_EQ(Status(AdKind::Rewarded), "Reward failed");

    // Completed, then closed.
    AdsManager::CallbackRewardCompleted();
    // The report updates the text within the call, so no frame is needed before this check.
    EXPECT_EQ(Status(AdKind::Rewarded), "Completed");
    EXPECT_TRUE(Format(AdKind::Rewarded).completeCalled);
    // The page's handler is called directly here; with completeCalled set, the close now counts as
    // a received reward.
    Format(AdKind::Rewarded).OnClosed();
    EXPECT_EQ(Status(AdKind::Rewarded), "Reward received");
    // A new showing clears the flag, so an earlier completion can't earn a reward for the next
    // video.
    Format(AdKind::Rewarded).OnShown();
    EXPECT_FALSE(Format(AdKind::Rewarded).completeCalled);
}

TEST_F(AdsPageTest, LastNetworkLines) {
    // Written before the window opens, because the line is expected to show the stored network as
    // soon as the page is built. Nothing is stored for Rewarded, so that line reports no
    // information.
    engine::Prefs::SetString("LastActiveNetworkInterstitial", "SimNetBeta");
    (void)OpenBuilt();
    EXPECT_EQ(LastLine(AdKind::Rewarded), "Last Rewarded information not found");
    EXPECT_EQ(LastLine(AdKind::Interstitial), "Last Interstitial: SimNetBeta");

    sdk::ads::AdMetaData meta;
    meta.network = "SimNetGamma";
    // With no creative identifier the line ends after the network name; once one is set, it
    // follows in brackets.
    Format(AdKind::Banner).OnShown(meta);
    EXPECT_EQ(LastLine(AdKind::Banner), "Last Banner: SimNetGamma");
    meta.creative_identifier = "cr-7";
    Format(AdKind::Banner).OnShown(meta);
    EXPECT_EQ(LastLine(AdKind::Banner), "Last Banner: SimNetGamma(cr-7)");
}

TEST_F(AdsPageTest, AnInterstitialRequestedWithoutOneReadyStillRefreshesItsLine) {
    // Makes the coming loads fail. The interstitial already loaded in the setup is not affected
    // and has to be used up below.
    sim::ads::Simulator::FailNextLoads(sdk::ads::AdType::Interstitial, sdk::ads::AdError::NoFill,
                                       100);
    (void)OpenBuilt();
    engine::Prefs::SetString("LastActiveNetworkInterstitial", "SimNetAlpha");
    // Use up the loaded one first, so that none is ready.
    AdsManager::ShowInterstitial();
    sim::ads::Simulator::CloseFullscreen();
    Frames(3);
    // Changes the stored name behind the page's back, so the new text can only come from a refresh
    // after the tap.
    engine::Prefs::SetString("LastActiveNetworkInterstitial", "SimNetBeta");
    // The tap is worth testing only in this state; with an interstitial ready it would take the
    // ordinary showing path.
    ASSERT_FALSE(AdsManager::IsInterstitialReady());
    TapObject(std::string(kContent) + "InterstitialRow/Interstitial");
    Frames(2);
    EXPECT_EQ(LastLine(AdKind::Interstitial), "Last Interstitial: SimNetBeta");
}

// These calls are static and work with no window open. The toggle switches the SDK's debug mode
// and the ADS log category together, in both directions.
TEST_F(AdsPageTest, DebugToggleAndDebugger) {
    HiddenMenuAdsExtension::ToggleDebugMode(true);
    EXPECT_TRUE(sdk::ads::Ads::settings().debug_mode);
    EXPECT_TRUE(Brumo::BrumoDebugExtensions::IsEnabled(Brumo::BrumoDebug::ADS));
    HiddenMenuAdsExtension::ToggleDebugMode(false);
    EXPECT_FALSE(sdk::ads::Ads::settings().debug_mode);
    EXPECT_FALSE(Brumo::BrumoDebugExtensions::IsEnabled(Brumo::BrumoDebug::ADS));

    HiddenMenuAdsExtension::OpenMediationDebugger(0);
    HiddenMenuAdsExtension::OpenMediationDebugger(9);  // no manager there: nothing
    ASSERT_TRUE(AdsManager::current());
    // The count of 1 comes from index 0; the call with index 9 adds nothing.
    EXPECT_EQ(sim::ads::Simulator::MediationDebuggerShownCount(*AdsManager::current()), 1);
}

}  // namespace
