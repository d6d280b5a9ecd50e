/*
 * Tests the level's interface: the pointer hand, the named screens, the fader, slow motion, and
 * the keys and buttons that drive the player. MakeManager builds the "UI" tree that Shown later
 * looks up by path. Timed behaviour is checked on both sides of its deadline by running one frame
 * less and then one more, at 60 frames to the second. Input is injected through the engine, and
 * its effect is read from the unit's state, position and health.
 */
#include "beatemup/level_ui.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beatemup/player_input.h"
#include "beatemup/unit.h"
#include "beatemup_fixture.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "testing/frames.h"

namespace {

using beatemup::CamSlowMotionDelay;
using beatemup::FadeType;
using beatemup::HandPointer;
using beatemup::UIFader;
using beatemup::UIManager;
using beatemup::Unit;
using beatemup::UnitType;
using engine::GameObject;
using testing_support::Frames;

class LevelUiTest : public beatemup_testing::ArenaFixture {
protected:
    UIManager& MakeManager() {
        GameObject& root = GameObject::Create("UI");
        auto& manager = root.AddComponent<UIManager>();
        // The same name is the menu's key for ShowMenu and the object's name under "UI", which
        // lets Shown check the result without asking the manager.
        for (const char* name : {"HUD", "GameOver", "LevelComplete"}) {
            GameObject& screen = GameObject::Create(name, root.transform());
            manager.UIMenus.push_back({name, &screen});
        }
        GameObject& fader = GameObject::Create("Fader", root.transform());
        manager.fader = &fader.AddComponent<UIFader>();
        return manager;
    }
    // A path that finds no object counts as not shown, the same as a hidden screen.
    static bool Shown(const char* name) {
        GameObject* object = GameObject::FindByPath(std::string("UI/") + name);
        return object != nullptr && object->activeSelf();
    }
};

TEST_F(LevelUiTest, HandPointerShowsOnTheFrameItsStartTimeIsReached) {
    GameObject& object = GameObject::Create("HandPointer");
    GameObject& hand = GameObject::Create("Hand", object.transform());
    auto& pointer = object.AddComponent<HandPointer>();
    Frames(1);
    EXPECT_FALSE(hand.activeSelf()) << "hidden until asked for";
    pointer.delayBeforeStart = 0.5f;
    pointer.HandActive = true;
    // The test sets the start time itself, from the present time plus the delay: 29 frames make
    // 0.4833 s, still short of 0.5, and the thirtieth reaches it.
    pointer.startTime = engine::Time::time() + pointer.delayBeforeStart;
    Frames(29);
    EXPECT_FALSE(pointer.visible());
    Frames(1);  // 30 frames of 1/60 s
    EXPECT_TRUE(pointer.visible());
    EXPECT_TRUE(hand.activeSelf());
    pointer.HandActive = false;
    Frames(1);
    EXPECT_FALSE(hand.activeSelf());
}

TEST_F(LevelUiTest, ScreensShowByNameAndAllHide) {
    UIManager& manager = MakeManager();
    EXPECT_EQ(UIManager::Instance(), &manager);
    manager.DisableAllScreens();
    EXPECT_FALSE(Shown("HUD") || Shown("GameOver") || Shown("LevelComplete"));
    manager.ShowMenu("LevelComplete");
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_FALSE(Shown("HUD"));
    manager.ShowMenu("Credits");
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "UIManager: no screen named 'Credits'"));
}

TEST_F(LevelUiTest, FaderReachesItsEndAfterTheDuration) {
    UIFader& fader = *MakeManager().fader;
    fader.Fade(FadeType::FadeOut, 2);
    Frames(60);
    // Half of the 2 s has passed, so alpha is halfway from 0 to 1. The tolerance allows for
    // rounding in the summed frame times.
    EXPECT_NEAR(fader.alpha, 0.5f, 1e-3);
    EXPECT_TRUE(fader.fading());
    Frames(60);
    EXPECT_FLOAT_EQ(fader.alpha, 1);
    EXPECT_FALSE(fader.fading());
    fader.Fade(FadeType::FadeIn, 0);  // no duration: at once
    EXPECT_FLOAT_EQ(fader.alpha, 0);
}

TEST_F(LevelUiTest, LastPlayerDestroyedShowsGameOverAloneAfterTheEvent) {
    UIManager& manager = MakeManager();
    manager.DisableAllScreens();
    // Starts with the HUD alone on screen, so that its disappearance at the end is a real change.
    manager.ShowMenu("HUD");
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& enemy = MakeUnit("Enemy", UnitType::Enemy, 1);
    bool game_over_before_screens = false;
    int game_overs = 0;
    UIManager::OnGameOver().Add([&] {
        ++game_overs;
        // Records what is on screen while the event runs: the old HUD must still be up and the
        // game-over screen not yet shown.
        game_over_before_screens = !Shown("GameOver") && Shown("HUD");
    });
    ASSERT_TRUE(enemy.Hit(beatemup::DamageObject(1000, &hero.gameObject())));
    // The death takes 90 frames, so after 100 the enemy has been destroyed and any game over would
    // have been raised.
    Frames(100);
    EXPECT_EQ(game_overs, 0) << "an enemy's end is no game over";
    ASSERT_TRUE(hero.Hit(beatemup::DamageObject(1000, nullptr)));
    // Game over waits for the hero's destruction, not for the fatal hit: 89 frames are 1.4833 s of
    // the 1.5 s that dying takes.
    Frames(89);
    EXPECT_FALSE(Shown("GameOver"));
    Frames(1);
    EXPECT_EQ(game_overs, 1);
    EXPECT_TRUE(game_over_before_screens);
    EXPECT_TRUE(Shown("GameOver"));
    EXPECT_FALSE(Shown("HUD"));
}

