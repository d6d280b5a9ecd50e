/*
 * Exercises small UI behaviours in a minimal scene: an event system, a canvas with a raycaster,
 * and full-screen targets that a tap at the centre hits. Components whose setup reads their fields
 * are wired on an inactive object and then activated. Frames moves time for the timed and
 * per-frame behaviour, while menus and buttons are driven by calling their handlers or click
 * events directly. Quality levels, reachability and preferences are shared static state, so tests
 * put values in place before the component reads them.
 */
#include "ui/small_components.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/brumo_settings.h"
#include "core/pause_manager.h"
#include "engine/core/game_object.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::TransformKind;
using testing_support::Frames;

class SmallComponentsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Quality menus write the chosen level to the preferences; an in-memory store keeps that
        // off the disk.
        engine::Prefs::OpenInMemory();
        // Tap goes through EventSystem::current(), so an event system has to exist before a test
        // taps.
        GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
        canvas_ = &GameObject::Create("Canvas", TransformKind::Rect);
        canvas_->AddComponent<engine::Canvas>();
        canvas_->AddComponent<engine::GraphicRaycaster>();
    }

    // A full-screen image under the canvas, tapped at the centre of the screen.
    GameObject& Target(const std::string& name) {
        GameObject& object = GameObject::Create(name, canvas_->transform(), TransformKind::Rect);
        object.rectTransform()->Stretch();
        // A tap needs a graphic to land on; stretched over the canvas, the image covers the tap
        // point.
        object.AddComponent<engine::Image>();
        return object;
    }
    static void Tap() { engine::EventSystem::current()->ProcessTap({960, 540}); }

    GameObject* canvas_ = nullptr;
};

