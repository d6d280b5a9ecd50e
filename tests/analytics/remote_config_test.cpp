/*
 * Drives RemoteConfig against a simulated SDK whose delays, stored values and fetched values each
 * test can set. Time passes only as the tests run frames: stored values are activated first, then
 * the fetch ends and the service reports done, and waiting handlers run one frame later. The
 * getters are checked at each of these stages, along with their defaults and conversion errors.
 * Simulator settings have to be in place before the service is first requested.
 */
#include "analytics/remote_config.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/input/device.h"
#include "sim/services.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::Services::RemoteConfig;
using sim::services::Simulator;
using testing_support::Frame;

class RemoteConfigTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        auto& rc = Simulator::simulation().remote_config;
        // The gap between the two delays leaves a stretch in which the stored values are active
        // but the fetch is still running.
        rc.activate_delay = 0.1;
        rc.fetch_delay = 0.5;
        // Values arrive as strings, so numbers, flags and dictionaries are converted when they are
        // read.
        rc.remote = {{"text", "hello"},
                     {"number", "42"},
                     {"big", "5000000000"},
                     {"flag", "true"},
                     {"levels", R"({"a": 5, "b": 2.5, "c": "x"})"},
                     {"array", "[1, 2]"},
                     {"garbage", "not json {"}};
    }

    // Frames until the service is done; fails instead of hanging.
    int FramesUntilDone() {
        (void)RemoteConfig::GetService();
        // Returns the number of the frame in which the service became done, or -1 after 600
        // frames. Callers assert a result above 0 so that they stop on a timeout.
        for (int i = 1; i <= 600; ++i) {
            Frame();
            if (RemoteConfig::IsUpdated()) return i;
        }
        ADD_FAILURE() << "remote config never finished";
        return -1;
    }
};

TEST_F(RemoteConfigTest, OffPhonesEveryGetterAnswersItsDefaultAndUpdateCallsAtOnce) {
    // Set before the first GetService(), so that the service is chosen for this platform.
    engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
    // The two services' names differ by one space: "RemoteConfig" here, "Remote Config" on phones.
    // That tells which one is in use.
    EXPECT_EQ(RemoteConfig::GetService().identifier(), "RemoteConfig update");
    EXPECT_TRUE(RemoteConfig::IsUpdated());
    EXPECT_EQ(RemoteConfig::GetString("text", "def", false), "def");
    EXPECT_EQ(RemoteConfig::GetInt("number", 7, false), 7);
    EXPECT_TRUE(RemoteConfig::GetBool("flag", true, false));
    EXPECT_FALSE(RemoteConfig::GetDictionary("levels", std::nullopt, false));
    // The last argument turns a failed read into an exception instead of the default.
    EXPECT_THROW((void)RemoteConfig::GetString("text", "def", true), std::out_of_range);
    int calls = 0;
    RemoteConfig::Update([&] { ++calls; });
    // No frame has run, so the call came from inside Update itself.
    EXPECT_EQ(calls, 1);
}

