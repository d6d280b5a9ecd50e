/*
 * Checks what can hold, shorten or replace a scene change: adverts offered while the screen is
 * dark, fade durations, a detour through the empty scene, and simulated switches that load
 * nothing. Control passes from the switch to an offer once the screen is dark, and from there the
 * full-screen advert flag decides when it returns. That flag is static, so the tests lower it
 * themselves to play the part of a closing advert.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "scene_flow_fixture.h"
#include "scenes/scene_loader_base.h"
#include "scenes/scene_offers.h"
#include "scenes/service_fade.h"
#include "scenes/transition_handler.h"

namespace {

using Brumo::ADS::Core::AdsInterop;
using Brumo::SceneManagement::ISceneOffer;
using Brumo::SceneManagement::OfferReply;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::SceneSet;
using Brumo::SceneManagement::ServiceFade;
using Brumo::SceneManagement::TransitionHandler;
using engine::LogType;

// An interstitial stand-in: shows "an advert" by raising the full-screen flag, the way the ads
// manager does; `close_at_once` models an advert that fails inside the show call.
class AdvertOffer final : public ISceneOffer {
public:
    bool close_at_once = false;
    int shown = 0;
    bool IsEmpty() override { return false; }
    bool IsValid() override { return true; }
    int priority() const override { return -300; }
    // Replies ShowWithAds in both modes, so the reply alone can't tell the switch whether an
    // advert is still open; the flag has to.
    OfferReply TryShow(const std::string&, const std::string&) override {
        ++shown;
        AdsInterop::set_isFullscreenAdVisible(true);
        // Lowers the flag before the reply is returned, so the closing report comes before the
        // switch could begin to wait for it.
        if (close_at_once) AdsInterop::set_isFullscreenAdVisible(false);
        return OfferReply::ShowWithAds;
    }
    const SceneSet* ScenesList() override { return nullptr; }
    std::string OfferScene() override { return {}; }
};

class TransitionsTest : public scene_test::SceneFlowTest {};

TEST_F(TransitionsTest, TransitionWaitsWhileAnInterstitialIsVisible) {
    auto offer = std::make_shared<AdvertOffer>();
    SceneLoaderBase::AddOffer(offer);
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    // Waits for the offer to be asked, so the long run below measures the advert and not the fade.
    ASSERT_GE(RunUntil([&] { return offer->shown > 0; }), 0);
    Frames(600);
    EXPECT_EQ(Current(), "InitScene") << "ten seconds of advert, the load has not started";
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 1);
    EXPECT_FALSE(Logged(LogType::Info, "Start coroutine of Load scene resources"));

    AdsInterop::set_isFullscreenAdVisible(true);  // a repeated "visible" report changes nothing
    Frames(5);
    EXPECT_EQ(Current(), "InitScene");

    // Lowering the flag resumes the switch inside this very call: the log line is checked before
    // another frame runs.
    AdsInterop::set_isFullscreenAdVisible(false);
    EXPECT_TRUE(Logged(LogType::Info, "Continue transition after all offers done"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
}

// No further closing report will arrive, so a switch that waited for one would hit the step limit
// and fail in Finish.
TEST_F(TransitionsTest, AdvertThatClosedInsideTheOfferDoesNotHoldTheScreen) {
    auto offer = std::make_shared<AdvertOffer>();
    offer->close_at_once = true;
    SceneLoaderBase::AddOffer(offer);
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(offer->shown, 1);
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(TransitionsTest, NegativeDurationsMeanTheSettingsDuration) {
    Brumo::BrumoSettings::settings().transition_duration = 0.75f;
    auto handler = SceneLoaderBase::SwitchToScene("MainMenu", -1);
    EXPECT_FLOAT_EQ(handler->fade_in_duration, 0.75f);
    EXPECT_FLOAT_EQ(handler->fade_out_duration, 0.75f);
    // The two durations are set separately. The -5 falls back to the settings value of 0.75, and
    // the 0.2 given for the other direction is kept.
    handler->FadeOutDuration(0.2f).FadeInDuration(-5);
    EXPECT_FLOAT_EQ(handler->fade_in_duration, 0.75f);
    EXPECT_FLOAT_EQ(handler->fade_out_duration, 0.2f);
    ASSERT_TRUE(Finish());
}

TEST_F(TransitionsTest, ViaEmptyPassesThroughTheEmptyScene) {
    std::vector<std::string> actives;
    // Records the name of each newly active scene, which makes the short stop in the empty scene
    // visible.
    engine::SceneManager::activeSceneChanged().Add(
        [&actives](engine::Scene*, engine::Scene* now) { actives.push_back(now->name()); });
    SceneLoaderBase::SwitchViaEmpty("Level_1");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(actives, (std::vector<std::string>{"None", "Level_1"}));
    // The empty scene is not remembered as the previous one; the scene the player left is.
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "InitScene");
}

TEST_F(TransitionsTest, SimulatedTransitionChangesNoSceneAndCallsBack) {
    int changed = 0;
    int obscured = 0;
    SceneLoaderBase::OnScreenObscured += [&obscured] { ++obscured; };
    // The null second argument means no advert is requested, so the callback runs without waiting
    // for a closing report.
    auto handler = SceneLoaderBase::SimulateTransition([&changed] { ++changed; }, nullptr, 0.1f);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->target_scene, "Simulation-Scene");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(obscured, 1);
    EXPECT_EQ(Current(), "InitScene");
}

// With an advert request given, the callback has to wait for a report of "not visible", even
// though this test never raises the flag first.
TEST_F(TransitionsTest, SimulatedAdvertWaitsForTheAdvertLayerToReportClosed) {
    int changed = 0;
    int asked = 0;
    SceneLoaderBase::SimulateTransition([&changed] { ++changed; }, [&asked] { ++asked; }, 0.1f);
    // Two seconds, well past the 0.1 s fade, so the unchanged count shows a real wait.
    Frames(120);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changed, 0) << "no report yet: the screen stays dark";
    AdsInterop::set_isFullscreenAdVisible(false);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(changed, 1);
}

// The exception is caught and logged, and the simulated switch still ends instead of leaving its
// handler registered.
TEST_F(TransitionsTest, FailingScreenChangedCallbackIsLogged) {
    SceneLoaderBase::SimulateTransition([] { throw std::runtime_error("boom"); }, nullptr, 0);
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Logged(LogType::Exception, "On Screen Changed"));
}

}  // namespace
