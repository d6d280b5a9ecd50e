// The brawler's shipped levels on the real build list: their plans, completing each one, the
// level's music and hit sounds.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "audio/audio_controller.h"
#include "beatemup/unit.h"
#include "brawler/enemy_wave_system.h"
#include "brawler/level_hooks.h"
#include "content/brawler_build.h"
#include "content/brawler_level_scene.h"
#include "content/brawler_sounds.h"
#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace brawler_level {

using engine::GameObject;
using engine::Prefs;
using testing_support::Frames;
using testing_support::kFrame;

// A non-empty BRUMO_TEST_CONTENT wins; set but empty counts as unset. Otherwise the path is built
// from this source file's own location: from tests/apps two steps up, then content/Resources.
std::filesystem::path ContentRoot() {
    if (const char* env = std::getenv("BRUMO_TEST_CONTENT"); env != nullptr && *env != '\0') {
        return env;
    }
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "content" / "Resources";
}

// Gives an empty name while no scene is active, so Open can compare names on every frame without a
// null check.
std::string ActiveName() {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

class BrawlerLevelTest : public testing_support::LogFixture {
protected:
    // The preferences live in memory, so a test neither reads nor leaves a store on disk. The
    // build list is set up last, once input, the content root and the language are in place, and
    // Open can load a level by name only after that.
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        engine::Input::Install();
        engine::Resources::SetRoot(ContentRoot().string());
        auto storage = std::make_shared<Brumo::Localization::LocalizationResources>();
        Brumo::LocalizationManager::set_storage(storage);
        storage->InitLanguage(Brumo::Language::English);
        content::SetupBrawlerBuild();
        (void)Brumo::ServiceContainer::gameObject();
    }

    // Loads the scene directly (no fade) and runs until its wave system has started.
    static EnemyWaveSystem& Open(const std::string& name) {
        engine::SceneManager::LoadSceneAsync(name);
        // Waits at most 600 frames and leaves as soon as the name matches. If the wanted scene is
        // already the active one, the loop ends at once, so a test that opens several levels uses
        // a different name each time.
        for (int i = 0; i < 600 && ActiveName() != name; ++i) Frames(1);
        EXPECT_EQ(ActiveName(), name);
        // One more frame after the scene turns active lets its objects start before the wave
        // system is looked up.
        Frames(1);
        auto* system = GameObject::FindObjectOfType<EnemyWaveSystem>();
        EXPECT_NE(system, nullptr);
        return *system;
    }

    // Every enemy of every wave falls, wave after wave, as the package reports it.
    static void BeatEveryWave(EnemyWaveSystem& system) {
        for (std::size_t w = 0; w < system.EnemyWaves.size(); ++w) {
            // A copy of the list, not a reference: the handlers of OnUnitDestroy may change the
            // wave's own list while this loop is still walking through it.
            const auto enemies = system.EnemyWaves[w].EnemyList;
            for (const auto& enemy : enemies) {
                // The event goes out first, while the enemy still exists, because its handlers
                // receive the object itself; only then is it destroyed.
                beatemup::Unit::OnUnitDestroy().Invoke(*enemy);
                engine::Destroy(enemy.get());
            }
            // A frame between waves gives the system time to notice that this one is beaten before
            // the enemies of the next begin to fall.
            Frames(1);
        }
    }
};

// Two different rules hold from one level to the next: the total number of enemies may stay the
// same but not drop, while enemy health must rise every time. Both counters start at 0, so level 1
// is already held to a health above 0.
TEST_F(BrawlerLevelTest, LevelsGrowHarder) {
    int previous_enemies = 0;
    int previous_health = 0;
    for (int n = 1; n <= content::kBrawlerLevels; ++n) {
        SCOPED_TRACE(n);
        const content::BrawlerLevelPlan plan = content::PlanBrawlerLevel(n);
        const auto areas = plan.enemiesPerWave.size();
        EXPECT_GE(areas, 1u);
        EXPECT_LE(areas, 4u);
        int enemies = 0;
        for (const int count : plan.enemiesPerWave) {
            EXPECT_GE(count, 1);
            enemies += count;
        }
        EXPECT_GE(enemies, previous_enemies);
        EXPECT_GT(plan.enemyHealth, previous_health);
        previous_enemies = enemies;
        previous_health = plan.enemyHealth;
    }
    // The number of areas is compared only between levels 1 and 20, since neighbouring levels may
    // have equally many.
    EXPECT_GT(content::PlanBrawlerLevel(20).enemiesPerWave.size(),
              content::PlanBrawlerLevel(1).enemiesPerWave.size());
    EXPECT_EQ(content::BrawlerLevelNumber("Level_7"), 7);
    // 0 is the answer for a name that is no playable level, be it a number past the last one or a
    // scene of another kind.
    EXPECT_EQ(content::BrawlerLevelNumber("Level_21"), 0);
    EXPECT_EQ(content::BrawlerLevelNumber("MainMenu"), 0);
}

