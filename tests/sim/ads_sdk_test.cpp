/*
 * Drives the simulated advert SDK through its public calls on a clock that is stepped by hand, and
 * checks which events come out, in what order and when. Settings, preset, simulation values, the
 * screen and the network state are process-wide, so the fixture sets its baseline before each
 * test, and table-driven tests rebuild the fixture for rows that change such state. Events travel
 * from a manager or banner view into one Recorder as text lines. With main-thread delivery on,
 * they arrive a frame after their cause, so tests act, step once and only then take the lines.
 */
#include "sim/ads_sdk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using namespace sdk::ads;
using namespace sim::ads;
using sim::ads::Ads;

// Writes every event it hears as one line, so a test can compare whole sequences.
struct Recorder {
    // Lines heard since the last Take(), in order of delivery. They name the advert kind but not
    // the manager or the banner size, so two sources of the same kind cannot be told apart in one
    // recorder.
    std::vector<std::string> lines;
    // Data of the impressions heard, fullscreen and banner alike. Take() leaves this list alone,
    // so indexes count from the start of the test and not from the last Take().
    std::vector<AdMetaData> metas;
    // Sticky: one event heard off the main thread turns it false until the recorder is replaced.
    bool all_on_main_thread = true;

    void Push(std::string line) {
        all_on_main_thread = all_on_main_thread && engine::MainThread::IsMainThread();
        lines.push_back(std::move(line));
    }

    // The handlers capture this recorder's address, so it has to stay in place for as long as the
    // manager can raise events. Attach once per manager, because a second call would add a second
    // set of handlers and double every line.
    void Attach(Manager& m) {
        m.OnLoadedAd += [this](AdType t) { Push("Loaded " + std::string(NameOf(t))); };
        m.OnFailedToLoadAd += [this](AdType t, AdError e) {
            Push("LoadFailed " + std::string(NameOf(t)) + " " + std::string(NameOf(e)));
        };
        // Banners are not in this list because their events come from the view, which the other
        // overload listens to.
        for (AdType kind : {AdType::Interstitial, AdType::Rewarded, AdType::AppReturn}) {
            FullscreenEvents* e = m.EventsOf(kind);
            // Copied into each handler by value, since the handlers run long after this loop
            // variable is gone.
            const std::string k(NameOf(kind));
            e->OnShown += [this, k] { Push(k + " Shown"); };
            e->OnImpression += [this, k](const AdMetaData& meta) {
                // The data is stored in the same handler that writes the line, so the n-th
                // impression line of a test belongs to metas[n - 1].
                metas.push_back(meta);
                Push(k + " Impression");
            };
            e->OnFailedToShow +=
                [this, k](const std::string& error) { Push(k + " FailedToShow: " + error); };
            e->OnClicked += [this, k] { Push(k + " Clicked"); };
            e->OnCompleted += [this, k] { Push(k + " Completed"); };
            e->OnClosed += [this, k] { Push(k + " Closed"); };
        }
    }

    void Attach(AdView& v) {
        v.OnLoaded += [this](AdView&) { Push("View Loaded"); };
        v.OnFailed += [this](AdView&, AdError e) { Push("View Failed " + std::string(NameOf(e))); };
        v.OnImpression += [this](AdView&, const AdMetaData& meta) {
            metas.push_back(meta);
            Push("View Impression");
        };
        v.OnClicked += [this](AdView&) { Push("View Clicked"); };
    }

    // Hands over the lines and leaves the list empty, so the next call returns only what was heard
    // in between. Comparing the result with a whole sequence therefore also proves that nothing
    // extra arrived.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

// Gives each test the same delays and an attached recorder. With them a first advert is ready at
// 0.5 + 2 = 2.5 s, a shown one closes after 3 s, and its successor is ready 2 s after the close.
class AdsSdkTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Assignment keeps the address of rec_ while clearing lines, metas and the thread flag,
        // which matters for tests that call SetUp() once per table row.
        rec_ = Recorder{};
        // No settings resource: the built-in defaults, whatever the working folder holds.
        engine::Resources::SetRoot(no_resources_.path());
        // The overrides come after SetRoot because the settings are filled from the resource
        // folder; values set earlier could not be told from loaded ones. Delivery on the main
        // thread is what makes events wait for the next frame.
        Ads::settings().deliver_events_on_main_thread = true;
        // With a size here, each new manager would put up a banner of its own;
        // PresetBannerSizeMakesTheSdkShowABannerOfItsOwn covers that case.
        Ads::preset().banner_size = AdSize::None;
        Simulation& sim = Ads::simulation();
        sim.init_delay = 0.5;
        sim.load_delay = 2;
        sim.load_retry_delay = 5;
        sim.fullscreen_seconds = 3;
    }

    static double Now() { return engine::Time::unscaledTimeAsDouble(); }
    static void Step(double dt = 0.1) { engine::World::Get().Step(dt); }
    // Steps 0.1 s frames until the clock reads `t`.
    static void RunUntil(double t) {
        while (Now() < t - 1e-9) Step();
    }

    std::shared_ptr<Manager> Build(AdFlags formats = AdFlags::Banner | AdFlags::Interstitial |
                                                     AdFlags::Rewarded) {
        BuildResult r = Ads::BuildManager().WithEnabledFormats(formats).Initialize();
        // A fatal ASSERT cannot be used in a function that returns a value, so a refused build is
        // only recorded as a failure here, and the manager is checked before it is used.
        EXPECT_TRUE(r) << r.message;
        if (r.manager) rec_.Attach(*r.manager);
        return r.manager;
    }

    // A manager whose interstitial and rewarded adverts are ready, events taken.
    std::shared_ptr<Manager> BuildReady() {
        auto m = Build();
        // Skips the 2.5 s of initialisation and loading. The frame after it delivers the load
        // events and Take() drops them, so a test starts with an empty recorder and its first
        // sequence holds only its own events.
        Simulator::MakeReadyNow();
        Step();
        rec_.Take();
        return m;
    }

    Recorder rec_;
    // An empty resource folder: the built-in defaults, whatever the working folder holds.
    testing_support::TempDir no_resources_{"brumo-ads-none"};
};

