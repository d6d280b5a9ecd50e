/*
 * Exercises the registry that collects hidden menu extensions and runs them by kind, using both
 * the built-in Utility controls and extensions registered inside the tests. A row is built by
 * AttachControls into a RecordingMenuParent, and the tests then look up its controls by label or
 * switch them. The debug toggle is checked against the enabled state of eight categories, which
 * follows a forced mode when one is set and the loaded settings otherwise. Registry, settings and
 * debug modes are static, and the expected counts hold only if nothing registered by another test
 * is still present.
 */
#include "core/hidden_menu_extensions.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core_temp_dir.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::BrumoDebug;
using Brumo::BrumoDebugExtensions;
using Brumo::Utility::HiddenMenuExtension;
using Brumo::Utility::HiddenMenuExtensions;
using Brumo::Utility::IHiddenMenuParent;
using Brumo::Utility::RecordingMenuParent;

// The order fixes the positions in the vector returned by Enabled(). Audio is at index 2, which is
// why the expected defaults in the toggle test have their single true there.
constexpr BrumoDebug kAll[] = {BrumoDebug::Game,        BrumoDebug::ADS,          BrumoDebug::Audio,
                               BrumoDebug::Analytics,   BrumoDebug::AssetBundles, BrumoDebug::IAB,
                               BrumoDebug::SceneLoader, BrumoDebug::Localization};

class HiddenMenuTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Resources::SetRoot(dir_.path());
    }
    // Unloading makes the next read of the settings parse the file just written; without it,
    // values loaded earlier would stay in force.
    void UseSettings(const std::string& json) {
        dir_.Write("ProjectSettings.json", json);
        Brumo::BrumoSettings::Unload();
    }
    static std::vector<bool> Enabled() {
        std::vector<bool> out;
        for (BrumoDebug c : kAll) out.push_back(BrumoDebugExtensions::IsEnabled(c));
        return out;
    }
    // The service row as the window would build it from the registered Utility extensions.
    static RecordingMenuParent UtilityRow() {
        // Toggle states are captured when the row is attached, so the tests build a new row after
        // a change instead of reading the old one.
        RecordingMenuParent row;
        HiddenMenuExtensions::AttachControls(HiddenMenuExtension::Utility, row);
        return row;
    }
    core_testing::TempDir dir_;
};

TEST_F(HiddenMenuTest, CoreExtensionsAreRegisteredByPriority) {
    const auto list = HiddenMenuExtensions::FindExtensions();
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(list.size(), 2u);
    // A higher priority comes first, so 100 precedes 0, and the attached row must show its
    // controls in the same order.
    EXPECT_EQ(list[0].target, "Brumo::BrumoDebugExtensions.AddDebugToggleToHiddenMenu");
    EXPECT_EQ(list[0].priority, 100);
    EXPECT_EQ(list[1].target, "Brumo::BrumoSettings.AddUnlockProgressToHiddenMenu");
    EXPECT_EQ(list[1].priority, 0);
    const RecordingMenuParent row = UtilityRow();
    ASSERT_EQ(row.controls().size(), 2u);
    EXPECT_EQ(row.controls()[0].label, "Debug Brumo");
    EXPECT_EQ(row.controls()[1].label, "Unlock progress");
}

TEST_F(HiddenMenuTest, UnlockProgressToggle) {
    RecordingMenuParent row = UtilityRow();
    EXPECT_FALSE(row.Find("Unlock progress")->is_on);
    ASSERT_TRUE(row.SetToggle("Unlock progress", true));
    EXPECT_TRUE(Brumo::BrumoSettings::isUnlockedProgress);
    EXPECT_TRUE(UtilityRow().Find("Unlock progress")->is_on);
    row.SetToggle("Unlock progress", false);
    EXPECT_FALSE(Brumo::BrumoSettings::isUnlockedProgress);
}

