// The SDK facades: what answers without an implementation, how long an installation lasts, and
// that a throwing callback of a simulated SDK is logged while the frame goes on.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "sdk/ads.h"
#include "sdk/movie.h"
#include "sdk/tween.h"
#include "sim/ads_sdk.h"
#include "sim/movie.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Base for the tests below. It keeps resource lookups away from real files and counts log entries
// in `log_`, which comes from LogFixture.
class SdkInstallTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Nothing in these tests creates this directory, so a movie name such as "missing.mp4"
        // finds no file and its playback ends as Failed.
        engine::Resources::SetRoot(fs::temp_directory_path() / "brumo-ads-none");
    }
    // Steps 0.1 s of game time. The delays and durations below are chosen against this length: an
    // ads init delay of 0.1 fits in one step, a tween of 1 s does not finish in three.
    static void Frame() { engine::World::Get().Step(0.1); }
    [[nodiscard]] std::size_t Count(LogType type, std::string_view text) const {
        return log_->Count(type, text);
    }
};

// ---- Nothing installed --------------------------------------------------------------------

TEST_F(SdkInstallTest, WithoutAnImplementationEachSdkSaysSoOnceAndAnswersNeutrally) {
    // Installing null takes the implementation away, so the calls below are answered by the
    // facades themselves.
    sdk::ads::Ads::Install(nullptr);
    sdk::tween::Tweens::Install(nullptr);
    sdk::movie::Movie::Install(nullptr);

    // Ads: default settings to read and write, no managers, builds refused.
    EXPECT_EQ(sdk::ads::Ads::settings().interstitial_interval, 30);
    // Writes through the reference that settings() returns. Reading 5 back from a second call
    // shows that the settings live on between calls even with no implementation behind them.
    sdk::ads::Ads::settings().interstitial_interval = 5;
    EXPECT_EQ(sdk::ads::Ads::settings().interstitial_interval, 5);
    const sdk::ads::BuildResult built = sdk::ads::Ads::BuildManager().Initialize();
    EXPECT_FALSE(built);
    EXPECT_EQ(built.error, sdk::ads::BuildError::NotSupported);
    EXPECT_EQ(sdk::ads::Ads::GetManager(0), nullptr);
    EXPECT_FALSE(sdk::ads::Ads::IsFullscreenAdVisible());
    // Several facade calls came before this line, yet the message is counted once, so a program
    // that polls the SDK does not flood its log.
    EXPECT_EQ(Count(LogType::Error, "No ads SDK is installed"), 1u);

    // Tween: a tween that never calls back, so chained calls stay safe.
    int calls = 0;
    // Three frames of 0.1 s are longer than this 0.1 s tween. If it ran at all, both the update
    // and the completion callback would have raised `calls`, and the value would have left its
    // start of 2.
    const sdk::tween::TweenPtr tween =
        sdk::tween::Tweens::To(2, 4, 0.1f, [&calls](float) { ++calls; });
    // Has to stop the test on null, because the next line calls through the pointer.
    ASSERT_NE(tween, nullptr);
    tween->SetId("t").OnComplete([&calls] { ++calls; }).Play();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_FLOAT_EQ(tween->value(), 2);
    EXPECT_FALSE(sdk::tween::Tweens::IsInitialised());
    EXPECT_EQ(Count(LogType::Error, "No tween library is installed"), 1u);

    // Movie: the playback fails before the call returns.
    std::vector<sdk::movie::MovieResult> results;
    // No frame is stepped before `results` is read, so this also checks that the completion
    // callback runs inside the call, with its result already set.
    EXPECT_FALSE(sdk::movie::Movie::PlayFullScreen(
        "intro.mp4", engine::Color::white(), sdk::movie::MovieControlMode::Hidden,
        sdk::movie::MovieScalingMode::AspectFill,
        [&results](const sdk::movie::MoviePlayback& p) { results.push_back(*p.result); }));
    EXPECT_EQ(results, std::vector{sdk::movie::MovieResult::Failed});
    EXPECT_FALSE(sdk::movie::Movie::IsPlaying());
    EXPECT_EQ(sdk::movie::Movie::current(), nullptr);
    EXPECT_EQ(Count(LogType::Error, "No movie player is installed"), 1u);
}

// ---- How long an installation lasts -------------------------------------------------------

