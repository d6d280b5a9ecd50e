/*
 * Checks what the analytics loggers, the revenue levels and the install attribution pass on to
 * their SDKs, using a simulator that records events and calls. Fixtures build on each other: the
 * base one opens in-memory preferences and writes the attribution settings, and the two derived
 * ones subscribe to AnalyticsManager::OnLogEvent to catch what the code under test logs. Simulated
 * settings and delays are put in place before the service that reads them starts, and frames are
 * then run so that delayed answers arrive. Tests with several rows run TearDown and SetUp between
 * them to start each row anew.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/analytics_log.h"
#include "analytics/remote_config.h"
#include "analytics/revenue_level_analytics.h"
#include "analytics/tenjin_provider.h"
#include "core/analytics_manager.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "sim/services.h"
#include "testing/frames.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AnalyticsFields;
using Brumo::AnalyticsManager;
using Brumo::AnalyticsLog::AnalyticsEngineLog;
using Brumo::AnalyticsLog::AnalyticsFirebase;
using sim::services::Simulator;
using testing_support::Frame;
using testing_support::Frames;

class LoggersTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        resources_.Write(
            "TenjinSettings.json",
            R"({"androidKey": "key-a", "iOSKey": "key-i", "ignoreConsentFlow": true})");
        engine::Resources::SetRoot(resources_.path());
    }

    // Returns a pointer into the event's own parameter list, so the event must outlive it. Null
    // means that the event has no such parameter, which the screen view test uses to show that a
    // field was renamed and not copied.
    static const sdk::analytics::ParameterValue* Param(const sim::services::AnalyticsEvent& e,
                                                       const std::string& name) {
        for (const auto& p : e.parameters)
            if (p.name == name) return &p.value;
        return nullptr;
    }

    testing_support::TempDir resources_{"brumo-analytics"};
};

TEST_F(LoggersTest, TheSdkLoggerCutsNamesAndTextsAndTypesParameters) {
    AnalyticsFirebase::Init();
    EXPECT_TRUE(log_->Contains(engine::LogType::Info, "Initialize Brumo Firebase Services"));
    // The text is trimmed before it is cut: two spaces, 150 letters and a space become exactly 100
    // letters. Cutting first would leave only 98 of them. The name loses its last five characters,
    // from 45 to 40.
    AnalyticsFirebase::Log(std::string(45, 'e'), {{"text", "  " + std::string(150, 'x') + " "},
                                                  {"count", 3},
                                                  {"long", std::int64_t{7}},
                                                  {"ratio", 0.5f},
                                                  {"exact", 2.25}});
    // Sent through the manager and not straight to the logger, so its arrival shows that Init
    // subscribed the logger. Its name has exactly 40 characters and must come through whole.
    AnalyticsManager::Log(std::string(40, 'f'), "hi");
    const auto events = Simulator::analyticsEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, std::string(40, 'e'));
    EXPECT_EQ(std::get<std::string>(*Param(events[0], "text")), std::string(100, 'x'));
    // std::get throws when the variant holds another type, so these lines check the type along
    // with the value: both integer widths arrive as 64-bit integers, and float and double both as
    // double. 0.5 is exact in binary, so widening it changes nothing.
    EXPECT_EQ(std::get<std::int64_t>(*Param(events[0], "count")), 3);
    EXPECT_EQ(std::get<std::int64_t>(*Param(events[0], "long")), 7);
    EXPECT_DOUBLE_EQ(std::get<double>(*Param(events[0], "ratio")), 0.5);
    EXPECT_DOUBLE_EQ(std::get<double>(*Param(events[0], "exact")), 2.25);
    EXPECT_EQ(events[1].name, std::string(40, 'f'));
    EXPECT_EQ(std::get<std::string>(*Param(events[1], "message")), "hi");
}

// The value is 2^40, or 1099511627776, far above the 32-bit maximum of 2147483647. The whole event
// is dropped, not just the parameter. A failure inside the SDK is likewise logged and not thrown
// at the caller.
TEST_F(LoggersTest, ALongOutside32BitsFailsTheEventIntoTheExceptionLog) {
    AnalyticsFirebase::Log("Big", {{"long", std::int64_t{1} << 40}});
    EXPECT_TRUE(Simulator::analyticsEvents().empty());
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "too large"));
    Simulator::FailNextAnalyticsEvent("sdk down");
    AnalyticsFirebase::Log("Plain", AnalyticsFields{});
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "sdk down"));
}

TEST_F(LoggersTest, ScreenViewsAreStandardEventsSampledByTheRemoteSetting) {
    // Set before Init, which makes the draw. A factor of 1 selects every start, so the result does
    // not depend on chance.
    Simulator::simulation().remote_settings.values[AnalyticsFirebase::cutting_screen_view_key] = 1;
    AnalyticsFirebase::Init();
    EXPECT_TRUE(AnalyticsFirebase::collectScreenView);
    // The event is renamed to the SDK's standard screen view, "message" becomes the screen name,
    // and other fields such as "mode" are passed along under their own names.
    AnalyticsFirebase::Log("LogScreen", {{"message", "MainMenu"}, {"mode", 2}});
    auto events = Simulator::analyticsEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, sdk::analytics::kEventScreenView);
    EXPECT_EQ(std::get<std::string>(*Param(events[0], sdk::analytics::kParameterScreenClass)),
              "game.scene");
    EXPECT_EQ(std::get<std::string>(*Param(events[0], sdk::analytics::kParameterScreenName)),
              "MainMenu");
    EXPECT_EQ(std::get<std::int64_t>(*Param(events[0], "mode")), 2);
    EXPECT_EQ(Param(events[0], "message"), nullptr);

    // Forced off by hand, as if the draw had gone the other way. With a factor of 1 the next draw
    // must turn it on again, so the change back to true after the update proves that a new draw
    // took place.
    AnalyticsFirebase::collectScreenView = false;
    AnalyticsFirebase::Log("LogScreen", {{"message", "Level_1"}});
    EXPECT_EQ(Simulator::analyticsEvents().size(), 1u) << "not sampled: no screen views";

    // A remote-settings update draws again.
    Simulator::UpdateRemoteSettings({{AnalyticsFirebase::cutting_screen_view_key, 1}});
    EXPECT_TRUE(AnalyticsFirebase::collectScreenView);
}

// At one in ten, 2000 draws give 200 on average with a standard deviation of about 13. The bounds
// of 120 and 300 lie roughly six and seven deviations away, so a correct draw practically never
// fails here.
TEST_F(LoggersTest, AFactorOfTenSendsScreenViewsInAboutOneStartInTen) {
    int collected = 0;
    for (int i = 0; i < 2000; ++i) {
        AnalyticsFirebase::RefreshCollectScreenViewEvent();
        collected += AnalyticsFirebase::collectScreenView ? 1 : 0;
    }
    EXPECT_GT(collected, 120);
    EXPECT_LT(collected, 300);
}

TEST_F(LoggersTest, TheEngineLoggerSendsScreensAndKeepsOnlyItsOwnTypes) {
    engine::Application::state().platform = engine::RuntimePlatform::IPhonePlayer;
    AnalyticsEngineLog::Init();
    // Init itself switches user tracking to limited and device statistics off, before any event is
    // sent.
    EXPECT_TRUE(Simulator::engineLimitUserTracking());
    EXPECT_FALSE(Simulator::engineDeviceStats());
    AnalyticsEngineLog::Log("LogScreen", {{"message", "MainMenu"}});
    // Strings, ints and floats keep their types; the double has none of its own here and arrives
    // as the text "2.5".
    AnalyticsEngineLog::Log("Bought", {{"sku", "coins"}, {"n", 2}, {"f", 1.5f}, {"d", 2.5}});
    AnalyticsEngineLog::Log("Start", {});
    const auto events = Simulator::engineEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<std::string>(events[0].data.at("screen")), "MainMenu");
    EXPECT_EQ(std::get<std::string>(events[1].data.at("sku")), "coins");
    EXPECT_EQ(std::get<int>(events[1].data.at("n")), 2);
    EXPECT_FLOAT_EQ(std::get<float>(events[1].data.at("f")), 1.5f);
    EXPECT_EQ(std::get<std::string>(events[1].data.at("d")), "2.5");
    EXPECT_TRUE(events[2].data.empty());
}

// ---- Revenue levels ------------------------------------------------------------------------

class RevenueLevelsTest : public LoggersTest {
protected:
    void SetUp() override {
        LoggersTest::SetUp();
        auto& rc = Simulator::simulation().remote_config;
        // With both delays at zero the configuration can arrive within the few frames that
        // ReadConfig allows.
        rc.activate_delay = 0;
        rc.fetch_delay = 0;
        // The value of "bad" is text, so it must be left out, and three levels remain.
        rc.remote["BrumoAdsDepthLevel"] = R"({"a": 5, "b": 10, "c": 20, "bad": "x"})";
        AnalyticsManager::OnLogEvent += logger_;
    }
    void Record(const std::string& name, const AnalyticsFields&) { sent_.push_back(name); }
    // Runs at most ten frames until the configuration reports that it is updated, then one more.
    // Impressions collected before this call meet no levels.
    void ReadConfig() {
        Brumo::ADS::RevenueLevelAnalytics::Init();
        for (int i = 0; i < 10 && !Brumo::Services::RemoteConfig::IsUpdated(); ++i) Frame();
        Frame();
    }
    // Impression `depth`: what the levels logged for it.
    std::vector<std::string> Impression(std::int64_t depth) {
        // Emptied first, so the result holds only the names logged for this one impression.
        sent_.clear();
        sdk::ads::AdMetaData meta;
        meta.impression_depth = depth;
        meta.lifetime_revenue = 0.01 * static_cast<double>(depth);
        Brumo::ADS::RevenueLevelAnalytics::Collect(meta);
        return sent_;
    }
    using Names = std::vector<std::string>;
    // Bound to this fixture object, so whatever is logged during Collect is in sent_ by the time
    // Impression returns it.
    engine::Delegate<AnalyticsManager::LogEventSignature> logger_{this, &RevenueLevelsTest::Record};
    Names sent_;
};

// An impression sends at most one level: the highest one it has reached that has not gone yet.
// With the configuration there from the start, "a", "b" and "c" go at 5, 10 and 20. If it arrives
// after 11 impressions, the 12th sends "b", the 13th catches up with "a", the 14th has nothing
// left, and "c" waits for 20.
TEST_F(RevenueLevelsTest, LevelsFollowTheThresholdRule) {
    struct Row {
        int read_before;  // impressions before the configuration arrives
        std::vector<std::pair<std::int64_t, Names>> impressions;
    };
    const Row rows[] = {
        {0, {{4, {}}, {5, {"a"}}, {6, {}}, {10, {"b"}}, {19, {}}, {20, {"c"}}, {21, {}}}},
        {12, {{12, {"b"}}, {13, {"a"}}, {14, {}}, {20, {"c"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.read_before);
        // The framework has already run SetUp once, so the loop tears down first; that keeps the
        // calls paired, with the last TearDown left to the framework.
        TearDown();
        SetUp();
        // Starts at 1 and stops before read_before: 11 impressions for a value of 12 and none for
        // 0.
        for (int i = 1; i < row.read_before; ++i) EXPECT_TRUE(Impression(i).empty());
        ReadConfig();
        EXPECT_EQ(Brumo::ADS::RevenueLevelAnalytics::config().size(), 3u) << "numbers only";
        for (const auto& [depth, expected] : row.impressions) {
            SCOPED_TRACE(depth);
            EXPECT_EQ(Impression(depth), expected);
        }
    }
}

TEST_F(RevenueLevelsTest, ALevelSentBeforeARestartIsNotSentAgain) {
    ReadConfig();
    EXPECT_EQ(Impression(5), Names{"a"});
    // This stored value is what outlasts the restart below, where the list in memory is emptied
    // and read again.
    EXPECT_EQ(engine::Prefs::GetInt("brumoAdsAnalytica"), 1);
    Brumo::ADS::RevenueLevelAnalytics::config().clear();  // a restart: the list is read again
    ReadConfig();
    Brumo::ADS::RevenueLevelAnalytics::OnRemoteConfigUpdated();
    EXPECT_EQ(Impression(6), Names{})
        << "a was sent in an earlier run; the entry goes all the same";
    // Only the level already sent is held back; the next one still goes at its own threshold.
    EXPECT_EQ(Impression(10), Names{"b"});
}

TEST_F(RevenueLevelsTest, WithoutALevelConfigurationNothingIsLogged) {
    Simulator::simulation().remote_config.remote.erase("BrumoAdsDepthLevel");
    ReadConfig();
    EXPECT_TRUE(Brumo::ADS::RevenueLevelAnalytics::config().empty());
    // A depth of 100 is beyond all three usual thresholds, so any level still present would have
    // been logged here.
    EXPECT_TRUE(Impression(100).empty());
}

// ---- Install attribution -------------------------------------------------------------------

using Brumo::TenjinAnalytics::TenjinProvider;

// Keeps the order in which the calls were made, so a test can compare whole sequences. Calls made
// under another key are left out, and a key never used gives an empty list.
std::vector<std::string> Calls(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& c : Simulator::attributionCalls())
        if (c.api_key == key) out.push_back(c.call);
    return out;
}

class AttributionTest : public LoggersTest {
protected:
    void SetUp() override {
        LoggersTest::SetUp();
        // The answer comes 0.1 s after it is asked for, which lets a test look at the state in
        // between: one frame is too early, twelve are enough.
        Simulator::simulation().attribution.info_delay = 0.1;
        AnalyticsManager::OnLogEvent += logger_;
    }
    void Record(const std::string& name, const AnalyticsFields& fields) {
        if (name == "TenjinAttributionInfo") infos_.push_back(fields);
    }
    engine::Delegate<AnalyticsManager::LogEventSignature> logger_{this, &AttributionTest::Record};
    std::vector<AnalyticsFields> infos_;
};

TEST_F(AttributionTest, StartsOptedInAndLogsTheAttributionOnceWithoutTheAdvertisingId) {
    TenjinProvider::OnMediationInitialized(sdk::ads::InitResult{});
    Frame();
    // The order counts: the opt-in is sent before Connect, and the attribution is asked for only
    // after it.
    EXPECT_EQ(Calls("key-a"), (std::vector<std::string>{"SetAppStoreType", "OptIn", "Connect",
                                                        "GetAttributionInfo"}));
    EXPECT_TRUE(log_->Contains(engine::LogType::Info, "[Tenjin] :: Initialized."));
    EXPECT_FALSE(engine::Prefs::HasKey(TenjinProvider::first_open_prefs))
        << "set only once the answer is logged";
    Frames(12);
    ASSERT_EQ(infos_.size(), 1u);
    for (const auto& [name, value] : infos_[0]) EXPECT_NE(name, "advertising_id");
    // Together with the loop above this means that exactly one field is logged, and that it is not
    // the advertising id.
    EXPECT_EQ(infos_[0].size(), 1u);
    EXPECT_EQ(engine::Prefs::GetInt(TenjinProvider::first_open_prefs), 1);
    // The key is used for the calls but must not show up in any log line.
    for (const auto& line : log_->Entries())
        EXPECT_EQ(line.message.find("key-a"), std::string::npos);
}

TEST_F(AttributionTest, AnAnswerThatNeverArrivedIsAskedForAgainNextStart) {
    TenjinProvider::OnMediationInitialized(sdk::ads::InitResult{});
    Frame();
    // The run ends before the answer: nothing was stored.
    TearDown();
    // Only the base set-up is run again. The fixture's own SetUp would call OpenInMemory once more
    // before the stored key is looked at.
    LogFixture::SetUp();
    engine::Resources::SetRoot(resources_.path());
    EXPECT_FALSE(engine::Prefs::HasKey(TenjinProvider::first_open_prefs));
}

TEST_F(AttributionTest, AFailedMediationStartStopsAndAResumeConnectsAgain) {
    sdk::ads::InitResult failed;
    failed.success = false;
    TenjinProvider::OnMediationInitialized(failed);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "[Tenjin] :: CAS internal error"));
    EXPECT_TRUE(Calls("key-a").empty());
    // Going into the background sends nothing; only the return connects. That connection is made
    // even though the mediation start failed, and without a new opt-in.
    TenjinProvider::OnPause(true);
    EXPECT_TRUE(Calls("key-a").empty());
    TenjinProvider::OnPause(false);
    EXPECT_TRUE(log_->Contains(engine::LogType::Info, "[Tenjin] :: OnPause"));
    EXPECT_EQ(Calls("key-a"), std::vector<std::string>{"Connect"});
}

TEST_F(AttributionTest, ConsentDecidesBetweenOptInAndOptOutOfTheAdvertisingId) {
    struct Row {
        const char* settings;
        bool consent_required;
        sdk::ads::ConsentStatus consent;
        std::string expected;
    };
    // The limit in the settings wins over an accepted consent. Without that limit, an undefined
    // consent still opts in as long as none is required; where one is required, its status
    // decides. The settings here leave out ignoreConsentFlow, which the fixture's usual file sets
    // to true.
    const Row rows[] = {
        {R"({"androidKey":"k","limitUserTracking":true})", false, sdk::ads::ConsentStatus::Accepted,
         "OptOutParams"},
        {R"({"androidKey":"k"})", false, sdk::ads::ConsentStatus::Undefined, "OptIn"},
        {R"({"androidKey":"k"})", true, sdk::ads::ConsentStatus::Accepted, "OptIn"},
        {R"({"androidKey":"k"})", true, sdk::ads::ConsentStatus::Denied, "OptOutParams"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        TearDown();
        SetUp();
        // Written after SetUp, which puts the usual settings there, and before the start of the
        // provider. The key "k" keeps these calls apart from those made under the usual key.
        resources_.Write("TenjinSettings.json", row.settings);
        sdk::ads::InitResult result;
        result.consent_required = row.consent_required;
        TenjinProvider::OnMediationInitialized(result);
        Frames(3);
        if (row.consent_required) {
            EXPECT_EQ(Calls("k").size(), 1u) << "waiting for the consent";
        }
        // Given only after the provider has started, so rows that require consent show that the
        // wait ends once a status appears.
        sdk::ads::Ads::settings().user_consent = row.consent;
        Frames(2);
        const auto calls = Calls("k");
        ASSERT_GE(calls.size(), 2u);
        // The first call does not depend on consent and is the single one counted while waiting,
        // so the choice between opting in and out is the second.
        EXPECT_EQ(calls[1], row.expected);
    }
}

}  // namespace