TEST_F(HiddenMenuTest, DebugToggleOnThenOffRestoresTheSettingsDefaults) {
    UseSettings(R"({"audio_controller_debug": true, "scene_loader_debug": false})");
    engine::Application::state().development_build = false;
    // IAB is forced on alone and is false in the expected defaults, so switching the toggle off
    // must also clear a mode that was set before the toggle was used.
    BrumoDebugExtensions::SetEnabled(BrumoDebug::IAB, true);  // forced before the toggle
    const std::vector<bool> defaults = {false, false, true, false, false, false, false, false};

    RecordingMenuParent row = UtilityRow();
    // Still off although IAB is forced on, because the toggle reflects the mode of Game and not
    // that of other categories.
    EXPECT_FALSE(row.Find("Debug Brumo")->is_on);
    row.SetToggle("Debug Brumo", true);
    EXPECT_EQ(Enabled(), std::vector<bool>(8, true));
    EXPECT_TRUE(UtilityRow().Find("Debug Brumo")->is_on);

    row.SetToggle("Debug Brumo", false);
    EXPECT_EQ(Enabled(), defaults);  // not forced off: the settings decide again
    // Mode 0 leaves the decision to the settings. Mode 2 would also give false for seven
    // categories, but it would silence Audio, which the settings file enables.
    for (auto mode : BrumoDebugExtensions::debugMode) EXPECT_EQ(mode, 0);
    EXPECT_FALSE(UtilityRow().Find("Debug Brumo")->is_on);
}

TEST_F(HiddenMenuTest, DebugToggleShowsOnOnlyWhileGameIsForcedOn) {
    struct Case {
        const char* name;
        int game_mode;
        bool shown_on;
    };
    const Case cases[] = {{"default", 0, false}, {"forced on", 1, true}, {"forced off", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 belongs to Game. The array is written directly because mode 0 means no forcing at
        // all, which neither true nor false passed to SetEnabled expresses.
        BrumoDebugExtensions::debugMode[0] = static_cast<std::uint8_t>(c.game_mode);
        EXPECT_EQ(UtilityRow().Find("Debug Brumo")->is_on, c.shown_on);
    }
}

TEST_F(HiddenMenuTest, ForcedOffAudioStaysSilentDespiteItsSetting) {
    UseSettings(R"({"audio_controller_debug": true})");
    EXPECT_TRUE(BrumoDebugExtensions::IsEnabled(BrumoDebug::Audio));
    BrumoDebugExtensions::SetEnabled(BrumoDebug::Audio, false);
    EXPECT_FALSE(BrumoDebugExtensions::IsEnabled(BrumoDebug::Audio));
    // Drops earlier entries, so the count below covers just the two calls that follow.
    log_->Clear();
    BrumoDebugExtensions::Log(BrumoDebug::Audio, "muted line");
    BrumoDebugExtensions::Error(BrumoDebug::Audio, "error line");
    const auto entries = log_->Entries();
    // Log is dropped for a category that is off, while Error gets through regardless. The
    // surviving entry carries the category name in front of the text.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Brumo Audio \u25BA error line");
}

TEST_F(HiddenMenuTest, AFailingExtensionIsLoggedAndTheNextRuns) {
    // Priority 50 puts the throwing extension between the built-in ones at 100 and 0. The second
    // control can then appear only if the loop goes on after the exception.
    HiddenMenuExtensions::Register("Game::Broken.AddThing", HiddenMenuExtension::Utility, 50,
                                   [](IHiddenMenuParent&) { throw std::logic_error("no data"); });
    const RecordingMenuParent row = UtilityRow();
    EXPECT_EQ(row.controls().size(), 2u);
    const auto entries = log_->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Exception);
    EXPECT_NE(entries[0].message.find(
                  "Hidden menu attach Utility extension failed. Target: Game::Broken.AddThing"),
              std::string::npos);
    EXPECT_NE(entries[0].message.find("std::logic_error: no data"), std::string::npos);
}