TEST_F(SmallComponentsTest, ClickHandlerHearsClicksOnlyWhileItsControlIsInteractable) {
    struct Row {
        const char* name;
        bool has_button;
        // Has an effect just in rows with a button.
        bool interactable;
        int clicks;
    };
    const Row rows[] = {
        {"no control", false, true, 1},
        {"interactable button", true, true, 1},
        {"disabled button", true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameObject& object = Target(row.name);
        if (row.has_button) object.AddComponent<engine::Button>().interactable = row.interactable;
        int clicks = 0;
        auto& handler = object.AddComponent<Brumo::PointerClickHandler>();
        // The callback holds a reference to the local clicks, so the handler must be gone before
        // this loop pass ends. DestroyImmediate below sees to that and also takes the full-screen
        // target out of the next row's way.
        EXPECT_EQ(&handler.OnClick([&clicks](engine::PointerEventData) { ++clicks; }), &handler);
        Frames(1);
        Tap();
        EXPECT_EQ(clicks, row.clicks);
        engine::DestroyImmediate(&object);
    }
}

// Borrowed pointers into the objects made by MakeQualityMenu; they own nothing and hold while
// those objects live.
struct QualityMenu {
    Brumo::QualitySettingsMenu* menu;
    engine::Text* label;
    engine::RectTransform* fill;
};

QualityMenu MakeQualityMenu() {
    GameObject& object = GameObject::Create("Quality", TransformKind::Rect);
    object.SetActive(false);  // wired before it wakes, as a scene template would be
    auto& menu = object.AddComponent<Brumo::QualitySettingsMenu>();
    GameObject& label = GameObject::Create("Name", object.transform(), TransformKind::Rect);
    GameObject& fill = GameObject::Create("Fill", object.transform(), TransformKind::Rect);
    menu.levelName = &label.AddComponent<engine::Text>();
    menu.fillProgress = fill.rectTransform();
    menu.increaseLevel = &GameObject::Create("Up", object.transform(), TransformKind::Rect)
                              .AddComponent<Brumo::PointerClickHandler>();
    menu.decreaseLevel = &GameObject::Create("Down", object.transform(), TransformKind::Rect)
                              .AddComponent<Brumo::PointerClickHandler>();
    // Activation makes the menu load its level and fill in the label and bar, so the references
    // above must be set by then.
    object.SetActive(true);
    return {&menu, menu.levelName.get(), fill.rectTransform()};
}

TEST_F(SmallComponentsTest, QualityMenuStepsThroughLevelsAndAppliesOnDisable) {
    engine::QualitySettings::state().names = {"Low", "Medium", "High"};
    engine::QualitySettings::SetQualityLevel(2);
    QualityMenu q = MakeQualityMenu();
    // levelCount is the highest index, not the number of names, so three names give 2. The bar
    // shows target / levelCount: High is 2 / 2 = 1 and Medium is 1 / 2 = 0.5.
    EXPECT_EQ(q.menu->levelCount, 2);
    EXPECT_EQ(q.label->text, "High");
    EXPECT_FLOAT_EQ(q.fill->anchorMax.x, 1);
    q.menu->IncreaseLevel({});  // already the highest
    EXPECT_EQ(q.menu->targetLevel(), 2);
    q.menu->DecreseLevel({});
    EXPECT_EQ(q.label->text, "Medium");
    EXPECT_FLOAT_EQ(q.fill->anchorMax.x, 0.5f);
    EXPECT_FLOAT_EQ(q.fill->anchorMax.y, 1);
    // The choice is stored at each step, before it is applied. The fallback of -1 cannot be
    // mistaken for a stored level.
    EXPECT_EQ(engine::Prefs::GetInt("QualitySettingsLevel", -1), 1);
    q.menu->DecreseLevel({});
    q.menu->DecreseLevel({});  // already the lowest
    EXPECT_EQ(q.menu->targetLevel(), 0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);  // nothing applied yet
    // Disabling the menu applies the target, straight from level 2 to 0, and allows the expensive
    // changes at that moment.
    q.menu->gameObject().SetActive(false);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_TRUE(engine::QualitySettings::state().last_expensive);
}

TEST_F(SmallComponentsTest, QualityMenuAppliesTheStoredLevelCheaplyWhenCreated) {
    engine::QualitySettings::state().names = {"Low", "Medium", "High"};
    engine::QualitySettings::SetQualityLevel(2);
    // Differs from the current level 2, so the checks show that the stored level wins over the
    // engine's.
    engine::Prefs::SetInt("QualitySettingsLevel", 0);
    QualityMenu q = MakeQualityMenu();
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_FALSE(engine::QualitySettings::state().last_expensive);
    EXPECT_EQ(q.label->text, "Low");
    EXPECT_FLOAT_EQ(q.fill->anchorMax.x, 0);
}

TEST_F(SmallComponentsTest, QualityMenuWithOneLevelShowsAFullBar) {
    engine::QualitySettings::state().names = {"Only"};
    engine::QualitySettings::SetQualityLevel(0);
    QualityMenu q = MakeQualityMenu();
    // The usual fraction would be 0 / 0, which is not a number, so a single level is shown as a
    // full bar instead.
    EXPECT_EQ(q.menu->levelCount, 0);
    EXPECT_FLOAT_EQ(q.fill->anchorMax.x, 1);
    EXPECT_TRUE(std::isfinite(q.fill->anchorMax.x));
    // Index 0 is both the lowest and the highest level, so neither step may move the target.
    q.menu->IncreaseLevel({});
    q.menu->DecreseLevel({});
    EXPECT_EQ(q.menu->targetLevel(), 0);
}

TEST_F(SmallComponentsTest, NoInternetPlugFollowsReachabilityEverySecondOfGameTime) {
    GameObject& plug = GameObject::Create("Plug");
    GameObject& object = Target("Offline");
    object.SetActive(false);
    auto& component = object.AddComponent<Brumo::Utility::NoInternetPlug>();
    component.plug = &plug;
    object.SetActive(true);
    // The first check comes with activation: the plug was active when created and goes off because
    // the network is reachable.
    EXPECT_FALSE(plug.activeSelf());
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    // A frame is 1/60 s, so 59 frames fall short of the next check and the 60th completes the
    // second. A lost connection can therefore go unnoticed for up to a second.
    Frames(59);  // 0.983 s
    EXPECT_FALSE(plug.activeSelf());
    Frames(1);
    EXPECT_TRUE(plug.activeSelf());
    // Without internet a press selects the plug's object.
    Tap();
    // The selection goes to the object that carries the component, not to the plug it switches.
    EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), &object);
    object.SetActive(false);
    engine::Application::state().reachability =
        engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    // Two seconds would be enough for a check to hide the plug again now that the network is back.
    // Disabling the component leaves the plug in its last state.
    Frames(120);
    EXPECT_TRUE(plug.activeSelf());  // the checks stopped with the component
}