// ---- Readiness ----------------------------------------------------------------------------

TEST_F(AdsSdkTest, EachKindBecomesReadyAfterInitAndLoadDelayAndReportsItNextFrame) {
    // One kind per row, with the extra call it needs after the build: return-to-app adverts have
    // to be switched on, and a banner loads for a view that has to be asked for and listened to
    // separately.
    struct Row {
        AdType kind;
        std::function<void(Manager&)> prepare;
        const char* loaded_line;
    };
    const std::vector<Row> rows{
        {AdType::Interstitial, [](Manager&) {}, "Loaded Interstitial"},
        {AdType::Rewarded, [](Manager&) {}, "Loaded Rewarded"},
        {AdType::AppReturn, [](Manager& m) { m.SetAppReturnAdsEnabled(true); }, "Loaded AppReturn"},
        {AdType::Banner, [this](Manager& m) { rec_.Attach(*m.GetAdView(AdSize::Banner)); },
         "View Loaded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(NameOf(row.kind)));
        // TearDown() comes first because the test framework has already called SetUp() once, and
        // it will call TearDown() once more after the last row, so the pairs stay balanced. The
        // absolute times below rely on each row starting at time 0.
        TearDown();
        SetUp();
        auto m = Build();
        row.prepare(*m);
        EXPECT_FALSE(m->isInitialized());
        RunUntil(2.4);
        EXPECT_TRUE(m->isInitialized());
        EXPECT_FALSE(m->IsReadyAd(row.kind));
        RunUntil(2.5);  // init 0.5 s + load 2 s
        EXPECT_TRUE(m->IsReadyAd(row.kind));
        // Interstitial and rewarded adverts are enabled in each row and load at the same moment,
        // so only the row's own line is counted. At 2.5 s the advert is ready but its event is
        // still waiting; the single frame after it brings exactly one line.
        const Lines before = rec_.Take();
        EXPECT_EQ(std::count(before.begin(), before.end(), row.loaded_line), 0);
        Step();
        const Lines after = rec_.Take();
        EXPECT_EQ(std::count(after.begin(), after.end(), row.loaded_line), 1);
    }
}

TEST_F(AdsSdkTest, FailedLoadsReportTheErrorAndRetry) {
    // Set before the build so that the very first load is one of the two that fail.
    Simulator::FailNextLoads(AdType::Interstitial, AdError::NoFill, 2);
    auto m = Build(AdFlags::Interstitial);
    // The load ends at 2.5 s and its failure is heard one frame later, hence 2.6. The retry delay
    // of 5 s is the whole gap between two results, 2.5 to 7.5 to 12.5, with no load delay added on
    // top.
    RunUntil(2.6);
    EXPECT_EQ(rec_.Take(), (Lines{"LoadFailed Interstitial NoFill"}));
    RunUntil(12.4);  // retries at 7.5 (fails) and 12.5
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_EQ(rec_.Take(), (Lines{"LoadFailed Interstitial NoFill"}));
    RunUntil(12.6);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_EQ(rec_.Take(), (Lines{"Loaded Interstitial"}));

    // Offline loads fail with a connection error until the network is back.
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    // Switching the format off throws the loaded advert away and switching it on starts a new
    // load. That load ends 2 s later, and the extra 0.1 s lets its failure be delivered.
    m->SetEnableAd(AdType::Interstitial, false);
    m->SetEnableAd(AdType::Interstitial, true);
    RunUntil(Now() + 2.1);
    EXPECT_EQ(rec_.Take(), (Lines{"LoadFailed Interstitial NoConnection"}));
    engine::Application::state().reachability =
        engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    // The failure came one frame before the current time, so 5 s more reach past the next retry,
    // which now finds the network.
    RunUntil(Now() + 5);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));
}

TEST_F(AdsSdkTest, FormatsSwitchAtRunTime) {
    auto m = BuildReady();
    m->SetEnableAd(AdType::Interstitial, false);
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    // Called for a disabled format on purpose: the request is answered with a failure event and
    // not silently dropped.
    m->ShowAd(AdType::Interstitial);
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"Interstitial FailedToShow: Manager is disabled"}));

    m->SetEnableAd(AdType::Interstitial, true);
    // The advert that was ready before the switch is not kept. A full 2 s load runs again, so 1.9
    // s is too early and 2.1 s is enough.
    RunUntil(Now() + 1.9);
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    RunUntil(Now() + 0.2);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));

    // A format the build does not allow stays off, with a warning.
    Ads::preset().allowed_formats = AdFlags::Interstitial | AdFlags::Rewarded;
    // The format was enabled by the build, so it is turned off first to make the second call a
    // real switch-on. The preset was narrowed after the build, which shows that the allowed
    // formats are looked up when a format is switched on.
    m->SetEnableAd(AdType::Banner, false);
    m->SetEnableAd(AdType::Banner, true);
    EXPECT_FALSE(m->IsEnabledAd(AdType::Banner));
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning,
                               "SimAds: Banner is not an allowed format of the preset; it stays "
                               "disabled"));
}

// ---- Interval -----------------------------------------------------------------------------

TEST_F(AdsSdkTest, InterstitialIntervalCountsFromTheCloseAndCanBeRestarted) {
    Ads::settings().interstitial_interval = 30;
    auto m = Build(AdFlags::Interstitial);
    RunUntil(2.5);
    ASSERT_TRUE(m->IsReadyAd(AdType::Interstitial));  // no interval before the first one
    m->ShowInterstitial();
    RunUntil(5.5);  // closes; the next one is loaded at 7.5
    // The show starts at 2.5 s and closes at 5.5 s, so an interval of 30 s ends at 35.5 s. A count
    // from the start of the show would have ended at 32.5 s, and the check at 35.4 s tells the two
    // apart.
    RunUntil(35.4);
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_NEAR(Ads::InterstitialIntervalLeft(), 0.1, 1e-6);
    // Drops the events of the first show and the load that followed, so that only the refusal is
    // left to compare.
    rec_.Take();
    m->ShowInterstitial();
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"Interstitial FailedToShow: Interval between impressions has "
                                  "not yet passed"}));
    RunUntil(35.5);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));

    // A restart at 35.5 s holds back an advert that is already loaded, until 35.5 + 30 = 65.5 s.
    Ads::RestartInterstitialInterval();
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    RunUntil(65.4);
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    RunUntil(65.5);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));

    // An interval of 0 (the service menu's) holds nothing back; the setting is read live.
    Ads::RestartInterstitialInterval();
    Ads::settings().interstitial_interval = 0;
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_EQ(Ads::InterstitialIntervalLeft(), 0);
}

