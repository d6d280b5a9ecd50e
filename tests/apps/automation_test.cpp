#include "automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

using brumo_app::Automation;

class AutomationTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        engine::Prefs::OpenInMemory();
        engine::SceneManager::SetBuildList({{"Start", nullptr, 0}, {"Next", nullptr, 2}});
        automation_ = std::make_unique<Automation>(backend_, log_);
    }
    engine::headless::HeadlessBackend backend_;
    std::unique_ptr<Automation> automation_;
};

// Each row runs one command on a fresh world; answers must match exactly.
TEST_F(AutomationTest, CommandsAnswerOneLine) {
    struct Row {
        const char* command;
        const char* answer;
    };
    const Row rows[] = {
        {"# a comment", ""},
        {"   ", ""},
        {"frames 3", "ok"},
        {"frames", "error usage: frames N (N >= 0)"},
        {"frames x", "error usage: frames N (N >= 0)"},
        {"seconds 0.5", "ok"},
        {"seconds -1", "error usage: seconds S (S >= 0)"},
        {"scene", "ok "},
        {"exists Nowhere", "ok false"},
        {"active Nowhere", "error no object at Nowhere"},
        {"text Nowhere", "error no object at Nowhere"},
        {"key escape", "ok"},
        {"key warp", "error usage: key NAME (a known key name)"},
        {"app pause", "ok"},
        {"app explode", "error usage: app pause|resume|focus|unfocus|quit"},
        {"pref get Missing", "ok none"},
        {"pref set K int 12x", "error not an int: 12x"},
        {"pref set K bool 1", "error type must be int, float or string"},
        {"pref", "error usage: pref get|set|delete|save ..."},
        {"timescale", "ok 1"},
        {"timescale 0.25", "ok 0.25"},
        {"timescale -2", "error usage: timescale [SCALE >= 0]"},
        {"until-scene Start x", "error usage: until-scene NAME [MAX_SECONDS]"},
        {"dance", "error unknown command: dance"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(automation_->Execute(row.command), row.answer);
    }
}

TEST_F(AutomationTest, PreferencesKeepTheirTypes) {
    EXPECT_EQ(automation_->Execute("pref set Coins int 42"), "ok");
    EXPECT_EQ(automation_->Execute("pref set Volume float 0.5"), "ok");
    EXPECT_EQ(automation_->Execute("pref set Name string Brumo  the bear"), "ok");
    EXPECT_EQ(automation_->Execute("pref get Coins"), "ok int 42");
    EXPECT_EQ(automation_->Execute("pref get Volume"), "ok float 0.5");
    EXPECT_EQ(automation_->Execute("pref get Name"), "ok string Brumo  the bear");
    EXPECT_EQ(automation_->Execute("pref delete Coins"), "ok");
    EXPECT_EQ(automation_->Execute("pref get Coins"), "ok none");
    EXPECT_EQ(engine::Prefs::GetString("Name"), "Brumo  the bear");
}

TEST_F(AutomationTest, UntilSceneStepsUntilTheSceneIsActiveOrTimesOut) {
    engine::SceneManager::LoadSceneAsync("Next");
    EXPECT_EQ(automation_->Execute("until-scene Next 1"), "ok 0.0333333") << "two frames of load";
    EXPECT_EQ(automation_->Execute("scene"), "ok Next");
    EXPECT_THAT(automation_->Execute("until-scene Start 0.5"),
                testing::StartsWith("error timeout: active scene is 'Next'"));
}

TEST_F(AutomationTest, LogAndTreeAnswerSeveralLines) {
    engine::Log::Warning("first");
    engine::Log::Error("second\nline");
    EXPECT_EQ(automation_->Execute("log"), "ok 2\nwarning first\nerror second line");
    EXPECT_EQ(automation_->Execute("log"), "ok 0");
    engine::GameObject& root = engine::GameObject::Create("Root");
    engine::GameObject& child = engine::GameObject::Create("Child", root.transform());
    child.SetActive(false);
    EXPECT_EQ(automation_->Execute("tree Root"),
              "ok 2\nRoot (Transform)\n  Child [inactive] (Transform)");
    EXPECT_EQ(automation_->Execute("exists Root/Child"), "ok true");
    EXPECT_EQ(automation_->Execute("active Root/Child"), "ok false");
}

TEST_F(AutomationTest, TapGoesThroughTheEventSystem) {
    engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    engine::GameObject& canvas = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    engine::GameObject& button =
        engine::GameObject::Create("Button", canvas.transform(), engine::TransformKind::Rect);
    button.AddComponent<engine::Image>();
    int clicks = 0;
    button.AddComponent<engine::Button>().onClick.Add([&clicks] { ++clicks; });
    engine::GameObject& label =
        engine::GameObject::Create("Label", button.transform(), engine::TransformKind::Rect);
    label.AddComponent<engine::Text>().text = "Play now";
    backend_.StepFrame();
    EXPECT_EQ(automation_->Execute("text Canvas/Button/Label"), "ok Play now");
    EXPECT_EQ(automation_->Execute("tap Canvas/Button"), "ok 960 540");
    EXPECT_EQ(clicks, 1);
    // A blocker on top eats the tap.
    engine::GameObject& blocker =
        engine::GameObject::Create("Blocker", canvas.transform(), engine::TransformKind::Rect);
    blocker.rectTransform()->Stretch();
    blocker.AddComponent<engine::Image>();
    EXPECT_EQ(automation_->Execute("tap Canvas/Button"), "ok 960 540");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(automation_->Execute("tap Canvas/Button/Missing"),
              "error no object at Canvas/Button/Missing");
    EXPECT_EQ(automation_->Execute("text Canvas/Button"), "error no text on Canvas/Button");
}

TEST_F(AutomationTest, QuitEndsTheScript) {
    EXPECT_FALSE(automation_->finished());
    EXPECT_EQ(automation_->Execute("quit"), "ok");
    EXPECT_TRUE(automation_->finished());
}

}  // namespace