TEST_F(BrawlerLevelTest, ABuiltLevelHoldsItsPlan) {
    EnemyWaveSystem& system = Open("Level_12");
    const content::BrawlerLevelPlan plan = content::PlanBrawlerLevel(12);
    ASSERT_EQ(system.EnemyWaves.size(), plan.enemiesPerWave.size());
    for (std::size_t w = 0; w < plan.enemiesPerWave.size(); ++w) {
        SCOPED_TRACE(w);
        const EnemyWave& wave = system.EnemyWaves[w];
        // Must stop the test on a mismatch: the lines below take the front of the list, which an
        // empty list does not have.
        ASSERT_EQ(wave.EnemyList.size(), static_cast<std::size_t>(plan.enemiesPerWave[w]));
        const auto* unit = wave.EnemyList.front()->GetComponent<beatemup::Unit>();
        // Health grows by a fixed step per wave on top of the level's own: the first wave has
        // exactly plan.enemyHealth, the third has that plus two steps.
        EXPECT_EQ(unit->maxHealth,
                  plan.enemyHealth + content::kWaveHealthStep * static_cast<int>(w));
        // Only the first wave may be awake when the level opens; the later ones are built but stay
        // inactive until their turn.
        EXPECT_EQ(wave.EnemyList.front()->activeSelf(), w == 0);
        EXPECT_NE(wave.AreaCollider.get(), nullptr);
    }
    EXPECT_EQ(system.LevelRewardCash, plan.reward);
    // The chosen fighter fights with its stats.
    const auto* player = GameObject::Find("Player")->GetComponent<beatemup::Unit>();
    EXPECT_EQ(player->maxHealth, 100);
    EXPECT_EQ(player->punch.damage, 12);
    for (const char* path : {"Canvas/GameOver", "Canvas/LevelComplete", "Canvas/PauseCanvas",
                             "Canvas/LevelComplete/NextButton", "Canvas/Controls/Punch",
                             "Canvas/PauseButton", "Canvas/HandPointer", "LevelCamera"}) {
        EXPECT_NE(GameObject::FindByPath(path), nullptr) << path;
    }
}

// k counts from 0 while level names count from 1. For k = 0 the scene is Level_1 at build index 2,
// and beating it stores CurrentLevelUnlocked 1 and three stars under LevelStar2, the key of the
// level that follows.
TEST_F(BrawlerLevelTest, CompletingLevelKUnlocksExactlyTheNext) {
    for (int k = 0; k < content::kBrawlerLevels; ++k) {
        SCOPED_TRACE(k);
        // Without clearing the store, GameScore would add up over the levels and could not be
        // compared with a single reward.
        Prefs::DeleteAll();
        const std::string name = "Level_" + std::to_string(k + 1);
        ASSERT_EQ(engine::SceneManager::GetBuildIndexByName(name), k + 2);
        EnemyWaveSystem& system = Open(name);
        BeatEveryWave(system);
        EXPECT_TRUE(system.completed());
        EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked", -1), k + 1);
        EXPECT_EQ(Prefs::GetInt("LevelStar" + std::to_string(k + 2), 0), 3);
        EXPECT_EQ(Prefs::GetInt("GameScore", 0), content::PlanBrawlerLevel(k + 1).reward);
    }
}

TEST_F(BrawlerLevelTest, MusicComesOneSecondInUnlessSwitchedOff) {
    // Each pass opens another level, because Open would not wait for a scene that is already
    // active.
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off);
        // The key holds "off", not "on": 1 silences the music.
        Prefs::SetInt("MUSIC_KEY", off ? 1 : 0);
        Open(off ? "Level_3" : "Level_2");
        const auto* hooks = GameObject::FindObjectOfType<Game::LevelHooks>();
        ASSERT_NE(hooks, nullptr);
        // The scene started a frame ago.
        Frames(58);
        EXPECT_FALSE(hooks->musicStarted());
        // Open ran one frame and the wait above 58, which makes 59 without music; this is the
        // 60th, where it must begin.
        Frames(1);
        EXPECT_EQ(hooks->musicStarted(), !off);
        EXPECT_EQ(
            Brumo::AudioController::IsSoundPlaying(content::brawler_sounds::kMenuMusic,
                                                   Brumo::AudioController::StreamGroup::MUSIC),
            !off);
        // Ends the music of the first pass, so that the second, with music off, cannot find it
        // still playing.
        Brumo::AudioController::Release(Brumo::AudioController::StreamGroup::MUSIC);
    }
}

TEST_F(BrawlerLevelTest, HitSoundsOnlyWhileSoundsAreOn) {
    Open("Level_1");
    GameObject& enemy = *GameObject::FindByPath("Areas/Area1/Enemy1");
    auto& player = *GameObject::Find("Player")->GetComponent<beatemup::Unit>();
    // Off comes first: a punch started with sounds on could still be playing when the silent case
    // is checked.
    for (const bool off : {true, false}) {
        SCOPED_TRACE(off);
        Prefs::SetInt("SOUNDS_KEY", off ? 1 : 0);
        // Raises the hit event directly with the player's punch, so no fight has to be played out.
        beatemup::Unit::OnHit().Invoke(enemy, player.punch);
        Frames(1);
        EXPECT_EQ(Brumo::AudioController::IsSoundPlaying(content::brawler_sounds::kPunch,
                                                         Brumo::AudioController::StreamGroup::FX),
                  !off);
    }
}

}  // namespace brawler_level