// ---- Showing ------------------------------------------------------------------------------

TEST_F(AdsSdkTest, ShownAdvertStaysVisibleForItsTimeThenCloses) {
    struct Row {
        const char* name;
        AdType kind;
        bool completes;
        // Seconds after the show at which the test closes the advert itself. A negative value lets
        // the simulated 3 s run out.
        double user_closes_at;  // < 0: watched to the end
        Lines events;
    };
    const std::vector<Row> rows{
        {"interstitial",
         AdType::Interstitial,
         true,
         -1,
         {"Interstitial Shown", "Interstitial Impression", "Interstitial Closed"}},
        {"rewarded to the end",
         AdType::Rewarded,
         true,
         -1,
         {"Rewarded Shown", "Rewarded Impression", "Rewarded Completed", "Rewarded Closed"}},
        {"rewarded without reward",
         AdType::Rewarded,
         false,
         -1,
         {"Rewarded Shown", "Rewarded Impression", "Rewarded Closed"}},
        {"rewarded closed early",
         AdType::Rewarded,
         true,
         1.0,
         {"Rewarded Shown", "Rewarded Impression", "Rewarded Closed"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Ads::simulation().rewarded_completes = row.completes;
        // The default interval of 30 s would keep the interstitial row from being ready again 2 s
        // after its close.
        Ads::settings().interstitial_interval = 0;
        auto m = BuildReady();
        const double shown_at = Now();
        m->ShowAd(row.kind);
        EXPECT_TRUE(Ads::IsFullscreenAdVisible());
        EXPECT_FALSE(m->IsReadyAd(row.kind));  // the advert on screen is used up
        // The wait stops 0.1 s short of the end. Watched adverts then run through the last frame
        // and close by themselves, while for an end of 1.0 the test closes the advert at 0.9 s,
        // before the reward is earned.
        const double end = row.user_closes_at < 0 ? 3.0 : row.user_closes_at;
        RunUntil(shown_at + end - 0.1);
        EXPECT_TRUE(Ads::IsFullscreenAdVisible());
        if (row.user_closes_at < 0)
            RunUntil(shown_at + end);
        else
            Simulator::CloseFullscreen();
        EXPECT_FALSE(Ads::IsFullscreenAdVisible());
        Step();  // the close is delivered on the next frame
        // Taken before the next load has finished, so the sequence ends with the close and holds
        // no load event. The reward event stands between impression and close, and only for a
        // rewarded advert that ran to its end with rewarded_completes on.
        EXPECT_EQ(rec_.Take(), row.events);
        // For the full 3 s show this is exactly close + 2 s. For the one closed early at 0.9 s the
        // load is done at 2.9 s, one frame before the check at 3.0 s.
        RunUntil(shown_at + end + 2);  // the next advert loads from the close
        EXPECT_TRUE(m->IsReadyAd(row.kind));
    }
}

TEST_F(AdsSdkTest, ShowFailuresReportTheReasonAndNothingElse) {
    // Each row brings about one reason for refusal. The "not ready" row shows and closes an
    // interstitial at once, so the advert is used up and its successor is still loading; the
    // "already displayed" row leaves an interstitial on screen for its 3 s.
    struct Row {
        const char* name;
        AdType kind;
        std::function<void(Manager&)> prepare;
        std::string error;
    };
    const std::vector<Row> rows{
        {"forced", AdType::Rewarded,
         [](Manager&) { Simulator::FailNextShow(AdType::Rewarded, "Video player crashed"); },
         "Video player crashed"},
        {"not ready", AdType::Interstitial,
         [](Manager& m) {
             m.ShowInterstitial();
             Simulator::CloseFullscreen();
         },
         "Ad not ready"},
        {"disabled", AdType::Rewarded, [](Manager& m) { m.SetEnableAd(AdType::Rewarded, false); },
         "Manager is disabled"},
        {"already displayed", AdType::Rewarded, [](Manager& m) { m.ShowInterstitial(); },
         "Ad already displayed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Without this the "not ready" row would run into the interval after its first
        // interstitial and could report that reason instead.
        Ads::settings().interstitial_interval = 0;
        auto m = BuildReady();
        row.prepare(*m);
        // Delivers and drops what the preparation itself caused, such as the events of the
        // interstitial shown there. The comparison below then sees the tested call alone.
        Step();
        rec_.Take();
        m->ShowAd(row.kind);
        Step();
        const std::string kind(NameOf(row.kind));
        EXPECT_EQ(rec_.Take(), (Lines{kind + " FailedToShow: " + row.error}));
    }
}

TEST_F(AdsSdkTest, ForcedShowFailureUsesUpTheAdvertAndTheNextOneLoads) {
    auto m = BuildReady();
    Simulator::FailNextShow(AdType::Interstitial, "Renderer error");
    m->ShowInterstitial();
    EXPECT_FALSE(Ads::IsFullscreenAdVisible());
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));
    // The interval is at its default of 30 s here, so being ready again after one 2 s load also
    // shows that a failed show does not start the interval.
    RunUntil(Now() + 2.1);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_EQ(rec_.Take(),
              (Lines{"Interstitial FailedToShow: Renderer error", "Loaded Interstitial"}));
    // One-shot: the next show works.
    m->ShowInterstitial();
    EXPECT_TRUE(Ads::IsFullscreenAdVisible());
}

TEST_F(AdsSdkTest, BeforeInitialisationShowsFailAsNotInitialised) {
    auto m = Build();
    m->ShowRewardedAd();
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"Rewarded FailedToShow: Manager is not initialized"}));
}

