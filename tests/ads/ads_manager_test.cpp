/*
 * Checks the adverts manager against the simulated SDK by making requests, stepping the world and
 * comparing what was logged, raised and called back. Simulated time moves only through Frame and
 * RunFor, so a check placed before the next step sees what happened inside the call, and one
 * placed after it sees what was queued. The manager's state is static; tests that loop over table
 * rows therefore run SetUp and TearDown themselves for each row. EventLog records manager events
 * and full-screen flag writes in one list, which makes their relative order testable, while
 * Handlers does the same for the callbacks passed with a request.
 */
#include "ads/ads_manager.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "core/ads_interop.h"
#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "engine/core/startup.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "sim/ads_sdk.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AdKind;
using Brumo::AdsManager;
using Brumo::ADS::AdTypeFlags;
using Brumo::ADS::Core::AdsInterop;
using engine::LogType;
using sim::ads::Ads;
using sim::ads::Simulator;
using Lines = std::vector<std::string>;

// Records the ads manager's events and every write of the full-screen flag, in order.
struct EventLog {
    Lines lines;

    void IShown() { lines.push_back("InterstitialShown"); }
    void IClosed() { lines.push_back("InterstitialClosed"); }
    void RShown() { lines.push_back("RewardedShown"); }
    void RComplete() { lines.push_back("RewardedComplete"); }
    void RClosed() { lines.push_back("RewardedClosed"); }
    void Flag(bool visible) { lines.push_back(visible ? "flag true" : "flag false"); }

    // Subscribes by address and is not undone here, so the log has to stay alive for as long as
    // events can still be raised. The flag comes from AdsInterop and the rest from the manager,
    // yet both land in the same list.
    void Attach() {
        AdsManager::OnInterstitialShown += engine::Action(this, &EventLog::IShown);
        AdsManager::OnInterstitialClosed += engine::Action(this, &EventLog::IClosed);
        AdsManager::OnRewardedShown += engine::Action(this, &EventLog::RShown);
        AdsManager::OnRewardedComplete += engine::Action(this, &EventLog::RComplete);
        AdsManager::OnRewardedClosed += engine::Action(this, &EventLog::RClosed);
        AdsInterop::OnFullscreenAdVisibilityChanged +=
            engine::Delegate<void(bool)>(this, &EventLog::Flag);
    }
    // Empties the log as it reads it, so the next check sees only what was raised since this one.
    Lines Take() { return std::exchange(lines, {}); }
};

// Counts the calls of the one-shot handlers of rewarded requests, by name.
struct Handlers {
    Lines calls;
    engine::Action Make(std::string name) {
        // The closure keeps its own copy of the name but points back to this object, which must
        // outlive the request it is passed to.
        return [this, name] { calls.push_back(name); };
    }
};

// The shared fixture, with a 30 s interstitial interval; CreateReady also checks that the
// interstitial and a rewarded advert are ready.
class AdsManagerTest : public ads_testing::AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        Ads::settings().interstitial_interval = 30;
    }

    static void CreateReady() {
        AdsFixture::CreateReady();
        // An ASSERT that fails in the shared CreateReady returns from that function alone. Without
        // this check the lines below would go on and use a manager that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(AdsManager::IsInterstitialReady());
        ASSERT_TRUE(AdsManager::current()->IsReadyAd(sdk::ads::AdType::Rewarded));
    }
    // Goes through the shared advert state, which the manager reads as adverts having been bought
    // off. That differs from SetEnableAd, which switches one kind off in a single manager.
    static void RemoveAdverts() { AdsInterop::set_enabledAds(AdTypeFlags::None); }
};

// ---- Requests without a manager and without adverts -------------------------------------------