TEST_F(HiddenMenuTest, OrderingKindsAndRegistrationRules) {
    std::vector<std::string> calls;
    // A block receives the running height and returns the new one, which becomes the input of the
    // next block. The lambdas hold references to the local calls vector, so they must not run
    // after this test returns.
    HiddenMenuExtensions::RegisterBlock("Ads.OnCreateMenu", -100, [&](IHiddenMenuParent&, float h) {
        calls.push_back("ads@" + std::to_string(static_cast<int>(h)));
        return h + 30;
    });
    HiddenMenuExtensions::RegisterBlock("Billing.AddIAB", 0, [&](IHiddenMenuParent&, float h) {
        calls.push_back("iab@" + std::to_string(static_cast<int>(h)));
        return h + 200;
    });
    // A second registration of a target keeps the first.
    EXPECT_FALSE(HiddenMenuExtensions::RegisterBlock(
        "Billing.AddIAB", 5, [](IHiddenMenuParent&, float) { return 0.0f; }));
    // A control operation cannot be a block, and an operation needs a name and a body.
    EXPECT_FALSE(HiddenMenuExtensions::Register("X.Y", HiddenMenuExtension::GUIBlock, 0,
                                                [](IHiddenMenuParent&) {}));
    EXPECT_FALSE(HiddenMenuExtensions::RegisterOnClosed("", 0, [] {}));
    EXPECT_FALSE(HiddenMenuExtensions::RegisterOnClosed("X.Z", 0, nullptr));
    // Four registrations above return false, yet only three errors with this text are expected, so
    // one refusal is reported differently or not at all.
    EXPECT_EQ(log_->Count(engine::LogType::Error, "Hidden menu extension"), 3u);

    RecordingMenuParent content;
    float height = 100;
    EXPECT_EQ(HiddenMenuExtensions::AttachBlocks(content, height), 2);
    // Billing has priority 0 and runs before Ads at -100, although it was registered later. It
    // gets 100 and returns 300; Ads gets 300 and returns 330, which ends up in height.
    EXPECT_EQ(calls, (std::vector<std::string>{"iab@100", "ads@300"}));
    EXPECT_FLOAT_EQ(height, 330);

    HiddenMenuExtensions::RegisterBuildInfo("Ads.AddAdsInfo", 0,
                                            [](std::string& text) { text += "Ads: on\n"; });
    int closed = 0;
    HiddenMenuExtensions::RegisterOnClosed("Ads.OnClosedMenu", 0, [&] { ++closed; });
    std::string info = "Build\n";
    EXPECT_EQ(HiddenMenuExtensions::AttachBuildInfo(info), 1);
    EXPECT_EQ(info, "Build\nAds: on\n");
    EXPECT_EQ(HiddenMenuExtensions::AttachOnClosed(), 1);
    EXPECT_EQ(closed, 1);
    // Kinds are kept apart: blocks, build info and close handlers are registered by now, but no
    // GUILine control is, so nothing is attached.
    EXPECT_EQ(HiddenMenuExtensions::AttachControls(HiddenMenuExtension::GUILine, content), 0);
}

TEST_F(HiddenMenuTest, EqualPrioritiesKeepRegistrationOrder) {
    for (const char* name : {"A.One", "B.Two", "C.Three"}) {
        // Priority 0 equals that of the built-in "Unlock progress", so the expected order needs a
        // sort that keeps equal entries in place. The lambda copies only the pointer, which stays
        // valid because it refers to a string literal.
        HiddenMenuExtensions::Register(name, HiddenMenuExtension::Utility, 0,
                                       [name](IHiddenMenuParent& p) { p.AddLabel(name); });
    }
    const RecordingMenuParent row = UtilityRow();
    std::vector<std::string> labels;
    for (const auto& c : row.controls()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Debug Brumo", "Unlock progress", "A.One", "B.Two",
                                                "C.Three"}));
}

}  // namespace