TEST_F(LevelUiTest, SlowMotionOnTheMainCameraLastsItsDurationInRealTime) {
    GameObject& camera = GameObject::Create("Main Camera");
    // The component is looked up through the main camera, which this tag marks.
    camera.set_tag("MainCamera");
    camera.AddComponent<engine::Camera>();
    auto& slow = camera.AddComponent<CamSlowMotionDelay>();
    ASSERT_EQ(CamSlowMotionDelay::OnMainCamera(), &slow);
    slow.StartSlowMotionDelay(1);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
    // The second is counted in real time. Counted in game time at a scale of 0.2, it would take
    // 300 frames, not 60.
    Frames(59);
    EXPECT_TRUE(slow.active());
    Frames(1);
    EXPECT_FALSE(slow.active());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(LevelUiTest, KeysAndOnScreenButtonsDriveThePlayerInsideTheArea) {
    // Comes before the first injected key, as the keys go through the installed input.
    engine::Input::Install();
    Unit& hero = MakeUnit("Hero", UnitType::Player, 19);
    auto& input = hero.gameObject().AddComponent<beatemup::PlayerInput>();
    Unit& enemy = MakeUnit("Enemy", UnitType::Enemy, 18);
    engine::Input::InjectKeyDown(engine::KeyCode::RightArrow);
    Frames(60);
    // The area ends at 20 and the body reaches 0.4 to each side, so 20 - 0.4 = 19.6 is as far as
    // the centre can go.
    EXPECT_FLOAT_EQ(hero.position().x, 19.6f) << "stopped by the end of the area";
    EXPECT_EQ(hero.state(), beatemup::UnitStates::Walk);
    engine::Input::InjectKeyUp(engine::KeyCode::RightArrow);
    // Walking left also turns the hero round, which the punch below relies on: the enemy stands at
    // 18, on the left.
    engine::Input::InjectKeyDown(engine::KeyCode::A);
    Frames(10);
    engine::Input::InjectKeyUp(engine::KeyCode::A);
    Frames(2);
    EXPECT_EQ(hero.facing, -1);
    EXPECT_EQ(hero.state(), beatemup::UnitStates::Idle);
    // Walk up to the enemy and punch with the key.
    hero.transform().localPosition.x = 19;
    engine::Input::InjectKeyPress(engine::KeyCode::J);
    // The strike falls 0.15 s (9 frames) into the punch, so 12 frames cover it. The default punch
    // takes 10 from 100.
    Frames(12);
    EXPECT_EQ(enemy.health, 90);
    // Lets the punch run out first, because a unit that is still attacking refuses a kick.
    Frames(30);
    // An on-screen kick button.
    GameObject& button = GameObject::Create("KickButton");
    auto& touch = button.AddComponent<beatemup::TouchButton>();
    touch.action = beatemup::InputAction::Kick;
    // The button is given only an action and no player, yet the press reaches the hero: the kick
    // takes 15 from the 90 left.
    touch.OnPointerDown({});
    Frames(20);
    EXPECT_EQ(enemy.health, 75);
    Frames(15);  // the kick lasts 0.5 s
    // A held guard.
    engine::Input::InjectKeyDown(engine::KeyCode::L);
    // The guard lasts as long as the key is held: one frame raises it, and one frame after the
    // release it is down.
    Frames(1);
    EXPECT_EQ(hero.state(), beatemup::UnitStates::Defend);
    engine::Input::InjectKeyUp(engine::KeyCode::L);
    Frames(1);
    EXPECT_EQ(hero.state(), beatemup::UnitStates::Idle);
    (void)input;
}

}  // namespace

namespace {

TEST_F(LevelUiTest, WithTheCameraTurnedTheKeysWalkAsTheScreenShows) {
    engine::Input::Install();
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    auto& input = hero.gameObject().AddComponent<beatemup::PlayerInput>();
    input.cameraTurned = true;
    const struct {
        engine::KeyCode key;
        // Signs, not distances: with the camera turned both axes are reversed, so the right arrow
        // walks towards -x and the up arrow towards -z.
        float dx, dz;  // the direction walked in the world
    } rows[] = {
        {engine::KeyCode::RightArrow, -1, 0},
        {engine::KeyCode::A, 1, 0},
        {engine::KeyCode::UpArrow, 0, -1},
        {engine::KeyCode::S, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.key));
        hero.transform().localPosition = {0, 0, 0};
        engine::Input::InjectKeyDown(row.key);
        Frames(6);
        engine::Input::InjectKeyUp(row.key);
        // One frame without the key ends the walk before the next row puts the hero back at the
        // origin.
        Frames(1);
        const engine::Vector3 at = hero.position();
        // Reduces the position to -1, 0 or 1, so the check does not depend on walking speed but
        // still demands no drift at all on the other axis.
        EXPECT_EQ(at.x > 0 ? 1.0f : (at.x < 0 ? -1.0f : 0.0f), row.dx);
        EXPECT_EQ(at.z > 0 ? 1.0f : (at.z < 0 ? -1.0f : 0.0f), row.dz);
    }
    // The on-screen right button too.
    hero.transform().localPosition = {0, 0, 0};
    // The press is not released, so the button counts as held through the next five frames.
    input.Press(beatemup::InputAction::Right);
    Frames(5);
    EXPECT_LT(hero.position().x, 0);
}

}  // namespace