TEST_F(AdsSdkTest, RewardedRequestMayUseALoadedInterstitialWhenAllowed) {
    // Far more failures than the test has time for, so no rewarded advert gets loaded and a
    // rewarded request can only be met by the interstitial.
    Simulator::FailNextLoads(AdType::Rewarded, AdError::NoFill, 100);
    auto m = Build();
    RunUntil(2.6);
    EXPECT_FALSE(m->IsReadyAd(AdType::Rewarded));
    // The setting is read when readiness is asked for: the same question has a different answer
    // one line later, with no frame in between.
    Ads::settings().allow_interstitials_when_video_cheaper = true;
    ASSERT_TRUE(m->IsReadyAd(AdType::Rewarded));
    rec_.Take();
    m->ShowRewardedAd();
    RunUntil(Now() + 3.1);
    // The events follow the kind that was requested and not the advert that was used, so the
    // interstitial is reported as rewarded and brings the Completed event that the reward depends
    // on.
    EXPECT_EQ(rec_.Take(), (Lines{"Rewarded Shown", "Rewarded Impression", "Rewarded Completed",
                                  "Rewarded Closed"}));
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));  // its advert stood in for the video
}

TEST_F(AdsSdkTest, ClicksAndReturnToAppAdverts) {
    auto m = BuildReady();
    // The result says whether there was an advert on screen to click.
    EXPECT_FALSE(Simulator::ClickFullscreen());
    m->ShowInterstitial();
    EXPECT_TRUE(Simulator::ClickFullscreen());
    // A click does not close the advert; it stays for the rest of its 3 s.
    RunUntil(Now() + 3.1);
    EXPECT_EQ(rec_.Take(), (Lines{"Interstitial Shown", "Interstitial Impression",
                                  "Interstitial Clicked", "Interstitial Closed"}));

    EXPECT_FALSE(Simulator::ReturnToApp());  // switched off
    m->SetAppReturnAdsEnabled(true);
    // Time for the return-to-app advert to load and for the interstitial's successor, due 2 s
    // after the close, to be reported. Both load events are dropped below so that they cannot fall
    // into the next sequence.
    RunUntil(Now() + 2.1);
    rec_.Take();
    // The interstitial closed about 2 s earlier and the default interval is 30 s, so that interval
    // does not hold back return-to-app adverts.
    EXPECT_TRUE(Simulator::ReturnToApp());
    EXPECT_TRUE(Ads::IsFullscreenAdVisible());
    RunUntil(Now() + 3.1);
    EXPECT_EQ(rec_.Take(), (Lines{"AppReturn Shown", "AppReturn Impression", "AppReturn Closed"}));
}

// ---- Delivery -----------------------------------------------------------------------------

TEST_F(AdsSdkTest, MainThreadDeliveryRunsListenersOnTheNextFrame) {
    auto m = BuildReady();
    // A show made inside a frame (here: from a posted call) is heard at the next frame's start.
    engine::MainThread::Post([m] { m->ShowInterstitial(); });
    Step();
    EXPECT_TRUE(Ads::IsFullscreenAdVisible());
    EXPECT_TRUE(rec_.lines.empty());
    const auto frame = engine::Time::frameCount();
    Step();
    EXPECT_EQ(engine::Time::frameCount(), frame + 1);
    EXPECT_EQ(rec_.Take(), (Lines{"Interstitial Shown", "Interstitial Impression"}));
    EXPECT_TRUE(rec_.all_on_main_thread);
}

// ---- Building -----------------------------------------------------------------------------

TEST_F(AdsSdkTest, RefusedBuildsLeaveNoManager) {
    // Each row spoils one thing before the build and names the exact error and message. Index 2 is
    // the first one outside a preset of two managers.
    struct Row {
        const char* name;
        std::function<void()> prepare;
        int index;
        BuildError error;
        std::string message;
    };
    const std::vector<Row> rows{
        {"forced", [] { Simulator::RefuseBuilds(BuildError::NotSupported, "Device blocked"); }, 0,
         BuildError::NotSupported, "Device blocked"},
        {"desktop platform",
         [] { engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer; }, 0,
         BuildError::NotSupported, "SimAds is not supported on LinuxPlayer"},
        {"index outside the preset", [] {}, 2, BuildError::Other,
         "Manager index 2 is outside the preset (2 managers)"},
        {"empty identifier", [] { Ads::preset().manager_ids = {""}; }, 0, BuildError::Other,
         "The preset's manager identifier at index 0 is empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows change the platform, the preset or the simulator for the whole process, so the
        // fixture is rebuilt before each one.
        TearDown();
        SetUp();
        row.prepare();
        bool answered = false;
        BuildResult r = Ads::BuildManager()
                            .WithManagerIndex(row.index)
                            .WithCompletionListener([&](const InitResult&) { answered = true; })
                            .Initialize();
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.message, row.message);
        EXPECT_EQ(Ads::GetManager(row.index), nullptr);
        // Runs well past the 0.5 s initialisation, so a listener that was kept in spite of the
        // refusal would have been called by now.
        RunUntil(3);
        EXPECT_FALSE(answered);
    }
}