// A player that only counts, to see which implementation the facade reaches.
class CountingPlayer final : public sdk::movie::Player {
public:
    // Accepts the request and never calls the completion, so a test can tell from `plays` alone
    // that the facade came here.
    bool PlayFullScreen(const std::string&, engine::Color, sdk::movie::MovieControlMode,
                        sdk::movie::MovieScalingMode, sdk::movie::Completed) override {
        ++plays;
        return true;
    }
    void Stop() override {}
    bool IsPlaying() override { return false; }
    const sdk::movie::MoviePlayback* current() override { return nullptr; }
    int plays = 0;
};

TEST_F(SdkInstallTest, AnInstallationLastsUntilTheNextStaticResetThenTheDefaultAnswers) {
    // The test keeps its own shared pointer, so the counter can still be read after the reset has
    // ended the installation.
    auto counting = std::make_shared<CountingPlayer>();
    sdk::movie::Movie::Install(counting);
    EXPECT_TRUE(sdk::movie::Movie::PlayFullScreen("a.mp4", engine::Color::black(),
                                                  sdk::movie::MovieControlMode::Full,
                                                  sdk::movie::MovieScalingMode::Fill));
    EXPECT_EQ(counting->plays, 1);
    // An empty history shows that the request went to the counting player and did not also reach
    // the simulation.
    EXPECT_TRUE(sim::Movie::history().empty());

    engine::StaticReset::ResetAll();
    // The simulation is the process's default (the fixture installed it): it answers again.
    EXPECT_FALSE(sdk::movie::Movie::PlayFullScreen("missing.mp4", engine::Color::black(),
                                                   sdk::movie::MovieControlMode::Full,
                                                   sdk::movie::MovieScalingMode::Fill));
    // Still 1 from the first playback. Together with the single history entry below, it shows that
    // the second request went to the simulation alone.
    EXPECT_EQ(counting->plays, 1);
    ASSERT_EQ(sim::Movie::history().size(), 1u);
    EXPECT_EQ(sim::Movie::history().front().result, sdk::movie::MovieResult::Failed);
}

// ---- Throwing callbacks of the simulated SDKs ---------------------------------------------

// Throws the kind of value a row asks for.
[[noreturn]] void Throw(bool standard) {
    // The two kinds need different log texts. A std::exception supplies its message, "listener
    // broke", while a thrown int has no message and is logged by its type as "int thrown".
    if (standard) throw std::runtime_error("listener broke");
    throw 42;
}