TEST_F(SmallComponentsTest, NoInternetPlugForAssetBundlesOnlyNeverShowsWithoutBundleStorage) {
    Brumo::BrumoSettings::settings().asset_bundle_storage_enabled = false;
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    GameObject& plug = GameObject::Create("Plug");
    // Starts hidden, so a check that showed it would be noticed; the 120 frames below span two
    // check intervals.
    plug.SetActive(false);
    GameObject& object = GameObject::Create("Holder");
    object.SetActive(false);
    auto& component = object.AddComponent<Brumo::Utility::NoInternetPlug>();
    component.plug = &plug;
    component.forAssetBundlesOnly = true;
    object.SetActive(true);
    Frames(120);
    EXPECT_FALSE(plug.activeSelf());
}

TEST_F(SmallComponentsTest, EndlessRotationTurnsOneDegreePerFrame) {
    GameObject& object = GameObject::Create("Spinner");
    auto& rotation = object.AddComponent<Brumo::EndlessRotation>();
    // 90 steps of 1 degree around z carry the x axis onto the y axis. The tolerance absorbs the
    // rounding that builds up over the frames.
    Frames(90);
    const engine::Vector3 right = object.transform().localRotation.Rotate({1, 0, 0});
    EXPECT_NEAR(right.x, 0, 1e-3);
    EXPECT_NEAR(right.y, 1, 1e-3);
    rotation.set_speed({0, 0, -2});
    EXPECT_EQ(rotation.speed(), (engine::Vector3{0, 0, -2}));
    // 45 frames at -2 degrees make -90 and undo the first turn, which shows that the new speed
    // replaces the old one instead of adding to it.
    Frames(45);
    const engine::Vector3 back = object.transform().localRotation.Rotate({1, 0, 0});
    EXPECT_NEAR(back.x, 1, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
}

// Keeps the reported values in order, so a repeated or a dropped notification shows up in the
// comparison.
class RecordingToggle : public Brumo::ToggleButton {
public:
    std::vector<bool> changes;

protected:
    void OnValueChanged(bool val) override { changes.push_back(val); }
};

TEST_F(SmallComponentsTest, ButtonAndToggleBasesReactAndAnimateOnRealTime) {
    GameObject& pause = Target("Pause");
    auto& pause_animator = pause.AddComponent<engine::Animator>();
    auto& pause_button = pause.AddComponent<engine::Button>();
    pause.AddComponent<Brumo::PauseButton>().pause = true;
    // Adding the pause button switches the animator to unscaled time, so its animation can go on
    // while game time stands still.
    EXPECT_EQ(pause_animator.updateMode, engine::AnimatorUpdateMode::UnscaledTime);
    pause_button.onClick.Invoke();
    EXPECT_TRUE(Brumo::PauseManager::IsPaused());
    GameObject& toggle_pause = Target("TogglePause");
    auto& toggle_button = toggle_pause.AddComponent<engine::Button>();
    toggle_pause.AddComponent<Brumo::PauseToggleButton>();
    // Starts from the paused state left by the first button, so toggling has to resume the game.
    toggle_button.onClick.Invoke();
    EXPECT_FALSE(Brumo::PauseManager::IsPaused());

    GameObject& switcher = Target("Switch");
    switcher.AddComponent<engine::Toggle>();
    auto& recording = switcher.AddComponent<RecordingToggle>();
    recording.SetToggle(true);
    recording.SetToggle(true);  // no change, no call
    recording.SetToggle(false);
    EXPECT_EQ(recording.changes, (std::vector<bool>{true, false}));
}

TEST_F(SmallComponentsTest, ObsoletedObjectLogsAndDeactivatesWhenStarted) {
    GameObject& object = GameObject::Create("OldBanner");
    // The text is set after the component was added, which is early enough because the log entry
    // is written at the start, during the next frame.
    object.AddComponent<Brumo::Utility::ObsoletedPrefabComponent>().comment = "use Banner";
    Frames(1);
    EXPECT_FALSE(object.activeSelf());
    // The scene's name follows this text, so the message is matched in two pieces that leave the
    // name open.
    EXPECT_EQ(log_->Count(engine::LogType::Error, "Game object OldBanner on scene "), 1u);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, " are obsoleted: use Banner"));
}

}  // namespace