TEST_F(AdsSdkTest, BuilderMasksFormatsKeepsExtrasAndHandsBackTheExistingManager) {
    Ads::preset().allowed_formats = AdFlags::Interstitial | AdFlags::Rewarded;
    std::vector<std::string> answers;
    auto listener = [&](const InitResult& r) {
        answers.push_back(r.manager_id + (r.success ? " ok" : " failed"));
    };
    BuildResult main = Ads::BuildManager()
                           .WithEnabledFormats(AdFlags::Everything)
                           .WithMediationExtras("FB_dp", "LDU")
                           .WithMediationExtras("FB_track", "0")
                           .WithCompletionListener(listener)
                           .Initialize();
    ASSERT_TRUE(main);
    // Everything was asked for, but the manager gets only what the preset allows.
    EXPECT_EQ(main.manager->enabledFormats(), AdFlags::Interstitial | AdFlags::Rewarded);
    EXPECT_EQ(main.manager->mediationExtras(),
              (std::map<std::string, std::string>{{"FB_dp", "LDU"}, {"FB_track", "0"}}));

    // A second listener for the same index, before and after initialisation: both answered for
    // the one manager, formats unchanged.
    BuildResult again = Ads::BuildManager()
                            .WithEnabledFormats(AdFlags::Interstitial)
                            .WithCompletionListener(listener)
                            .Initialize();
    EXPECT_EQ(again.manager, main.manager);
    RunUntil(0.4);
    EXPECT_TRUE(answers.empty());
    RunUntil(0.6);
    EXPECT_EQ(answers, (std::vector<std::string>{"brumo.main ok", "brumo.main ok"}));
    // The manager is already initialised here, yet the listener is not called from inside
    // Initialize(); its answer comes with the next frame, as the counts 2 and then 3 show.
    Ads::BuildManager().WithCompletionListener(listener).Initialize();
    EXPECT_EQ(answers.size(), 2u);
    Step();
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(main.manager->enabledFormats(), AdFlags::Interstitial | AdFlags::Rewarded);

    // Another index gives another manager with its own formats and extras. The extra added before
    // ClearMediationExtras() does not reach it.
    BuildResult promo = Ads::BuildManager()
                            .WithEnabledFormats(AdFlags::Interstitial)
                            .WithMediationExtras("FB_dp", "LDU")
                            .ClearMediationExtras()
                            .WithManagerIndex(1)
                            .Initialize();
    ASSERT_TRUE(promo);
    EXPECT_NE(promo.manager, main.manager);
    EXPECT_EQ(promo.manager->managerId(), "brumo.promo");
    EXPECT_TRUE(promo.manager->mediationExtras().empty());
    EXPECT_EQ(Ads::GetManager(1), promo.manager);
}

TEST_F(AdsSdkTest, OneFullscreenAdvertAtATimeAcrossManagers) {
    Ads::settings().interstitial_interval = 0;
    auto main = BuildReady();
    auto promo = Ads::BuildManager().WithManagerIndex(1).Initialize().manager;
    ASSERT_TRUE(promo);
    // This manager was not made by Build(), so it has to be attached by hand. Both write into one
    // recorder, and the sequence stays readable because one shows a rewarded advert and the other
    // an interstitial.
    rec_.Attach(*promo);
    // The first call came before the second manager existed, so it is repeated to make that one's
    // interstitial ready too.
    Simulator::MakeReadyNow();
    Step();
    rec_.Take();
    main->ShowRewardedAd();
    promo->ShowInterstitial();
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"Rewarded Shown", "Rewarded Impression",
                                  "Interstitial FailedToShow: Ad already displayed"}));
}

// ---- Banner view --------------------------------------------------------------------------

TEST_F(AdsSdkTest, BannerRectangleFollowsScreenSizeDensitySafeAreaAndPosition) {
    // Rectangles are x, y, width, height in pixels with y counted from the bottom. Sizes in dp are
    // multiplied by dpi / 160: a 320 x 50 banner at 320 dpi is 640 x 100 pixels, and at the top of
    // a 1080 pixel screen its y is 1080 - 100 = 980.
    struct Row {
        const char* name;
        AdSize size;
        AdPosition position;
        float dpi;
        engine::Rect safe;
        engine::Rect expected;
    };
    const engine::Rect full{0, 0, 1920, 1080};
    // The safe area ends at y = 50 + 1000 = 1050, so a 100 pixel banner at its top starts at 950.
    // Centred, it starts at 100 + (1720 - 640) / 2 = 640. The adaptive row's cap gives 81 * 2 =
    // 162 pixels and y = 1050 - 162 = 888; the 540 dp come from the full screen height.
    const engine::Rect notch{100, 50, 1720, 1000};
    const std::vector<Row> rows{
        {"bottom centre", AdSize::Banner, AdPosition::BottomCenter, 320, full, {640, 0, 640, 100}},
        {"top left", AdSize::Banner, AdPosition::TopLeft, 320, full, {0, 980, 640, 100}},
        {"top right", AdSize::Banner, AdPosition::TopRight, 320, full, {1280, 980, 640, 100}},
        {"bottom right", AdSize::Banner, AdPosition::BottomRight, 320, full, {1280, 0, 640, 100}},
        {"safe area", AdSize::Banner, AdPosition::BottomLeft, 320, notch, {100, 50, 640, 100}},
        {"safe area top centre",
         AdSize::Banner,
         AdPosition::TopCenter,
         320,
         notch,
         {640, 950, 640, 100}},
        {"density 1", AdSize::Banner, AdPosition::BottomCenter, 160, full, {800, 0, 320, 50}},
        // 860 dp wide: 134 dp by width, capped at 15 % of 540 dp = 81 dp.
        {"adaptive",
         AdSize::AdaptiveBanner,
         AdPosition::TopCenter,
         320,
         notch,
         {100, 888, 1720, 162}},
        {"smart", AdSize::SmartBanner, AdPosition::BottomCenter, 320, full, {0, 0, 1920, 100}},
        {"leaderboard",
         AdSize::Leaderboard,
         AdPosition::BottomCenter,
         160,
         full,
         {596, 0, 728, 90}},
        {"medium rectangle",
         AdSize::MediumRectangle,
         AdPosition::TopRight,
         160,
         full,
         {1620, 830, 300, 250}},
    };
    // One manager serves all rows, and rows of the same size get the same view back. Each row
    // therefore sets density, safe area and position anew and relies on nothing from the row
    // before.
    auto m = Build();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::Screen::SetSize(1920, 1080);
        engine::Screen::SetDpi(row.dpi);
        engine::Screen::SetSafeArea(row.safe);
        auto view = m->GetAdView(row.size);
        ASSERT_TRUE(view);
        view->SetPosition(row.position);
        EXPECT_EQ(view->position(), row.position);
        EXPECT_EQ(view->rectInPixels(), row.expected);
    }
}