// Runs five callback sites with two kinds of thrown value, ten rounds in all. Each round pairs a
// throwing callback with a healthy one and then checks the log and the clock.
TEST_F(SdkInstallTest, AThrowingCallbackIsLoggedWithItsPlaceAndTheFrameGoesOn) {
    struct Site {
        const char* name;
        // Arranges a callback that throws `standard` or not, and one that must still run (it
        // sets `ran`); returns nothing, the frames below do the rest.
        std::function<void(bool standard, bool& ran)> arrange;
        // Text that the exception entry must contain to tell a reader which callback broke.
        const char* where;
    };
    // Called by the ads rows before they build a manager, because the settings must be in place
    // when Initialize runs. The reset at the start of a round comes before it, so each ads row
    // sets them again.
    const auto build_main_thread_manager = [] {
        sdk::ads::Ads::settings().deliver_events_on_main_thread = true;
        sdk::ads::Ads::preset().banner_size = sdk::ads::AdSize::None;
        sim::ads::Ads::simulation().init_delay = 0.1;
    };
    const std::vector<Site> sites = {
        {"ads event listener",
         [&](bool standard, bool& ran) {
             build_main_thread_manager();
             // One format, so one load event.
             auto m = sdk::ads::Ads::BuildManager()
                          .WithEnabledFormats(sdk::ads::AdFlags::Interstitial)
                          .Initialize()
                          .manager;
             // A fatal assertion inside a lambda leaves the lambda, not the test. The round then
             // goes on and fails again at the check of `ran`.
             ASSERT_TRUE(m);
             // The throwing listener is added ahead of the healthy one, so `ran` becomes true only
             // if the event goes on to its remaining listeners after the throw.
             m->OnLoadedAd += [standard](sdk::ads::AdType) { Throw(standard); };
             m->OnLoadedAd += [&ran](sdk::ads::AdType) { ran = true; };
             sim::ads::Simulator::MakeReadyNow();
         },
         "(in a SimAds event listener)"},
        {"ads completion listener",
         [&](bool standard, bool& ran) {
             build_main_thread_manager();
             (void)sdk::ads::Ads::BuildManager()
                 .WithEnabledFormats(sdk::ads::AdFlags::Interstitial)
                 .WithCompletionListener(
                     [standard](const sdk::ads::InitResult&) { Throw(standard); })
                 .WithCompletionListener([&ran](const sdk::ads::InitResult&) { ran = true; })
                 .Initialize();
             sim::ads::Simulator::MakeReadyNow();
         },
         "(in a SimAds event listener)"},
        {"tween update",
         [](bool standard, bool& ran) {
             // With a duration of 1 s this tween would be updated in both 0.1 s frames and throw
             // twice. The count of one below relies on its first throw ending it. It has no id,
             // hence the empty quotes in the expected text.
             const auto broken =
                 sdk::tween::Tweens::To(0, 1, 1, [standard](float) { Throw(standard); });
             sdk::tween::Tweens::To(0, 1, 1, [&ran](float) { ran = true; });
             (void)broken;
         },
         "(in the callback of tween '')"},
        {"tween completion",
         [](bool standard, bool& ran) {
             // Zero duration and no update callback leave the completion as the one thing that can
             // throw. The id set here is what the log entry shows between the quotes.
             sdk::tween::Tweens::To(0, 1, 0, nullptr)->SetId("done").OnComplete([standard] {
                 Throw(standard);
             });
             sdk::tween::Tweens::To(0, 1, 0, nullptr)->OnComplete([&ran] { ran = true; });
         },
         "(in the callback of tween 'done')"},
        {"movie completion",
         [](bool standard, bool& ran) {
             // The file is missing, so the callback runs at once; a second playback follows.
             sdk::movie::Movie::PlayFullScreen(
                 "missing.mp4", engine::Color::black(), sdk::movie::MovieControlMode::Full,
                 sdk::movie::MovieScalingMode::Fill,
                 [standard](const sdk::movie::MoviePlayback&) { Throw(standard); });
             // Reached only if the first call returned normally, so the exception must have been
             // caught inside the playback and not passed to its caller.
             sdk::movie::Movie::PlayFullScreen(
                 "missing.mp4", engine::Color::black(), sdk::movie::MovieControlMode::Full,
                 sdk::movie::MovieScalingMode::Fill,
                 [&ran](const sdk::movie::MoviePlayback&) { ran = true; });
         },
         "(in a movie completion callback)"},
    };
    for (const Site& site : sites) {
        for (const bool standard : {true, false}) {
            SCOPED_TRACE(std::string(site.name) + (standard ? ", std::exception" : ", int"));
            // Order matters: the reset ends what the last round set up, the root is then pointed
            // at the absent directory again, and the log is cleared last so that the counts below
            // start from zero.
            engine::StaticReset::ResetAll();
            engine::Resources::SetRoot(fs::temp_directory_path() / "brumo-ads-none");
            log_->Clear();
            // The callbacks hold a reference to this variable, so it has to outlive the frames
            // stepped below.
            bool ran = false;
            site.arrange(standard, ran);
            Frame();
            Frame();
            EXPECT_TRUE(ran) << "the other callback still runs";
            EXPECT_EQ(Count(LogType::Exception, site.where), 1u);
            EXPECT_EQ(Count(LogType::Exception, standard ? "listener broke" : "int thrown"), 1u);
            // The frame loop goes on.
            const double before = engine::Time::unscaledTimeAsDouble();
            Frame();
            EXPECT_GT(engine::Time::unscaledTimeAsDouble(), before);
        }
    }
}

TEST_F(SdkInstallTest, ATweenWhoseCallbackThrowsIsKilled) {
    // One frame covers 0.1 of the 1 s duration, so the tween cannot have ended by itself. If it is
    // inactive afterwards, the exception stopped it.
    const auto tween = sdk::tween::Tweens::To(0, 1, 1, [](float) { throw 1; });
    Frame();
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(sdk::tween::Tweens::TotalActiveTweens(), 0);
}

}  // namespace