TEST_F(AdsManagerTest, RequestsBeforeTheManagerExistFailAndStillDeliverACloseNextFrame) {
    EventLog events;
    events.Attach();
    struct Row {
        const char* name;
        bool (*request)();
        const char* error;
        const char* close;
    };
    // Lambdas without captures convert to plain function pointers, which lets each row carry its
    // own request.
    const Row rows[] = {
        {"interstitial", [] { return AdsManager::ShowInterstitial(false); },
         "Show Interstitial failed: Ads Manager bridge not created", "InterstitialClosed"},
        {"rewarded", [] { return AdsManager::ShowRewardedVideoAd(); },
         "Show Rewarded failed: Ads Manager bridge not created", "RewardedClosed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.request());
        EXPECT_TRUE(Logged(LogType::Error, row.error));
        EXPECT_TRUE(events.Take().empty()) << "the close comes on the next frame";
        Frame();
        // The flag is written as false although it was never raised, so listeners waiting for the
        // end of an advert are released even when none was shown.
        EXPECT_EQ(events.Take(), (Lines{row.close, "flag false"}));
    }
    EXPECT_FALSE(AdsManager::IsAdReady(AdKind::Interstitial));
    EXPECT_FALSE(AdsManager::IsAdReady(AdKind::Rewarded));
    EXPECT_FALSE(AdsManager::IsAdReady(AdKind::Banner));
    EXPECT_FALSE(AdsManager::Show(AdKind::Interstitial));
}

TEST_F(AdsManagerTest, RewardedRequestsWhileRewardedAdvertsAreDisabledSucceedNextFrame) {
    struct Row {
        const char* name;
        bool with_manager;
    };
    for (const Row row : {Row{"before the manager exists", false}, Row{"with a manager", true}}) {
        SCOPED_TRACE(row.name);
        // The test framework has already run SetUp once before the body; running it again gives
        // each row a fresh world. The framework's own TearDown also follows the one at the end of
        // the row, so both must bear being repeated.
        SetUp();
        if (row.with_manager) CreateReady();
        // Comes after CreateReady, whose own checks need adverts that are enabled and ready.
        RemoveAdverts();
        EventLog events;
        events.Attach();
        Handlers h;

        EXPECT_TRUE(AdsManager::IsRewardedReady()) << "the request would succeed at once";
        EXPECT_TRUE(AdsManager::TryShowRewardedVideoAd(h.Make("success"), h.Make("fail")));
        EXPECT_TRUE(Logged(LogType::Info, "Rewarded successful because No Ads purchased."));
        // Holds for the row without a manager as well: disabled rewarded adverts are answered
        // before the manager is looked for, so the player gets the reward either way.
        EXPECT_FALSE(Logged(LogType::Error, "bridge not created"));
        EXPECT_TRUE(h.calls.empty());
        EXPECT_TRUE(events.Take().empty()) << "the full-screen flag is not touched";

        Frame();
        EXPECT_EQ(h.calls, Lines{"success"});
        // There is no "flag true" in the list, as no video goes on screen; the closing half of the
        // sequence is still delivered so that listeners see a complete request.
        EXPECT_EQ(events.Take(), (Lines{"RewardedComplete", "RewardedClosed", "flag false"}));
        EXPECT_FALSE(Ads::IsFullscreenAdVisible()) << "nothing is shown";
        // Five seconds is longer than the 3 s a simulated video lasts, so a handler left behind
        // would have had time to be called again.
        RunFor(5);
        EXPECT_EQ(h.calls, Lines{"success"}) << "the handlers are one-shot";
        TearDown();
    }
}

// ---- Rewarded videos --------------------------------------------------------------------------

TEST_F(AdsManagerTest, TwoOverlappingRewardedRequestsShareTheOutcomeOfTheVideoOnScreen) {
    struct Row {
        const char* name;
        void (*arrange)();  // before the first request
        void (*act)();      // while the video is on screen
        Lines calls;
    };
    // Both requests must end the same way, and their handlers run in the order the requests were
    // made. The three rows cover a full view, an early close and a show that fails.
    const Row rows[] = {
        {"watched to the end", [] {}, [] {}, {"success 1", "success 2"}},
        {"closed early", [] {}, [] { Simulator::CloseFullscreen(); }, {"fail 1", "fail 2"}},
        {"failed to show",
         [] { Simulator::FailNextShow(sdk::ads::AdType::Rewarded, "Internal error"); },
         [] {},
         {"fail 1", "fail 2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        CreateReady();
        Handlers h;
        row.arrange();
        EXPECT_TRUE(AdsManager::TryShowRewardedVideoAd(h.Make("success 1"), h.Make("fail 1")));
        // True in the failing row too: the SDK accepts the show first and reports the failure
        // later, which leaves room for the second request to join.
        EXPECT_TRUE(AdsInterop::isFullscreenAdVisible());
        EXPECT_TRUE(AdsManager::TryShowRewardedVideoAd(h.Make("success 2"), h.Make("fail 2")));
        EXPECT_TRUE(Logged(LogType::Warning,
                           "Rewarded video ad already displayed, subscribed to current shown."));
        // Lets the video get under way before the row acts on it, so that CloseFullscreen closes
        // an advert that is on screen.
        Frame();
        row.act();
        // Covers the 3 s video with a second to spare for callbacks queued to a later frame.
        RunFor(4);
        EXPECT_EQ(h.calls, row.calls);
        EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());

        // A later request has handlers of its own only.
        h.calls.clear();
        // Finishes loading at once, so the third request does not depend on the simulated load
        // delay.
        Simulator::MakeReadyNow();
        Frame();
        EXPECT_TRUE(AdsManager::TryShowRewardedVideoAd(h.Make("success 3"), h.Make("fail 3")));
        RunFor(4);
        EXPECT_EQ(h.calls, Lines{"success 3"});
        TearDown();
    }
}

TEST_F(AdsManagerTest, RewardedRequestThatCannotShowCallsFailOnceNextFrame) {
    CreateReady();
    // Switched off in the manager and not in the shared advert state: with the latter the request
    // would count as a success, as it does when adverts are removed.
    AdsManager::current()->SetEnableAd(sdk::ads::AdType::Rewarded, false);
    Handlers h;
    EXPECT_FALSE(AdsManager::TryShowRewardedVideoAd(h.Make("success"), h.Make("fail")));
    EXPECT_TRUE(Logged(LogType::Info, "Show Rewarded failed. Ad not ready."));
    EXPECT_TRUE(h.calls.empty());
    Frame();
    EXPECT_EQ(h.calls, Lines{"fail"});
    // A second frame shows that the handler was dropped after its first call.
    Frame();
    EXPECT_EQ(h.calls, Lines{"fail"});
}

TEST_F(AdsManagerTest, RewardedCloseRestartsTheInterstitialInterval) {
    CreateReady();
    ASSERT_TRUE(AdsManager::ShowRewardedVideoAd());
    // The video ends about 3 s into these 4 s. If the 30 s interval restarts at the close, about
    // 29 s are left, and the bound of 25 leaves room for frame steps.
    RunFor(4);
    ASSERT_FALSE(AdsInterop::isFullscreenAdVisible());
    EXPECT_FALSE(AdsManager::IsInterstitialReady());
    EXPECT_GT(Ads::InterstitialIntervalLeft(), 25.0);
}

// ---- Interstitials and the full-screen flag ---------------------------------------------------

TEST_F(AdsManagerTest, InterstitialSetsTheFullScreenFlagUntilItClosesAndRemembersTheNetwork) {
    CreateReady();
    std::vector<sdk::ads::AdMetaData> metas;
    AdsManager::current()->interstitial.OnImpression +=
        [&metas](const sdk::ads::AdMetaData& meta) { metas.push_back(meta); };
    EventLog events;
    events.Attach();

    EXPECT_TRUE(AdsManager::ShowInterstitial(false));
    // Both entries arrive inside the call, before any frame, and the flag goes up first, so a
    // listener of the shown event already finds it set.
    EXPECT_EQ(events.Take(), (Lines{"flag true", "InterstitialShown"}));
    EXPECT_TRUE(AdsManager::IsDisplayedInterstitial());
    EXPECT_TRUE(Logged(LogType::Info, "Call Show Interstitial"));
    // The advert lasts 3 s and frames are 0.1 s long: 2.9 s stops just short of its end, and the
    // further 0.3 s passes it.
    RunFor(2.9);
    EXPECT_TRUE(AdsInterop::isFullscreenAdVisible()) << "the advert is still up";
    EXPECT_TRUE(events.Take().empty());
    RunFor(0.3);
    // On a normal close the event comes before the flag falls, so a listener of the closed event
    // still sees the flag set.
    EXPECT_EQ(events.Take(), (Lines{"InterstitialClosed", "flag false"}));
    EXPECT_TRUE(Logged(LogType::Info, "Callback Interstitial Ad Closed"));

    ASSERT_EQ(metas.size(), 1u);
    std::string expected = metas[0].network;
    // The text is the network name, with the creative in brackets when there is one: network N
    // with creative C gives N(C).
    if (!metas[0].creative_identifier.empty()) expected += "(" + metas[0].creative_identifier + ")";
    EXPECT_EQ(AdsManager::GetInfoLastActiveAd(AdKind::Interstitial), expected);
    // Each kind keeps its own last advert; showing an interstitial leaves the rewarded entry
    // empty.
    EXPECT_EQ(AdsManager::GetInfoLastActiveAd(AdKind::Rewarded), "");
}

TEST_F(AdsManagerTest, FailedShowClearsTheFlagAndRaisesTheClosedEvents) {
    struct Row {
        sdk::ads::AdType type;
        bool (*show)();
        const char* warning;
        Lines events;
    };
    // The order at the end is the reverse of a normal close: here the flag falls before the closed
    // event is raised. Changing the failure path can swap the two without changing which events
    // arrive.
    const Row rows[] = {
        {sdk::ads::AdType::Interstitial,
         [] { return AdsManager::ShowInterstitial(false); },
         "Interstitial Ad Failed to Show: No Fill",
         {"flag true", "InterstitialShown", "flag false", "InterstitialClosed"}},
        {sdk::ads::AdType::Rewarded,
         [] { return AdsManager::ShowRewardedVideoAd(); },
         "Rewarded Ad Failed to Show: No Fill",
         {"flag true", "RewardedShown", "flag false", "RewardedClosed"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(sdk::ads::NameOf(row.type)));
        SetUp();
        CreateReady();
        EventLog events;
        events.Attach();
        Simulator::FailNextShow(row.type, "No Fill");
        // The request is answered true because the show was started; the failure arrives as a
        // callback and is visible only through the warning and the events.
        EXPECT_TRUE(row.show());
        Frame();
        EXPECT_TRUE(Logged(LogType::Warning, row.warning));
        EXPECT_EQ(events.Take(), row.events);
        EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());
        TearDown();
    }
}

TEST_F(AdsManagerTest, InterstitialNotReadyLogsAndStillDeliversTheClose) {
    CreateReady();
    // Interstitials off, the rest on: the manager drops its interstitial.
    AdsInterop::set_enabledAds(AdTypeFlags::Small | AdTypeFlags::Rewarded);
    EXPECT_FALSE(AdsManager::current()->IsEnabledAd(sdk::ads::AdType::Interstitial));
    EventLog events;
    events.Attach();
    AdsManager::ShowInterstitial();
    EXPECT_TRUE(Logged(LogType::Info, "Show Interstitial failed. Ad not ready."));
    // The refusal is logged inside the call, but its close waits a frame, so callers can finish
    // their own work before listeners run.
    EXPECT_TRUE(events.Take().empty());
    Frame();
    EXPECT_EQ(events.Take(), (Lines{"InterstitialClosed", "flag false"}));
}

TEST_F(AdsManagerTest, RequestWhileAnAdvertIsUpIsAnsweredTrueAndWaitsForThatClose) {
    CreateReady();
    ASSERT_TRUE(AdsManager::ShowRewardedVideoAd());
    EventLog events;
    events.Attach();
    // Answered true although an error is logged: the caller can count on a close arriving, namely
    // that of the rewarded video already up.
    EXPECT_TRUE(AdsManager::ShowInterstitial(false));
    EXPECT_TRUE(Logged(LogType::Error, "Show Interstitial failed: Fullscreen Ad already visible"));
    Frame();
    EXPECT_TRUE(events.Take().empty()) << "no close of its own is queued";
    RunFor(4);
    // "RewardedShown" is absent because the log was attached after the show. There is no
    // "InterstitialClosed" either, which confirms that the second request added no close.
    EXPECT_EQ(events.Take(), (Lines{"RewardedComplete", "RewardedClosed", "flag false"}));
}

TEST_F(AdsManagerTest, CloseQueuedForARefusedRequestLeavesTheFlagOfAnAdvertThatWentUpSince) {
    CreateReady();
    AdsManager::current()->SetEnableAd(sdk::ads::AdType::Interstitial, false);
    EventLog events;
    events.Attach();
    AdsManager::ShowInterstitial();  // refused: a close is queued for the next frame
    ASSERT_TRUE(AdsManager::ShowRewardedVideoAd());
    Frame();
    EXPECT_TRUE(AdsInterop::isFullscreenAdVisible()) << "the rewarded video is still on screen";
    // The first two entries come from the rewarded show, the last from the close queued earlier.
    // No "flag false" follows it: the queued close has to check for an advert on screen before it
    // clears the flag.
    EXPECT_EQ(events.Take(), (Lines{"flag true", "RewardedShown", "InterstitialClosed"}));
    RunFor(4);
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());
}

TEST_F(AdsManagerTest, OtherKindsAreNoFullScreenRequest) {
    CreateReady();
    // Called directly, the full-screen path refuses a banner and leaves the flag alone, while Show
    // sends the same kind elsewhere and accepts it.
    EXPECT_FALSE(AdsManager::ShowInternal(AdKind::Banner, AdsManager::current().get()));
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());
    EXPECT_TRUE(AdsManager::Show(AdKind::Banner)) << "the banner goes to its lifecycle";
}