TEST_F(AdsSdkTest, BannerViewsAreOnePerSizeAndRefuseBadInput) {
    auto m = Build();
    EXPECT_EQ(m->GetAdView(AdSize::Banner), m->GetAdView(AdSize::Banner));
    EXPECT_NE(m->GetAdView(AdSize::Banner), m->GetAdView(AdSize::Leaderboard));
    // No view exists for this size: the caller gets null along with an error in the log.
    EXPECT_EQ(m->GetAdView(AdSize::None), nullptr);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "SimAds: no banner view of size 0"));

    auto view = m->GetAdView(AdSize::Banner);
    view->SetPosition(AdPosition::TopLeft);
    // A refused position leaves the earlier one in force, so TopLeft is set first to have
    // something that differs from a default.
    view->SetPosition(static_cast<AdPosition>(7));  // the framework's Undefined
    EXPECT_EQ(view->position(), AdPosition::TopLeft);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error,
                               "SimAds: banner position 7 is not a position; the banner stays at "
                               "TopLeft"));
}

TEST_F(AdsSdkTest, BannerImpressionsCarryNetworkAndCreativeAndFollowVisibilityAndRefresh) {
    Ads::settings().banner_refresh_interval = 10;
    auto m = Build(AdFlags::Banner);
    auto view = m->GetAdView(AdSize::Banner);
    rec_.Attach(*view);
    // The content is ready at 2.5 s and the load event is heard at 2.6 s.
    RunUntil(2.6);
    EXPECT_TRUE(view->isReady());
    EXPECT_EQ(rec_.Take(), (Lines{"View Loaded"}));  // hidden: no impression yet
    view->SetActive(true);
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"View Impression"}));
    ASSERT_EQ(rec_.metas.size(), 1u);
    EXPECT_EQ(rec_.metas[0].type, AdType::Banner);
    // A first impression is served by the first network in the simulation's list.
    EXPECT_EQ(rec_.metas[0].network, "SimNetAlpha");
    EXPECT_EQ(rec_.metas[0].creative_identifier, "SimNetAlpha-Banner-1");
    EXPECT_EQ(rec_.metas[0].manager_id, "brumo.main");
    EXPECT_DOUBLE_EQ(rec_.metas[0].revenue, 0.002);
    // Hiding and showing the same content is not a new impression.
    view->SetActive(false);
    view->SetActive(true);
    Step();
    EXPECT_TRUE(rec_.Take().empty());

    // 10 s after the impression the content refreshes (2 s load): the next network, which
    // reports no creative.
    const double shown_at = 2.7;
    RunUntil(shown_at + 10 + 2 - 0.1);
    EXPECT_TRUE(rec_.Take().empty());
    RunUntil(shown_at + 10 + 2 + 0.1);
    EXPECT_EQ(rec_.Take(), (Lines{"View Loaded", "View Impression"}));
    ASSERT_EQ(rec_.metas.size(), 2u);
    EXPECT_EQ(rec_.metas[1].network, "SimNetBeta");
    EXPECT_EQ(rec_.metas[1].creative_identifier, "");

    EXPECT_TRUE(Simulator::ClickBanner(*view));
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"View Clicked"}));
}

TEST_F(AdsSdkTest, BannerFailuresRetryAndDisablingTheFormatEmptiesTheView) {
    // No count is given, so one load fails and the retry 5 s later succeeds.
    Simulator::FailNextLoads(AdType::Banner, AdError::NoFill);
    auto m = Build(AdFlags::Banner);
    auto view = m->GetAdView(AdSize::Banner);
    rec_.Attach(*view);
    // Activated while still empty, so the impression follows the load at once when content
    // arrives, without a further call.
    view->SetActive(true);
    RunUntil(2.6);
    EXPECT_FALSE(view->isReady());
    EXPECT_EQ(rec_.Take(), (Lines{"View Failed NoFill"}));
    RunUntil(7.6);
    EXPECT_TRUE(view->isReady());
    EXPECT_EQ(rec_.Take(), (Lines{"View Loaded", "View Impression"}));

    m->SetEnableAd(AdType::Banner, false);
    EXPECT_FALSE(view->isReady());
    EXPECT_FALSE(m->IsReadyAd(AdType::Banner));
    EXPECT_FALSE(Simulator::ClickBanner(*view));
    // An explicit load on a disabled format reports a failure and changes nothing else.
    view->Load();
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"View Failed ManagerIsDisabled"}));
    // 40 s is longer than both the retry delay of 5 s and the default refresh interval of 30 s, so
    // either one would have shown up if it were still running.
    RunUntil(Now() + 40);  // no refresh, no impression while disabled
    EXPECT_TRUE(rec_.Take().empty());

    m->SetEnableAd(AdType::Banner, true);
    // The view stayed active while the format was off, so the fresh load brings its impression
    // along without another SetActive call.
    RunUntil(Now() + 2.1);
    EXPECT_TRUE(m->IsReadyAd(AdType::Banner));
    EXPECT_EQ(rec_.Take(), (Lines{"View Loaded", "View Impression"}));
}

TEST_F(AdsSdkTest, BannerObjectShowsAViewOfItsOwnOnceItsManagerExists) {
    engine::GameObject& object = engine::GameObject::Create("SceneBanner");
    // Spelled with its namespace because the SDK has a type of the same name and both namespaces
    // are open in this file.
    auto& banner = object.AddComponent<sim::ads::BannerAdObject>();
    banner.adPosition = AdPosition::TopRight;
    // The component looks for its manager while frames run. With none built yet it goes without a
    // view, and the frame after the build gives it one.
    Step();
    EXPECT_FALSE(banner.view()) << "no manager yet";
    sdk::ads::BannerAdObject* found =
        engine::GameObject::FindObjectOfType<sdk::ads::BannerAdObject>();
    EXPECT_EQ(found, &banner) << "found as the SDK's banner component";

    auto m = Build(AdFlags::Banner);
    Step();
    ASSERT_TRUE(banner.view());
    // A pointer of the test's own, so the view can still be examined after the object and its
    // component are destroyed.
    const std::shared_ptr<AdView> own = banner.view();
    rec_.Attach(*own);
    EXPECT_EQ(own->position(), AdPosition::TopRight);
    EXPECT_TRUE(own->isActive());
    // The manager was built at 0.1 s, so this content is ready at 0.1 + 2.5 = 2.6 s and its events
    // need the extra frame below.
    RunUntil(2.6);
    EXPECT_TRUE(own->isReady());
    Step();
    EXPECT_EQ(rec_.Take(), (Lines{"View Loaded", "View Impression"}));
    // The game's view of that size is another one (still loading).
    EXPECT_NE(own, m->GetAdView(AdSize::Banner));

    banner.set_enabled(false);
    EXPECT_FALSE(own->isActive());
    banner.set_enabled(true);
    EXPECT_TRUE(own->isActive());
    // From here on the banner reference points to a destroyed component; only the view pointer may
    // still be used.
    engine::DestroyImmediate(&object);
    EXPECT_FALSE(own->isActive());
    // The view just destroyed was ready, and the game's own view of that size has had no frame to
    // load in. Not ready therefore means that the object's view no longer counts.
    EXPECT_FALSE(m->IsReadyAd(AdType::Banner)) << "the manager dropped the object's view";
}

