/*
 * Builds small playable levels in code and steps them frame by frame, so that level-flow tests can
 * run real scene loads without content files. SetUp registers a build list whose level entries all
 * call BuildLevel, which reads the layout fields at load time; a test therefore sets those fields
 * first and then calls Open. BuildLevel publishes pointers to the new objects and raises a build
 * counter, by which a reload of the same scene can be told from the old copy. Analytics events are
 * recorded from SetUp on and filtered when a test asks for them.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "beatemup/enemy_ai.h"
#include "beatemup/level_ui.h"
#include "beatemup/unit.h"
#include "brawler/camera_follow.h"
#include "brawler/enemy_wave_system.h"
#include "brawler/level_complete_handler.h"
#include "brawler/level_hooks.h"
#include "core/analytics_manager.h"
#include "core/brumo_settings.h"
#include "core/service_container.h"
#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "scenes/game_scenes.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace brawler_testing {

using engine::GameObject;
using testing_support::Frames;
using testing_support::kFrame;

// Empty while no scene is active, so conditions that poll it during a scene change just stay
// false.
inline std::string ActiveName() {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

// A build like the brawler's ("InitScene", "MainMenu", "Level_1" .. "Level_20": level k from 0
// at build index k + 2) whose levels are small test levels: the player at x 0, and per wave a wall
// at x -10 (K + 1) and its enemies between the walls; the level runs towards decreasing x. The
// "LevelComplete" and "GameOver" screens, the fader and the hand pointer sit on the level canvas.
class LevelFixture : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Input::Install();
        // Short scene transitions keep the number of stepped frames low.
        Brumo::BrumoSettings::settings().transition_duration = 0.25f;
        // Subscribed before any level is loaded, because the "Start_Scene" event is sent while a
        // level starts.
        Brumo::AnalyticsManager::OnLogEvent += logger_;
        std::vector<engine::SceneInfo> list;
        list.push_back({"InitScene", [](engine::Scene&) {}, 2});
        list.push_back({"MainMenu", [](engine::Scene&) {}, 2});
        // Level_1 lands at build index 2 and Level_20 at 21, the last one. The callbacks hold the
        // fixture's address and run at load time, so each load sees the layout fields as they are
        // then.
        for (int i = 1; i <= 20; ++i) {
            list.push_back(
                {"Level_" + std::to_string(i), [this](engine::Scene&) { BuildLevel(); }, 2});
        }
        engine::SceneManager::SetBuildList(std::move(list));
        (void)Brumo::ServiceContainer::gameObject();
    }

    // Steps frames until `done` holds; false after `max_seconds` of virtual time.
    static bool StepUntil(const std::function<bool()>& done, double max_seconds = 10) {
        // The condition is tested before each step: if it already holds, no time passes, and
        // otherwise stepping stops right after the frame that fulfilled it.
        for (int i = 0; i < static_cast<int>(max_seconds / kFrame); ++i) {
            if (done()) return true;
            engine::World::Get().Step(kFrame);
        }
        // The loop ends on a step whose result has not been looked at yet.
        return done();
    }

    // Loads `name` directly and runs its first frame (starts, the wave system's first wave).
    void Open(const std::string& name) {
        // Taken before the load starts, so that the build belonging to this load is the one that
        // changes the count.
        const int before = builds;
        engine::SceneManager::LoadSceneAsync(name);
        // Also when it is the active scene already: the new copy must be up.
        const bool level = name.starts_with("Level_");
        // A failed assertion here leaves only Open, not the calling test, which then goes on with
        // the old pointers.
        ASSERT_TRUE(
            StepUntil([&] { return ActiveName() == name && (!level || builds != before); }));
        Frames(1);
    }

    // What the package does when a unit's death is over: the event, then the object goes.
    static void Destroyed(GameObject& unit) {
        // The event comes first, while the unit still exists. Its listeners run inside this call,
        // so tests can check the wave index straight after Destroyed, without a frame; the object
        // itself goes at the end of the frame.
        beatemup::Unit::OnUnitDestroy().Invoke(unit);
        engine::Destroy(unit);
    }

    // Keeps the order in which the events arrived, so tests can compare the whole sequence.
    [[nodiscard]] std::vector<std::string> LevelEvents() const {
        std::vector<std::string> messages;
        for (const auto& [name, fields] : events_) {
            if (name != "LogScreen" || fields.empty()) continue;
            // The level's own events, not the screen changes.
            std::string message = Brumo::ToString(fields.front().second);
            // The marker includes the underscore in front and the space behind. "Start_Scene
            // _Level_ Level_3" contains it, while a plain scene name such as "Level_3" does not.
            if (message.find("_Level_ ") != std::string::npos)
                messages.push_back(std::move(message));
        }
        return messages;
    }

    [[nodiscard]] bool Shown(const std::string& screen) const {
        // An object that doesn't exist counts as not shown, and so does one under a hidden parent.
        const GameObject* object = GameObject::FindByPath("Canvas/" + screen);
        return object != nullptr && object->activeInHierarchy();
    }

    // The level's layout: enemies per wave (the number of waves is its size).
    std::vector<int> enemies_per_wave{1, 1};
    // Paid on completion and printed on the complete screen. Like the layout above, it is copied
    // into the wave system by BuildLevel, so a change after Open only reaches the next build.
    int reward = 700;
    bool slow_motion = false;

    // Set up by BuildLevel for the test to look at.
    EnemyWaveSystem* system = nullptr;
    // These raw pointers refer to the level built last. Only BuildLevel sets them, so after a
    // change to a scene that isn't a level they must not be used.
    CameraFollow* camera = nullptr;
    beatemup::Unit* player = nullptr;
    beatemup::HandPointer* hand = nullptr;
    // walls[i] and enemies[i] belong to wave i.
    std::vector<engine::BoxVolume*> walls;
    std::vector<std::vector<GameObject*>> enemies;
    int builds = 0;  // levels built so far

private:
    // Runs as the load callback of each level scene. The wave system is built last because it
    // takes over the finished waves, and its start-up needs the camera, the player and the canvas
    // to be there.
    void BuildLevel() {
        ++builds;
        // Without clearing, index 0 would still mean the first wave of the previously built level.
        walls.clear();
        enemies.clear();
        GameObject& camera_object = GameObject::Create("Camera");
        camera_object.set_tag("MainCamera");
        camera_object.AddComponent<engine::Camera>();
        camera = &camera_object.AddComponent<CameraFollow>();
        camera->MinLeft = 5;
        camera->MaxRight = -100;
        camera->UseWaveAreaCollider = true;
        // Added to the wall's x: the first wall at -10 holds the camera at -8, the second at -20
        // holds it at -18.
        camera->AreaColliderViewOffset = 2;
        camera_object.AddComponent<beatemup::CamSlowMotionDelay>();

        auto& area = GameObject::Create("Area").AddComponent<engine::BoxVolume>();
        // Wide enough along x for the tests to put the player well past the walls, at -40 for
        // instance.
        area.size = {400, 10, 4};

        GameObject& player_object = GameObject::Create("Player");
        player_object.set_tag("Player");
        player = &player_object.AddComponent<beatemup::Unit>();
        player->team = beatemup::UnitType::Player;
        player->area = &area;
        // About a million points, so blows from the enemies don't end a test early; the death test
        // deals twice as much in one hit.
        player->maxHealth = player->health = 1 << 20;

        std::vector<EnemyWave> waves;
        for (std::size_t i = 0; i < enemies_per_wave.size(); ++i) {
            EnemyWave wave;
            wave.WaveName = "Wave" + std::to_string(i);
            GameObject& wall = GameObject::Create("Wall" + std::to_string(i));
            // Wall 0 stands at x -10, wall 1 at -20, and so on.
            wall.transform().localPosition = {-10.0f * static_cast<float>(i + 1), 0, 0};
            auto& volume = wall.AddComponent<engine::BoxVolume>();
            volume.size = {0.5f, 10, 6};
            // Walls start hidden; the wave system raises the one whose wave is current.
            wall.SetActive(false);
            wave.AreaCollider = &volume;
            walls.push_back(&volume);
            enemies.emplace_back();
            // A count of 0 leaves the wave with an empty list, which is a layout that the tests
            // use on purpose.
            for (int e = 0; e < enemies_per_wave[i]; ++e) {
                GameObject& enemy =
                    GameObject::Create("Enemy" + std::to_string(i) + "_" + std::to_string(e));
                // Wave 0 stands at -6, between the player at 0 and the wall at -10; wave 1 at -16,
                // between the walls at -10 and -20.
                enemy.transform().localPosition = {-10.0f * static_cast<float>(i) - 6, 0, 0};
                auto& unit = enemy.AddComponent<beatemup::Unit>();
                unit.team = beatemup::UnitType::Enemy;
                unit.area = &area;
                unit.maxHealth = unit.health = 1 << 20;
                enemy.AddComponent<beatemup::EnemyAI>();
                // The wave's own list goes to the wave system. The second list keeps the same
                // order for the tests, whatever the system does with its own.
                wave.EnemyList.emplace_back(&enemy);
                enemies.back().push_back(&enemy);
            }
            waves.push_back(std::move(wave));
        }

        GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
        // The name is the start of the path that Shown looks up, so both have to change together.
        GameObject& canvas = GameObject::Create("Canvas", engine::TransformKind::Rect);
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::GraphicRaycaster>();
        auto& manager = canvas.AddComponent<beatemup::UIManager>();
        GameObject& fader =
            GameObject::Create("Fader", canvas.transform(), engine::TransformKind::Rect);
        manager.fader = &fader.AddComponent<beatemup::UIFader>();
        GameObject& hand_object =
            GameObject::Create("Hand", canvas.transform(), engine::TransformKind::Rect);
        hand = &hand_object.AddComponent<beatemup::HandPointer>();
        GameObject& over =
            GameObject::Create("GameOver", canvas.transform(), engine::TransformKind::Rect);
        over.SetActive(false);
        GameObject& complete =
            GameObject::Create("LevelComplete", canvas.transform(), engine::TransformKind::Rect);
        auto& handler = complete.AddComponent<LevelCompleteHandler>();
        GameObject& coins =
            GameObject::Create("Coins", complete.transform(), engine::TransformKind::Rect);
        handler._coinsText = &coins.AddComponent<engine::Text>();
        complete.SetActive(false);
        // The keys are the screen names under which the level flow asks for these menus.
        manager.UIMenus = {{"GameOver", &over}, {"LevelComplete", &complete}};

        GameObject& system_object = GameObject::Create("WaveSystem");
        // Kept inactive while its fields are filled in. Otherwise the system could start up
        // without waves, and LevelHooks would not be in place from the start.
        system_object.SetActive(false);
        system = &system_object.AddComponent<EnemyWaveSystem>();
        system->EnemyWaves = std::move(waves);
        system->LevelRewardCash = reward;
        system->activateSlowMotionOnLastHit = slow_motion;
        system_object.AddComponent<Game::LevelHooks>();
        system_object.SetActive(true);
    }

    // Takes every event unfiltered; LevelEvents picks out the relevant ones later.
    void Record(const std::string& name, const Brumo::AnalyticsFields& fields) {
        events_.emplace_back(name, fields);
    }
    // Bound to this fixture and its Record method; SetUp adds it to the analytics event.
    engine::Delegate<Brumo::AnalyticsManager::LogEventSignature> logger_{this,
                                                                         &LevelFixture::Record};
    std::vector<std::pair<std::string, Brumo::AnalyticsFields>> events_;
};

}  // namespace brawler_testing