// ---- Start-up ---------------------------------------------------------------------------------

TEST_F(AdsManagerTest, CreateManagerConfiguresTheSdkAndBuildsTheMainManager) {
    struct Row {
        const char* name;
        sdk::ads::ConsentStatus consent;
        const char* track;
    };
    // Only a denied consent turns the tracking value to 0; an undefined one is treated like an
    // accepted one.
    const Row rows[] = {
        {"consent undefined", sdk::ads::ConsentStatus::Undefined, "1"},
        {"consent accepted", sdk::ads::ConsentStatus::Accepted, "1"},
        {"consent denied", sdk::ads::ConsentStatus::Denied, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Ads::settings().user_consent = row.consent;
        // Set before CreateManager, which takes this size for its own banner view and then resets
        // the preset to None. Without that reset the SDK would build a second banner.
        Ads::preset().banner_size = sdk::ads::AdSize::AdaptiveBanner;
        std::vector<std::string> heard;
        // Added before there is a manager, to show that early listeners are kept until
        // initialisation is reported.
        AdsManager::onCASManagerInitialized +=
            [&heard](const sdk::ads::InitResult& r) { heard.push_back("early " + r.manager_id); };

        AdsManager::CreateManager();
        const auto& manager = AdsManager::current();
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->index(), 0);
        EXPECT_EQ(manager->mediationExtras(),
                  (std::map<std::string, std::string>{{"FB_dp", "LDU"}, {"FB_track", row.track}}));
        EXPECT_EQ(manager->enabledFormats(), Ads::preset().allowed_formats);
        EXPECT_TRUE(Ads::settings().deliver_events_on_main_thread);
        EXPECT_TRUE(Ads::settings().allow_interstitials_when_video_cheaper);
        EXPECT_TRUE(manager->IsAppReturnAdsEnabled());
        // The banner is ours: the preset's size is taken and the SDK's own banner switched off.
        EXPECT_EQ(AdsManager::bannerSize(), sdk::ads::AdSize::AdaptiveBanner);
        EXPECT_EQ(Ads::preset().banner_size, sdk::ads::AdSize::None);
        ASSERT_TRUE(AdsManager::bannerView());
        EXPECT_EQ(AdsManager::bannerView()->size(), sdk::ads::AdSize::AdaptiveBanner);
        EXPECT_FALSE(AdsManager::promo()) << "adverts are enabled";
        EXPECT_EQ(AdsInterop::supportedAds(),
                  static_cast<AdTypeFlags>(Ads::preset().allowed_formats));

        // A listener added once the manager exists is answered for it too.
        AdsManager::onCASManagerInitialized +=
            [&heard](const sdk::ads::InitResult& r) { heard.push_back("late " + r.manager_id); };
        // One second exceeds the 0.5 s initialisation delay. The early and the late listener are
        // then each called once, in the order they were added.
        RunFor(1);
        EXPECT_EQ(heard, (std::vector<std::string>{"early brumo.main", "late brumo.main"}));

        AdsManager::CreateManager();
        EXPECT_TRUE(Logged(LogType::Warning, "Ads Manager already created"));
        TearDown();
    }
}