TEST_F(AdsSdkTest, LastPageAdvertStandsInWhenNoPaidInterstitialIsLoaded) {
    Ads::settings().interstitial_interval = 0;
    auto m = Build(AdFlags::Interstitial);
    // Between initialisation at 0.5 s and the end of the paid load at 2.5 s, which is the gap this
    // kind of advert fills.
    RunUntil(0.6);
    ASSERT_TRUE(m->isInitialized());
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial));

    LastPageAdContent no_link;
    no_link.headline = "Nowhere";
    m->SetLastPageAdContent(no_link);
    EXPECT_FALSE(m->IsReadyAd(AdType::Interstitial)) << "content without a link is not offered";

    LastPageAdContent content;
    content.headline = "Monster Trucks";
    content.destinationURL = "https://store.example/trucks";
    m->SetLastPageAdContent(content);
    EXPECT_TRUE(m->IsReadyAd(AdType::Interstitial));
    EXPECT_FALSE(m->IsReadyAd(AdType::Rewarded)) << "it stands in for interstitials only";
    m->ShowInterstitial();
    // Asserted and not just expected, because the result is dereferenced on the next line.
    ASSERT_TRUE(Simulator::LastPageAdOnScreen());
    EXPECT_EQ(*Simulator::LastPageAdOnScreen(), content);
    EXPECT_TRUE(Simulator::ClickFullscreen());
    // Calling back() on an empty list is undefined, so the test stops here if no address was
    // opened.
    ASSERT_FALSE(engine::Application::openedUrls().empty());
    EXPECT_EQ(engine::Application::openedUrls().back(), "https://store.example/trucks");
    Step();
    EXPECT_EQ(rec_.Take(),
              (Lines{"Interstitial Shown", "Interstitial Impression", "Interstitial Clicked"}));
    ASSERT_EQ(rec_.metas.size(), 1u);
    EXPECT_EQ(rec_.metas[0].network, "LastPageAd");
    EXPECT_EQ(rec_.metas[0].creative_identifier, "");
    EXPECT_EQ(rec_.metas[0].revenue, 0);
    // Shown at 0.6 s, the advert closes at 3.6 s and the close is heard at 3.7 s. The paid load
    // finished at 2.5 s, which puts its event before the close in the sequence.
    RunUntil(Now() + 3);
    EXPECT_FALSE(Simulator::LastPageAdOnScreen());
    EXPECT_EQ(rec_.Take(), (Lines{"Loaded Interstitial", "Interstitial Closed"}));

    // The paid advert loaded on its own schedule meanwhile (2 s after the init) and comes first.
    ASSERT_TRUE(m->IsReadyAd(AdType::Interstitial));
    m->ShowInterstitial();
    // The last-page content is still set but is not used while a paid advert is ready.
    EXPECT_FALSE(Simulator::LastPageAdOnScreen());
    EXPECT_TRUE(Ads::IsFullscreenAdVisible());
}

TEST_F(AdsSdkTest, PresetBannerSizeMakesTheSdkShowABannerOfItsOwn) {
    Ads::preset().banner_size = AdSize::Banner;
    auto m = Build();
    auto view = m->GetAdView(AdSize::Banner);
    // Active straight after the build, without a SetActive call from the test.
    EXPECT_TRUE(view->isActive());
    Ads::preset().banner_size = AdSize::None;  // what the framework does before building
    auto promo = Ads::BuildManager().WithManagerIndex(1).Initialize().manager;
    // The size is taken when a manager is built, so the second one has no active banner although
    // the first one does.
    EXPECT_FALSE(promo->GetAdView(AdSize::Banner)->isActive());
}

TEST_F(AdsSdkTest, FullscreenImpressionsGoRoundTheNetworks) {
    Ads::settings().interstitial_interval = 0;
    auto m = BuildReady();
    for (int i = 0; i < 4; ++i) {
        m->ShowInterstitial();
        // 3 s on screen, 2 s to load the next advert and a frame to spare. With less, the next
        // show would fail as not ready and leave fewer than four impressions.
        RunUntil(Now() + 5.1);
    }
    ASSERT_EQ(rec_.metas.size(), 4u);
    // The networks take turns and the fourth advert is back at the first one. The number at the
    // end counts adverts and not turns per network: the second advert has no creative, yet the
    // third still ends in 3.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"SimNetAlpha", "SimNetAlpha-Interstitial-1"},
        {"SimNetBeta", ""},
        {"SimNetGamma", "SimNetGamma-Interstitial-3"},
        {"SimNetAlpha", "SimNetAlpha-Interstitial-4"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec_.metas[i].type, AdType::Interstitial);
        EXPECT_EQ(rec_.metas[i].network, expected[i].first);
        EXPECT_EQ(rec_.metas[i].creative_identifier, expected[i].second);
    }
}

// ---- Settings -----------------------------------------------------------------------------

