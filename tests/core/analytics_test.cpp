/*
 * Checks how analytics events are named, given fields, passed to subscribed loggers and created
 * from scene changes. The fixture subscribes one recording delegate, so a test calls a Log form
 * and compares the recorded events with the expected ones. Bad names and throwing handlers show up
 * in the captured log, not as exceptions at the caller. Loops that call the base SetUp again must
 * also subscribe the logger again.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/analytics_manager.h"
#include "engine/core/scene.h"
#include "engine/input/device.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AnalyticsCollection;
using Brumo::AnalyticsEvents;
using Brumo::AnalyticsFields;
using Brumo::AnalyticsManager;
using Brumo::AnalyticsValue;
using engine::LogType;

struct Logged {
    std::string name;
    AnalyticsFields fields;
    // Compares name and fields together, so whole lists of events can be checked in one
    // expectation.
    friend bool operator==(const Logged&, const Logged&) = default;
};

class AnalyticsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        AnalyticsManager::OnLogEvent += logger;
    }
    void Record(const std::string& name, const AnalyticsFields& fields) {
        events.push_back({name, fields});
    }
    // Kept as a member because -= needs a delegate equal to the one that was added; tests use it
    // to remove the logger and put it back.
    engine::Delegate<AnalyticsManager::LogEventSignature> logger{this, &AnalyticsTest::Record};
    std::vector<Logged> events;
};

TEST_F(AnalyticsTest, EventNamesMustHaveOneToFortyCharacters) {
    const std::string length_error =
        "Brumo Analytics \u25BA Invalid parameter name: Param names can be 1..40 characters long!";
    std::string forty_letters;
    // 40 letters but 80 bytes, so the name passes only if characters are counted and not bytes.
    for (int i = 0; i < 40; ++i) forty_letters += "\u00e9";  // two bytes each
    struct Row {
        const char* name;
        std::string event_name;
        bool accepted;
    };
    // Traced for the broken sequences: 40 letters and a stray byte make 41 characters and are
    // refused, while 39 letters and a two-byte fragment make 40 and pass.
    const Row rows[] = {
        {"empty", "", false},
        {"one character", "a", true},
        {"forty", std::string(40, 'e'), true},
        {"forty-one", std::string(41, 'e'), false},
        {"forty non-ASCII letters", forty_letters, true},
        // Each broken UTF-8 sequence is one character, a stray continuation byte included.
        {"forty with a stray byte", std::string(40, 'e') + "\x80", false},
        {"thirty-nine and a cut-off letter", std::string(39, 'e') + "\xE2\x82", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        log_->Clear();
        AnalyticsManager::Log(row.event_name, AnalyticsFields{});
        EXPECT_EQ(events.size(), row.accepted ? 1u : 0u);
        // A refused name gives exactly one error and no event, an accepted one the reverse.
        EXPECT_EQ(log_->Count(LogType::Error, length_error), row.accepted ? 0u : 1u);
    }
}

TEST_F(AnalyticsTest, EveryFormReachesTheLoggersWithItsFields) {
    struct Row {
        const char* name;
        std::function<void()> log;
        Logged expected;
    };
    // The level analytics row shows the join: both texts are kept as they are, spaces included,
    // with one underscore between them. The cast 5 matches no enumerator, so the number itself
    // becomes the event name.
    const Row rows[] = {
        {"text value",
         [] { AnalyticsManager::Log("Shop", "open"); },
         {"Shop", {{"message", "open"}}}},
        {"empty text value: no fields", [] { AnalyticsManager::Log("Shop", ""); }, {"Shop", {}}},
        {"enumeration name",
         [] { AnalyticsManager::Log(AnalyticsEvents::Promo, "x"); },
         {"Promo", {{"message", "x"}}}},
        {"one field", [] { AnalyticsManager::Log("Buy", "coins", 50); }, {"Buy", {{"coins", 50}}}},
        {"one field, enumeration",
         [] { AnalyticsManager::Log(AnalyticsEvents::LevelComplete, "time", 1.5); },
         {"LevelComplete", {{"time", 1.5}}}},
        {"older form parses the message",
         [] { AnalyticsManager::LogEvent(AnalyticsEvents::Custom, "a:1;b:x"); },
         {"Custom", {{"a", 1}, {"b", "x"}}}},
        {"older form, empty message", [] { AnalyticsManager::LogEvent("Tap", ""); }, {"Tap", {}}},
        {"start", [] { AnalyticsManager::LogStartApplication(); }, {"StartApplication", {}}},
        {"value outside the enumeration",
         [] { AnalyticsManager::Log(static_cast<AnalyticsEvents>(5), ""); },
         {"5", {}}},
        {"level analytics",
         [] { AnalyticsCollection::SaveAnalitics("Level_Complited ", "Level_ Level_3"); },
         {"LogScreen", {{"message", "Level_Complited _Level_ Level_3"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        row.log();
        // A list of one also proves that no form sends its event twice.
        EXPECT_EQ(events, std::vector<Logged>{row.expected});
    }
}

TEST_F(AnalyticsTest, FailingLoggerEndsThisEventButStaysSubscribed) {
    std::vector<std::string> order;
    // Taken off and added again last, because handlers run in the order they were subscribed and
    // this one must come after the failing one.
    AnalyticsManager::OnLogEvent -= logger;
    const engine::Delegate<AnalyticsManager::LogEventSignature> first =
        [&](const std::string&, const AnalyticsFields&) { order.push_back("first"); };
    const engine::Delegate<AnalyticsManager::LogEventSignature> failing =
        [&](const std::string&, const AnalyticsFields&) {
            order.push_back("failing");
            throw std::runtime_error("sdk down");
        };
    AnalyticsManager::OnLogEvent += first;
    AnalyticsManager::OnLogEvent += failing;
    AnalyticsManager::OnLogEvent += logger;

    AnalyticsManager::Log("A", "");
    // The second event shows that the failing handler was not dropped: it runs and throws again.
    AnalyticsManager::Log("B", "");
    EXPECT_EQ(order, (std::vector<std::string>{"first", "failing", "first", "failing"}));
    EXPECT_TRUE(events.empty()) << "handlers after a failing one miss the event";
    EXPECT_EQ(log_->Count(LogType::Exception,
                          "Brumo Analytics \u25BA Log Event std::runtime_error - sdk down"),
              2u);

    AnalyticsManager::OnLogEvent -= failing;
    AnalyticsManager::Log("C", "");
    // The failing handler was all that stood in the way; the logger was subscribed throughout and
    // receives this event.
    EXPECT_EQ(events, (std::vector<Logged>{{"C", {}}}));
}

TEST_F(AnalyticsTest, NothingIsDispatchedOutsidePhonesAndTablets) {
    // Set before the calls, since the platform is checked when an event is logged and the logger
    // is already subscribed.
    engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
    AnalyticsManager::Log("Shop", "open");
    AnalyticsManager::LogStartApplication();
    EXPECT_TRUE(events.empty());
}

TEST_F(AnalyticsTest, MessageTextBecomesTypedFields) {
    struct Row {
        const char* message;
        AnalyticsFields fields;
    };
    // A value becomes an int or a float only if the whole trimmed text is a plain number that
    // fits. "-3" stays text because of its sign, "1.2.3" because of its second point. A part
    // without a colon goes under "message", and ":" has no name and is dropped.
    const Row rows[] = {
        {"a:1;b:2.5;c:x;hello", {{"a", 1}, {"b", 2.5f}, {"c", "x"}, {"message", "hello"}}},
        {"v:-3", {{"v", "-3"}}},
        {"v:1.2.3", {{"v", "1.2.3"}}},
        {"v: 7 ", {{"v", 7}}},
        {"v:.5", {{"v", 0.5f}}},
        {"v:12abc", {{"v", "12abc"}}},
        {"v:99999999999", {{"v", "99999999999"}}},  // too big for an int: stays text
        {"v:", {{"v", ""}}},
        {";;a:1;;", {{"a", 1}}},
        {":", {}},
        {"", {}},
        {"t:12:30", {{"t", 12}}},  // only the second part is the value
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(AnalyticsManager::ConvertStringToFieldss(row.message), row.fields);
    }
}

// "x" and "y" both have no name of their own and land on "message", so that field is reported as
// repeated just like "a".
TEST_F(AnalyticsTest, RepeatedFieldNameKeepsTheFirstValue) {
    EXPECT_EQ(AnalyticsManager::ConvertStringToFieldss("a:1;a:2;x;y"),
              (AnalyticsFields{{"a", 1}, {"message", "x"}}));
    EXPECT_EQ(log_->Count(LogType::Warning,
                          "Brumo Analytics \u25BA Field name used twice, first value kept: a"),
              1u);
    EXPECT_EQ(
        log_->Count(LogType::Warning,
                    "Brumo Analytics \u25BA Field name used twice, first value kept: message"),
        1u);
}

TEST_F(AnalyticsTest, FieldsAsText) {
    // 1 << 40 is 1099511627776, too big for 32 bits, so a 64-bit value must be written in full.
    // Fractions appear in their short form.
    EXPECT_EQ(AnalyticsManager::ConvertFieldsToString(
                  {{"a", 1}, {"b", 2.5f}, {"c", "x"}, {"d", std::int64_t{1} << 40}, {"e", 0.1}}),
              "a:1;b:2.5;c:x;d:1099511627776;e:0.1");
    EXPECT_EQ(AnalyticsManager::ConvertFieldsToString({}), "");
}

TEST_F(AnalyticsTest, ParameterNamesRefuseSpacesColonsAndFullStops) {
    // The refused name is added at the end, so the expected error differs from row to row.
    const std::string prefix =
        "Brumo Analytics \u25BA Invalid parameter name: Param names may only contain alphanumeric "
        "characters and underscores '_', and must start with an alphabetic character.\nName: ";
    struct Row {
        const char* name;
        bool valid;
    };
    const Row rows[] = {
        {"level_done", true}, {"has space", false}, {"a:b", false},
        {"a.b", false},       {"1st-try!", true},  // nothing else is tested
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log_->Clear();
        EXPECT_EQ(AnalyticsManager::validateParam(row.name), row.valid);
        EXPECT_EQ(log_->Count(LogType::Error, prefix + row.name), row.valid ? 0u : 1u);
    }
}

// ---- screen changes ---------------------------------------------------------------------------

class AnalyticsScreenTest : public AnalyticsTest {
protected:
    // Making the scene active is what triggers the screen event; creating it is only preparation.
    static void Activate(const std::string& name) {
        engine::SceneManager::SetActiveScene(&engine::SceneManager::CreateScene(name));
    }
};

TEST_F(AnalyticsScreenTest, ActiveSceneChangesBecomeScreenEvents) {
    using Handler = engine::Delegate<AnalyticsManager::ScreenViewSignature>;
    struct Row {
        const char* name;
        const char* scene;
        int game_mode;
        Handler handler;
        std::vector<Logged> expected;
    };
    // Mode 2 turns "Level_3" into "Level_3_2", while mode 0 adds nothing. Handlers get the message
    // by reference and may change it: an empty message cancels the event, and a throwing handler
    // leaves the text as it was.
    const Row rows[] = {
        {"plain", "MainMenu", 0, {}, {{"LogScreen", {{"message", "MainMenu"}}}}},
        {"game mode appended", "Level_3", 2, {}, {{"LogScreen", {{"message", "Level_3_2"}}}}},
        {"empty scene logs nothing", "None", 0, {}, {}},
        {"handler clears the message",
         "MainMenu",
         0,
         Handler([](std::string& m, engine::Scene*) { m.clear(); }),
         {}},
        {"handler renames",
         "MainMenu",
         0,
         Handler([](std::string& m, engine::Scene* s) { m = "Screen_" + s->name(); }),
         {{"LogScreen", {{"message", "Screen_MainMenu"}}}}},
        {"failing handler: logged, event still sent",
         "Shop",
         0,
         Handler([](std::string&, engine::Scene*) { throw std::runtime_error("bad"); }),
         {{"LogScreen", {{"message", "Shop"}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from fresh state, so the handler of one row cannot affect the next.
        testing_support::LogFixture::SetUp();
        AnalyticsManager::OnLogEvent += logger;
        events.clear();
        // Mode and handler must be in place before the scene changes, because the message is built
        // during that change.
        AnalyticsManager::game_mode = row.game_mode;
        if (row.handler) AnalyticsManager::OnScreenViewLog += row.handler;
        Activate(row.scene);
        EXPECT_EQ(events, row.expected);
    }
    // The throwing handler belongs to the last row, so its entry comes after the final SetUp.
    EXPECT_EQ(log_->Count(LogType::Exception,
                          "Brumo Analytics \u25BA OnScreenViewLog std::runtime_error - bad"),
              1u);
}

TEST_F(AnalyticsScreenTest, SubscriptionSurvivesAResetOnlyOnceHookedUpAgain) {
    // Changes scene before the reset, so the hook-up has already been used once.
    Activate("A");
    testing_support::LogFixture::SetUp();
    AnalyticsManager::OnLogEvent += logger;  // first use after the reset hooks up again, once
    // Removing and adding the logger must not hook up a second time, or the change to "B" would be
    // recorded twice.
    AnalyticsManager::OnLogEvent -= logger;
    AnalyticsManager::OnLogEvent += logger;
    // Leaves only what the next scene change records.
    events.clear();
    Activate("B");
    EXPECT_EQ(events, (std::vector<Logged>{{"LogScreen", {{"message", "B"}}}}));
}

}  // namespace