TEST_F(AdsManagerTest, PromoManagerExistsOnlyWithoutAdvertsAndWithASecondManagerInThePreset) {
    struct Row {
        const char* name;
        std::vector<std::string> managers;
        bool adverts;
        bool promo;
    };
    const Row rows[] = {
        {"two managers, no adverts", {"brumo.main", "brumo.promo"}, false, true},
        {"two managers, adverts", {"brumo.main", "brumo.promo"}, true, false},
        {"one manager, no adverts", {"brumo.main"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Ads::preset().manager_ids = row.managers;
        // Written before CreateManager so that the manager is built with no formats at all, as for
        // a player who starts the game with adverts already removed.
        if (!row.adverts) engine::Prefs::SetInt(AdsInterop::enabledAdTypesInPrefs, 0);
        AdsManager::CreateManager();
        ASSERT_TRUE(AdsManager::current());
        EXPECT_EQ(AdsManager::current()->enabledFormats() == sdk::ads::AdFlags::None, !row.adverts);
        EXPECT_EQ(static_cast<bool>(AdsManager::promo()), row.promo);
        // Asks the SDK itself as well: an unwanted promo manager must not be built, which is more
        // than the framework merely not handing it out.
        EXPECT_EQ(static_cast<bool>(Ads::GetManager(1)), row.promo) << "never built otherwise";
        if (row.promo) {
            EXPECT_EQ(AdsManager::promo()->index(), 1);
            // The promo manager serves interstitials alone and gets none of the mediation extras
            // that the main manager carries.
            EXPECT_EQ(AdsManager::promo()->enabledFormats(), sdk::ads::AdFlags::Interstitial);
            EXPECT_TRUE(AdsManager::promo()->mediationExtras().empty());
        }
        TearDown();
    }
}

TEST_F(AdsManagerTest, RefusedBuildIsLoggedAndLeavesNoManager) {
    struct Row {
        sdk::ads::BuildError error;
        LogType type;
        const char* text;
    };
    const Row rows[] = {
        {sdk::ads::BuildError::NotSupported, LogType::Error, "Platform not supported"},
        {sdk::ads::BuildError::Other, LogType::Exception, "Initialization"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SetUp();
        // Both rows refuse with the same message, so the later check can show that the SDK's text
        // reaches the log for either kind of error.
        Simulator::RefuseBuilds(row.error, "Platform not supported");
        AdsManager::CreateManager();
        EXPECT_FALSE(AdsManager::current());
        EXPECT_FALSE(AdsManager::bannerView());
        EXPECT_TRUE(Logged(row.type, row.text));
        EXPECT_TRUE(Logged(row.type, "Platform not supported"));
        // A refused build leaves requests in the same state as before CreateManager was called,
        // with the same error.
        EXPECT_FALSE(AdsManager::ShowInterstitial(false));
        EXPECT_TRUE(
            Logged(LogType::Error, "Show Interstitial failed: Ads Manager bridge not created"));
        TearDown();
    }
}

TEST_F(AdsManagerTest, StartUpInitialiserCreatesTheManagerAfterFiveSecondsOfGameTime) {
    struct Row {
        const char* name;
        bool guard_on;
        float time_scale;
        double not_yet;  // real seconds after start-up: no manager yet
        double created;  // real seconds after start-up: manager exists (never when negative)
    };
    // The delay is 5 s of game time. At half speed 9.8 real seconds are 4.9 game seconds, still
    // too early, and 10.2 are 5.1, just past it. The last row has no creation time, as the
    // initialiser must stay idle with the guard off.
    const Row rows[] = {
        {"normal time", true, 1.0f, 4.9, 5.1},
        {"half speed counts game time", true, 0.5f, 9.8, 10.2},
        {"guard switched off", false, 1.0f, 10, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Brumo::AwakeStatic::enabled = row.guard_on;
        // The fixture switched the ADS log category on. With debug mode off, start-up has to
        // switch it off again, which the check below can then see.
        Ads::settings().debug_mode = false;
        Brumo::RegisterAdsInitialisers();
        // Set before start-up runs, so that the whole delay is counted at the slowed rate.
        engine::Time::set_timeScale(row.time_scale);
        engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
        EXPECT_FALSE(AdsManager::current());
        RunFor(row.not_yet);
        EXPECT_FALSE(AdsManager::current());
        if (row.created >= 0) {
            EXPECT_FALSE(Brumo::BrumoDebugExtensions::IsEnabled(Brumo::BrumoDebug::ADS))
                << "the category follows the SDK's debug mode";
            // Adds only the difference, such as 5.1 less 4.9, because the clock already stands at
            // the earlier mark.
            RunFor(row.created - row.not_yet);
            EXPECT_TRUE(AdsManager::current());
        }
        TearDown();
    }
}

// ---- Enabled types, mute, banner --------------------------------------------------------------

TEST_F(AdsManagerTest, EnabledTypesAndMuteFollowTheSharedAdvertState) {
    CreateReady();
    std::vector<bool> enabled_events;
    AdsManager::OnAdsEnabled += [&enabled_events](bool on) { enabled_events.push_back(on); };
    const auto& m = AdsManager::current();

    RemoveAdverts();
    EXPECT_TRUE(Logged(LogType::Info, "Call Enabled Ads Changed to None"));
    EXPECT_FALSE(m->IsEnabledAd(sdk::ads::AdType::Banner));
    EXPECT_FALSE(m->IsEnabledAd(sdk::ads::AdType::Interstitial));
    EXPECT_FALSE(m->IsEnabledAd(sdk::ads::AdType::Rewarded));
    EXPECT_FALSE(AdsManager::IsAdsEnabled());
    // Asking for no types is met even when everything is off, so this answer says nothing about
    // whether adverts are available.
    EXPECT_TRUE(AdsManager::IsAdsEnabled(AdTypeFlags::None));

    AdsInterop::set_enabledAds(AdTypeFlags::Small | AdTypeFlags::Rewarded);
    EXPECT_TRUE(Logged(LogType::Info, "Call Enabled Ads Changed to Small, Rewarded"));
    EXPECT_TRUE(m->IsEnabledAd(sdk::ads::AdType::Banner));
    EXPECT_FALSE(m->IsEnabledAd(sdk::ads::AdType::Interstitial));
    EXPECT_TRUE(AdsManager::IsAdsProcessing(AdKind::Rewarded));
    EXPECT_FALSE(AdsManager::IsAdsProcessing(AdKind::Interstitial));
    // One event for each of the two changes. The second counts as enabled although interstitials
    // stay off: some remaining type is enough.
    EXPECT_EQ(enabled_events, (std::vector<bool>{false, true}));

    AdsInterop::set_muteSounds(true);
    EXPECT_TRUE(Logged(LogType::Info, "Call Mute Sounds Changed to True"));
    EXPECT_TRUE(Ads::settings().muted_ad_sounds);
}

TEST_F(AdsManagerTest, BannerViewReportsThroughTheManager) {
    // Before there is a manager the banner queries answer with defaults, so callers need no check
    // of their own.
    EXPECT_EQ(AdsManager::GetAdSize(), sdk::ads::AdSize::Banner);
    EXPECT_EQ(AdsManager::GetAdPos(), Brumo::BannerPosition::BottomCenter);
    EXPECT_EQ(AdsManager::GetBannerSizeInPX().x, 0);
    EXPECT_FALSE(AdsManager::GetBannerVisible()) << "the default lifecycle has no view to show";

    CreateReady();
    int shown = 0, hidden = 0;
    AdsManager::OnBannerShown += [&shown] { ++shown; };
    AdsManager::OnBannerHidden += [&hidden] { ++hidden; };
    const auto& view = AdsManager::bannerView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(AdsManager::IsAdReady(AdKind::Banner));
    view->SetPosition(sdk::ads::AdPosition::TopLeft);
    EXPECT_EQ(AdsManager::GetAdPos(), Brumo::BannerPosition::TopLeft);
    EXPECT_GT(AdsManager::GetBannerSizeInPX().x, 0);
    EXPECT_GT(AdsManager::GetBannerSizeInPX().y, 0);

    // Activates the view through the manager. The shown callback needs frames to arrive, hence the
    // two below, whereas hiding is counted further down without another step.
    AdsManager::SetBannerActiveInternal(true);
    EXPECT_TRUE(view->isActive());
    Frame();
    Frame();
    EXPECT_TRUE(Logged(LogType::Info, "Callback Banner Ad Shown"));
    EXPECT_NE(AdsManager::GetInfoLastActiveAd(AdKind::Banner), "");
    AdsManager::SetBannerActiveInternal(false);
    EXPECT_FALSE(view->isActive());
    // Exactly one call each: moving the banner earlier must not count as showing it.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
}

// ---- Adapters ---------------------------------------------------------------------------------

TEST_F(AdsManagerTest, GameComponentShowsARewardedVideoOnlyWhenOneIsReady) {
    engine::GameObject& object = engine::GameObject::Create("Ads");
    auto& ads = object.AddComponent<Brumo::CASAds>();
    int completed = 0;

    ads.ShowRewarded([&completed] { ++completed; });  // no manager: nothing, not even an error
    Frame();
    // The component tests for a ready video before it asks for one. A direct request at this point
    // would log the error and queue a close.
    EXPECT_FALSE(Logged(LogType::Error, "bridge not created"));
    EXPECT_EQ(completed, 0);

    CreateReady();
    ads.ShowRewarded([&completed] { ++completed; });
    EXPECT_TRUE(AdsInterop::isFullscreenAdVisible());
    RunFor(4);
    EXPECT_EQ(completed, 1);

    // The older names reach the same requests.
    RunFor(Ads::InterstitialIntervalLeft() + 0.1);
    // The wait above is needed because closing the rewarded video restarted the interstitial
    // interval, and an interstitial is not ready until it has passed.
    Brumo::ManagerGoogle::ShowFullscreenBanner(true, true);
    EXPECT_TRUE(Logged(LogType::Info, "Call Show Interstitial"));
}

}  // namespace