TEST_F(AdsSdkTest, SettingsTextAppliesGoodKeysAndReportsBadOnes) {
    // Good and bad entries are mixed on purpose. Each is judged by itself, so the good ones take
    // effect even though the call returns false.
    const bool ok = Ads::ApplySettingsJson(R"({
        "debugMode": true, "userConsent": "Denied", "interstitialInterval": 45,
        "audience": "Grownups", "bannerRefreshInterval": "often", "colour": "blue",
        "preset": {"allowedFormats": ["Interstitial", "Rewarded"], "managerIds": ["a"],
                   "bannerSize": "AdaptiveBanner"},
        "simulation": {"loadDelay": 1.5, "fullscreenSeconds": -2,
                       "networks": [{"name": "Solo", "reportsCreatives": false, "cpm": 3},
                                    {"cpm": 1}]}
    })");
    EXPECT_FALSE(ok);
    const Settings& s = Ads::settings();
    EXPECT_TRUE(s.debug_mode);
    EXPECT_EQ(s.user_consent, ConsentStatus::Denied);
    EXPECT_EQ(s.interstitial_interval, 45);
    EXPECT_EQ(s.audience, Audience::Children);  // bad name: kept
    EXPECT_EQ(s.banner_refresh_interval, 30);   // bad type: kept
    EXPECT_EQ(Ads::preset().allowed_formats, AdFlags::Interstitial | AdFlags::Rewarded);
    EXPECT_EQ(Ads::preset().manager_ids, std::vector<std::string>{"a"});
    EXPECT_EQ(Ads::preset().banner_size, AdSize::AdaptiveBanner);
    EXPECT_DOUBLE_EQ(Ads::simulation().load_delay, 1.5);
    // The negative duration is refused and the 3 s from SetUp() remain.
    EXPECT_DOUBLE_EQ(Ads::simulation().fullscreen_seconds, 3);
    // The given list replaces the earlier networks, and its second entry is dropped for having no
    // name.
    ASSERT_EQ(Ads::simulation().networks.size(), 1u);
    EXPECT_EQ(Ads::simulation().networks[0].name, "Solo");
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning,
                               "SimAds: settings text: unknown key 'colour' ignored"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Error,
                               "SimAds: settings text: 'audience' must be one of Mixed, Children, "
                               "NotChildren (found \"Grownups\")"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Error,
                               "SimAds: settings text.simulation.networks[1]: a network needs a "
                               "name"));

    // Text that cannot be parsed is refused as a whole, unlike the single bad entries above.
    EXPECT_FALSE(Ads::ApplySettingsJson("[1, 2"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Error,
                               "SimAds: settings text is not a JSON object; settings unchanged"));
}

TEST_F(AdsSdkTest, SettingsLoadFromTheResourceAfterEachReset) {
    const testing_support::TempDir root("brumo-ads-settings");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the settings are read from it.
    std::ofstream(root.path() / "AdsSettings.json")
        << R"({"interstitialInterval": 12, "deliverEventsOnMainThread": true,
               "simulation": {"loadDelay": 0.25}})";
    // The reset comes before SetRoot because it also puts the resource root back to its default
    // and would undo the call.
    engine::StaticReset::ResetAll();
    engine::Resources::SetRoot(root.path());
    EXPECT_EQ(Ads::settings().interstitial_interval, 12);
    EXPECT_TRUE(Ads::settings().deliver_events_on_main_thread);
    EXPECT_DOUBLE_EQ(Ads::simulation().load_delay, 0.25);
    // A change made at run time, to show that the next reset discards it along with the loaded
    // values.
    Ads::settings().interstitial_interval = 99;

    engine::StaticReset::ResetAll();
    EXPECT_EQ(Ads::settings().interstitial_interval, 30);  // default root: no resource
}

TEST_F(AdsSdkTest, ShippedSettingsResourceReadsCleanly) {
    const char* content = std::getenv("BRUMO_TEST_CONTENT");
    if (content == nullptr) GTEST_SKIP() << "BRUMO_TEST_CONTENT not set (run through ctest)";
    // Removes the values that SetUp() wrote, so that the checks below see the resource's values or
    // the defaults and not the fixture's.
    engine::StaticReset::ResetAll();
    engine::Resources::SetRoot(content);
    const auto text = engine::Resources::LoadText("AdsSettings");
    ASSERT_TRUE(text);
    EXPECT_TRUE(Ads::ApplySettingsJson(*text));
    // Stricter than the result alone: an unknown key, for one, leaves a warning in the log.
    EXPECT_TRUE(log_->Entries().empty());
    EXPECT_EQ(Ads::settings().interstitial_interval, 30);
    EXPECT_EQ(Ads::preset().managersCount(), 2);
    EXPECT_DOUBLE_EQ(Ads::simulation().load_delay, 2);
    EXPECT_DOUBLE_EQ(Ads::simulation().fullscreen_seconds, 3);
}

TEST_F(AdsSdkTest, ResetDropsManagersAndPendingEvents) {
    auto m = BuildReady();
    m->ShowInterstitial();
    // The show's events are still queued at this point, since no frame has run since the call. The
    // test's own pointer keeps the manager object alive, although GetManager no longer knows it.
    engine::StaticReset::ResetAll();
    EXPECT_EQ(Ads::GetManager(0), nullptr);
    EXPECT_FALSE(Ads::IsFullscreenAdVisible());
    // The reset restored the default settings. Delivery by frame is switched on again so that an
    // event left in the queue would be heard during the run below, which also outlasts the 3 s
    // after which the advert would have closed.
    Ads::settings().deliver_events_on_main_thread = true;
    RunUntil(5);
    EXPECT_TRUE(rec_.lines.empty());
}

TEST_F(AdsSdkTest, IntegrationCheckNamesProblems) {
    // An empty list means that no problem was found; the fixture's default preset and networks
    // pass.
    EXPECT_TRUE(Ads::ValidateIntegration().empty());
    Ads::preset().manager_ids = {"x", "x"};
    Ads::simulation().networks.clear();
    // Both problems come back from one call, so the check does not stop at the first one.
    EXPECT_EQ(Ads::ValidateIntegration(),
              (std::vector<std::string>{"Manager identifier x is used twice",
                                        "No ad network is configured"}));
}

}  // namespace