TEST_F(RemoteConfigTest, UpdateBeforeTheFetchCallsOnceOneFrameAfterItEnds) {
    int calls = 0;
    RemoteConfig::Update([&] { ++calls; });
    EXPECT_EQ(RemoteConfig::GetService().identifier(), "Remote Config update");
    EXPECT_EQ(RemoteConfig::GetService().progress(), 0.0f);
    ASSERT_GT(FramesUntilDone(), 0);
    EXPECT_EQ(calls, 0) << "the values are ready, the handlers run next frame";
    EXPECT_EQ(RemoteConfig::GetService().progress(), 1.0f);
    Frame();
    EXPECT_EQ(calls, 1);
    // More frames must not run the handler again.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(calls, 1);
    // After the fetch: at once.
    RemoteConfig::Update([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    // Two Update calls and several GetService calls still led to one activation and one fetch, in
    // that order.
    EXPECT_EQ(Simulator::remoteConfigSteps(), (std::vector<std::string>{"activate", "fetch"}));
}

TEST_F(RemoteConfigTest, ValuesAreReadAsThePartsSay) {
    ASSERT_GT(FramesUntilDone(), 0);
    EXPECT_EQ(RemoteConfig::GetString("text", "", false), "hello");
    EXPECT_EQ(RemoteConfig::GetInt("number", 0, false), 42);
    // 5000000000 is above 2147483647, the largest 32-bit int. It must give the default or throw,
    // not a truncated number.
    EXPECT_EQ(RemoteConfig::GetInt("big", -1, false), -1) << "outside 32 bits";
    EXPECT_THROW((void)RemoteConfig::GetInt("big", -1, true), std::overflow_error);
    EXPECT_EQ(RemoteConfig::GetInt("text", -1, false), -1);
    EXPECT_TRUE(RemoteConfig::GetBool("flag", false, false));

    const auto levels = RemoteConfig::GetDictionary("levels", std::nullopt, false);
    ASSERT_TRUE(levels);
    EXPECT_TRUE(levels->at("a").is_number_integer());
    EXPECT_TRUE(levels->at("b").is_number_float());
    EXPECT_EQ(levels->at("c"), "x");

    // Not empty, so that getting the default can be told apart from getting none.
    const RemoteConfig::Dictionary fallback{{"d", 1}};
    EXPECT_EQ(RemoteConfig::GetDictionary("array", fallback, false), fallback)
        << "a JSON array is a conversion error: the default";
    EXPECT_THROW((void)RemoteConfig::GetDictionary("array", fallback, true), std::invalid_argument);
    EXPECT_EQ(RemoteConfig::GetDictionary("garbage", fallback, false), std::nullopt)
        << "not JSON at all: none, not the default";
    EXPECT_EQ(RemoteConfig::GetDictionary("unknown", fallback, false), std::nullopt)
        << "an unknown key reads empty, which is not JSON";
}

TEST_F(RemoteConfigTest, TheSdkDefaultsAnswerBeforeTheFirstFetchAndStoredValuesAfterActivate) {
    Simulator::simulation().remote_config.stored = {{"text", "stored"}};
    sdk::remote_config::RemoteConfig::SetDefaults({{"text", "default"}, {"only", "d"}});
    EXPECT_EQ(RemoteConfig::GetString("text", "", false), "default");
    Frame();  // activation of the earlier run's values ends
    Frame();
    // With the two frames above, these must outlast the activation delay of 0.1 but end before the
    // fetch is done. Changing either delay can break the checks below.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_FALSE(RemoteConfig::IsUpdated());
    EXPECT_EQ(RemoteConfig::GetString("text", "", false), "stored");
    ASSERT_GT(FramesUntilDone(), 0);
    EXPECT_EQ(RemoteConfig::GetString("text", "", false), "hello");
    // The fetched values have no "only" key, so the SDK default still shows through after the
    // fetch.
    EXPECT_EQ(RemoteConfig::GetString("only", "", false), "d");
}

TEST_F(RemoteConfigTest, AFailedFetchStillEndsDoneWithTheEarlierValues) {
    auto& rc = Simulator::simulation().remote_config;
    rc.fetch_fails = true;
    rc.stored = {{"text", "stored"}};
    int calls = 0;
    RemoteConfig::Update([&] { ++calls; });
    ASSERT_GT(FramesUntilDone(), 0);
    // Handlers run one frame after the service is done, on failure as on success.
    Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(RemoteConfig::GetString("text", "", false), "stored");
}

TEST_F(RemoteConfigTest, TheServiceAsALoadableWaitsForTheValues) {
    auto routine = RemoteConfig::GetService().GetEnumerator();
    ASSERT_TRUE(routine);
    // True means the routine is still waiting, as the fetch has not ended yet.
    EXPECT_TRUE(routine->MoveNext());
    ASSERT_GT(FramesUntilDone(), 0);
    EXPECT_EQ(RemoteConfig::GetService().GetProgressBytesString(), "");
}

}  // namespace
