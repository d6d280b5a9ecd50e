// The level flow around the fighting package: waves and gates, the level's completion and its
// rewards, the complete and game-over screens and their scene changes, the level events.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brawler/level_buttons.h"
#include "level_fixture.h"

namespace brawler_testing {
namespace {

using engine::Prefs;
using testing::ElementsAre;

class LevelFlowTest : public LevelFixture {};

// ---- waves and gates ---------------------------------------------------------------------------

TEST_F(LevelFlowTest, FirstWaveComesInAndTheOthersWait) {
    // The layout must be set before Open, since the level is built during the load.
    enemies_per_wave = {2, 1};
    Open("Level_3");
    EXPECT_EQ(system->currentWave, 0);
    EXPECT_EQ(EnemyWaveSystem::WhatLevelThisIsAt, system->levelName);
    EXPECT_TRUE(enemies[0][0]->activeSelf());
    EXPECT_TRUE(enemies[0][1]->activeSelf());
    EXPECT_FALSE(enemies[1][0]->activeSelf());
    // The first area's wall stands; the next one's does not yet.
    EXPECT_TRUE(walls[0]->gameObject().activeSelf());
    EXPECT_FALSE(walls[0]->isTrigger);
    EXPECT_FALSE(walls[1]->gameObject().activeSelf());
    EXPECT_EQ(camera->CurrentAreaCollider.get(), walls[0]);
    // Shown by the area's set-up, hidden again as its wave starts.
    EXPECT_FALSE(hand->HandActive);
}

TEST_F(LevelFlowTest, NoWavesIsCompleteAndNothingHappens) {
    enemies_per_wave = {};
    Open("Level_3");
    // With no waves the question is trivially true, yet completion is only handled when a unit
    // falls during a wave. The checks below show that neither a star nor a screen results.
    EXPECT_TRUE(system->allWavesCompleted());
    GameObject& stray = GameObject::Create("Stray");
    Destroyed(stray);
    // Four seconds, longer than the three that lie between completion and its screen.
    Frames(240);
    EXPECT_EQ(system->currentWave, 0);
    EXPECT_FALSE(Prefs::HasKey("LevelStar4"));
    EXPECT_FALSE(Shown("LevelComplete"));
}

TEST_F(LevelFlowTest, AnEmptyWaveIsBeatenByTheNextUnitToFall) {
    enemies_per_wave = {0, 1};
    Open("Level_3");
    // An empty wave isn't skipped at the start: the system waits on it like on any other until a
    // unit's fall makes it count again.
    EXPECT_EQ(system->currentWave, 0);
    EXPECT_FALSE(walls[0]->isTrigger);
    EXPECT_EQ(camera->CurrentAreaCollider.get(), walls[0]);
    // Removing a unit that is no enemy of it leaves the empty wave complete, so it advances.
    GameObject& stray = GameObject::Create("Stray");
    Destroyed(stray);
    EXPECT_EQ(system->currentWave, 1);
    // Advancing turns the solid wall into a trigger and adds the component that notices the player
    // walking in, which makes the old wall the gate to the next wave.
    EXPECT_TRUE(walls[0]->isTrigger);
    EXPECT_NE(walls[0]->GetComponent<AreaColliderTrigger>(), nullptr);
    EXPECT_EQ(camera->CurrentAreaCollider.get(), walls[1]);
    EXPECT_FALSE(enemies[1][0]->activeSelf()) << "the next wave waits for the gate";
    EXPECT_FALSE(system->completed());
}

TEST_F(LevelFlowTest, AUnitOfNoWaveChangesNothing) {
    enemies_per_wave = {1, 1};
    Open("Level_3");
    GameObject& stray = GameObject::Create("Stray");
    // Neither the stray nor the player is in the wave's list, so the list keeps its one enemy and
    // the wave stays. This is the counterpart to the empty wave above, where any fall is enough.
    Destroyed(stray);
    Destroyed(player->gameObject());
    Frames(1);
    EXPECT_EQ(system->currentWave, 0);
    EXPECT_EQ(system->EnemyWaves[0].EnemyList.size(), 1u);
    EXPECT_FALSE(walls[0]->isTrigger);
    EXPECT_EQ(camera->CurrentAreaCollider.get(), walls[0]);
}

TEST_F(LevelFlowTest, TheLastEnemyOfAWaveOpensTheGateAndMovesTheCameraLimit) {
    enemies_per_wave = {2, 1};
    Open("Level_3");
    Frames(30);  // the camera has found the player
    // Held at the first wall (x -10) plus the view offset.
    player->transform().localPosition = {-40, 0, 0};
    // Ten seconds of easing towards a player who is far beyond the wall.
    Frames(600);
    EXPECT_NEAR(camera->transform().position().x, -8, 1e-4);

    Destroyed(*enemies[0][0]);
    Frames(1);
    EXPECT_EQ(system->currentWave, 0) << "one enemy of the wave is still up";
    Destroyed(*enemies[0][1]);
    // No frame is stepped between the last fall and this check: the system advances inside the
    // destruction event.
    EXPECT_EQ(system->currentWave, 1);
    EXPECT_TRUE(walls[0]->isTrigger);
    ASSERT_NE(walls[0]->GetComponent<AreaColliderTrigger>(), nullptr);
    EXPECT_TRUE(walls[1]->gameObject().activeSelf());
    EXPECT_EQ(camera->CurrentAreaCollider.get(), walls[1]);
    EXPECT_TRUE(hand->HandActive);
    // Holds exactly because no frame has passed since the hand was switched on, so the current
    // time is still the one it used.
    EXPECT_FLOAT_EQ(hand->startTime, engine::Time::time() + hand->delayBeforeStart);
    EXPECT_FALSE(enemies[1][0]->activeSelf()) << "the next wave waits for the gate";
    Frames(600);
    // The limit has moved on to the second wall: -20 plus the offset of 2.
    EXPECT_NEAR(camera->transform().position().x, -18, 1e-4);

    // Walking into the gate brings the next wave, and the gate is gone.
    player->transform().localPosition = {-10, 0, 0};
    // The overlap with the gate is noticed in this frame, and the enemies are switched on in the
    // same one.
    Frames(1);
    EXPECT_TRUE(enemies[1][0]->activeSelf());
    EXPECT_FALSE(hand->HandActive);
    Frames(1);
    EXPECT_EQ(GameObject::Find("Wall0"), nullptr);
    // The enemy tactics follow 0.1 seconds of game time after the wave came in.
    EXPECT_EQ(beatemup::EnemyManager::AttackerCount(), 0);
    // A tenth of a second is six frames. One has passed since the wave came in, these four make
    // five, and the next brings the first attacker.
    Frames(4);
    EXPECT_EQ(beatemup::EnemyManager::AttackerCount(), 0);
    Frames(1);
    EXPECT_EQ(beatemup::EnemyManager::AttackerCount(), 1);
}

TEST_F(LevelFlowTest, TwoPlayersInTheGateBringTheNextWaveOnce) {
    enemies_per_wave = {1, 1, 1};
    Open("Level_3");
    Destroyed(*enemies[0][0]);
    ASSERT_EQ(system->currentWave, 1);
    // Has the tag and a volume of its own, which is what it takes to set off the gate as a second
    // player would.
    GameObject& second = GameObject::Create("Player2");
    second.set_tag("Player");
    second.AddComponent<engine::BoxVolume>();
    second.transform().localPosition = {-10, 0, 0};
    player->transform().localPosition = {-10, 0, 0};
    Frames(1);
    // Entering the gate doesn't advance the index; that happened when wave 0 fell. A gate reacting
    // to both players must not bring in wave 2 either.
    EXPECT_EQ(system->currentWave, 1);
    EXPECT_TRUE(enemies[1][0]->activeSelf());
    EXPECT_FALSE(enemies[2][0]->activeSelf());
    EXPECT_FALSE(system->completed());
    Frames(1);
    EXPECT_EQ(GameObject::Find("Wall0"), nullptr);
}

// ---- completion --------------------------------------------------------------------------------

TEST_F(LevelFlowTest, TheLastEnemyCompletesTheLevelOnce) {
    // One wave with one enemy, so a single fall completes the level.
    enemies_per_wave = {1};
    Prefs::SetInt("GameScore", 1000);
    Open("Level_3");  // build index 4
    Destroyed(*enemies[0][0]);
    EXPECT_TRUE(system->completed());
    // The star key carries the build index: Level_3 has index 4, hence "LevelStar4".
    EXPECT_EQ(Prefs::GetInt("LevelStar4", 0), 3);
    // The 1000 stored coins plus the fixture's reward of 700.
    EXPECT_EQ(Prefs::GetInt("GameScore", 0), 1700);
    // Counted from 0, Level_3 is level 2, so its completion opens level 3.
    EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked", 0), 3);
    EXPECT_THAT(LevelEvents(),
                ElementsAre("Start_Scene _Level_ Level_3", "Level_Complited _Level_ Level_3"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Info, "Level Complete"));

    // Later destructions pay nothing more.
    GameObject& stray = GameObject::Create("Stray");
    Destroyed(stray);
    // Called directly as well as through the event, because the guard against a second payment has
    // to sit in the handler itself.
    system->onUnitDestroy(stray);
    EXPECT_EQ(Prefs::GetInt("GameScore", 0), 1700);

    // One second, then the fader darkens the screen over two; then the players go and the
    // screen shows the reward.
    const beatemup::UIFader& fader = *beatemup::UIManager::Instance()->fader;
    // 59 frames check the last moment before the one-second wait ends, and the 60th starts the
    // fade. The two seconds of fading are checked in the same way at 119 and 120 frames.
    Frames(59);
    EXPECT_FALSE(fader.fading());
    Frames(1);
    EXPECT_TRUE(fader.fading());
    Frames(119);
    EXPECT_FALSE(Shown("LevelComplete"));
    EXPECT_NE(GameObject::Find("Player"), nullptr);
    Frames(1);
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_FALSE(Shown("GameOver"));
    EXPECT_EQ(GameObject::Find("Player"), nullptr);
    // Shows this level's reward, not the balance of 1700.
    EXPECT_EQ(
        GameObject::FindByPath("Canvas/LevelComplete/Coins")->GetComponent<engine::Text>()->text,
        "700");
    // Ten more seconds with the screen up: no second payment and no third level event.
    Frames(600);
    EXPECT_EQ(Prefs::GetInt("GameScore", 0), 1700);
    EXPECT_EQ(LevelEvents().size(), 2u);
}

TEST_F(LevelFlowTest, TheUnlockOnlyEverGoesUp) {
    const struct {
        const char* level;
        int stored;    // "CurrentLevelUnlocked" before
        int expected;  // and after
    } rows[] = {
        {"Level_1", 0, 1},    // level 0 opens level 1
        {"Level_3", 3, 3},    // the level after it is already open
        {"Level_3", 7, 7},    // an earlier level replayed
        {"Level_19", 2, 19},  // level 18 opens the last one
        {"Level_20", 19, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.level) + " with " + std::to_string(row.stored));
        // Each row completes a level, so the stars, coins and unlock of the previous row have to
        // go first.
        Prefs::DeleteAll();
        Prefs::SetInt("CurrentLevelUnlocked", row.stored);
        enemies_per_wave = {1};
        Open(row.level);
        Destroyed(*enemies[0][0]);
        // The result is the greater of the stored value and the level's number from 0 plus one.
        // Level_3 offers 3: a stored 3 or 7 stays as it is. Level_19 offers 19, which replaces the
        // stored 2.
        EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked", -1), row.expected);
        Frames(2);
    }
}

TEST_F(LevelFlowTest, SlowMotionOnTheLastHitComesFirst) {
    enemies_per_wave = {1};
    slow_motion = true;
    Open("Level_2");
    Destroyed(*enemies[0][0]);
    // Set inside the destruction event, before a further frame has run.
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
    // A limit of twenty seconds instead of ten, since the slow motion comes before the usual wait
    // and fade.
    ASSERT_TRUE(StepUntil([&] { return Shown("LevelComplete"); }, 20));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(Prefs::GetInt("LevelStar3", 0), 3);
}

TEST_F(LevelFlowTest, LoadNewLevelLoadsItsSceneInsteadOfTheScreen) {
    enemies_per_wave = {1};
    Open("Level_2");
    // Both fields are changed on the running system after Open, as the level name is set from the
    // active scene when the level starts. From here on it names the target.
    system->loadNewLevel = true;
    system->levelName = "Level_7";
    Destroyed(*enemies[0][0]);
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "Level_7"; }));
}

// ---- the complete screen's buttons -------------------------------------------------------------

TEST_F(LevelFlowTest, CompleteScreenGoesOnRestartsOrLeaves) {
    const struct {
        const char* level;
        // The handler method behind the pressed button, called through a member pointer so that
        // one loop covers them all.
        void (LevelCompleteHandler::*press)();
        const char* arrives;
    } rows[] = {
        {"Level_3", &LevelCompleteHandler::LoadNextLevel, "Level_4"},
        // After the last level the next value names no scene: the first scene of the settings.
        {"Level_20", &LevelCompleteHandler::LoadNextLevel, "MainMenu"},
        {"Level_5", &LevelCompleteHandler::RestartLevel, "Level_5"},
        {"Level_5", &LevelCompleteHandler::GotoMainMenu, "MainMenu"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        enemies_per_wave = {1};
        Open(row.level);
        // Taken after Open, so the row that restarts Level_5 has to see one more build; its name
        // alone would match at once.
        const int before = builds;
        Destroyed(*enemies[0][0]);
        ASSERT_TRUE(StepUntil([&] { return Shown("LevelComplete"); }));
        LevelCompleteHandler* handler = LevelCompleteHandler::Instance();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->loadedlevelInt, engine::SceneManager::GetActiveScene()->buildIndex());
        (handler->*row.press)();
        // Also waits for the scene loader to finish, because the next row starts a load of its
        // own. The build count matters only where the target has the same name as the level just
        // played.
        ASSERT_TRUE(StepUntil([&] {
            return ActiveName() == row.arrives && !Brumo::SceneLoader::IsLoadingLevel() &&
                   (row.arrives != std::string(row.level) || builds != before);
        }));
        // Covers the step past Level_20 as well: it has the last build index, 21, so index 22 must
        // not be handed to the loader as a missing scene.
        EXPECT_EQ(log_->Count(engine::LogType::Error, "Switch to Null scene is impossible!"), 0u);
    }
}

// ---- the player's death ------------------------------------------------------------------------

TEST_F(LevelFlowTest, ThePlayersDeathShowsGameOverAndRestartRestarts) {
    enemies_per_wave = {1};
    Open("Level_3");
    // 1 << 21 is twice the player's 1 << 20 health, so one hit is fatal.
    beatemup::DamageObject lethal(1 << 21, nullptr);
    ASSERT_TRUE(player->Hit(lethal));
    EXPECT_THAT(LevelEvents(),
                ElementsAre("Start_Scene _Level_ Level_3", "Player_Dead _Level_ Level_3"));
    // The package's death lasts `deathTime`; then the restart event and the game-over screen.
    Frames(89);
    EXPECT_FALSE(Shown("GameOver"));
    EXPECT_EQ(LevelEvents().size(), 2u);
    Frames(1);
    EXPECT_TRUE(Shown("GameOver"));
    EXPECT_FALSE(Shown("LevelComplete"));
    EXPECT_THAT(LevelEvents(),
                ElementsAre("Start_Scene _Level_ Level_3", "Player_Dead _Level_ Level_3",
                            "Restart _Level_ Level_3"));
    // Losing must not run the completion path, which would pay the reward.
    EXPECT_FALSE(system->completed());

    // The game-over screen's restart goes through the scene loader.
    GameObject& button_object = GameObject::Create("Restart", engine::TransformKind::Rect);
    auto& button = button_object.AddComponent<engine::Button>();
    // Inactive while the button reference is filled in, because the component starts to listen
    // when it is enabled.
    button_object.SetActive(false);
    button_object.AddComponent<Game::RestartButton>()._restartButton = &button;
    button_object.SetActive(true);
    // The restart leads to a scene of the same name, so only a raised build count proves that the
    // level was loaded anew.
    const int before = builds;
    button.onClick.Invoke();
    EXPECT_TRUE(Brumo::SceneLoader::IsLoadingLevel());
    ASSERT_TRUE(StepUntil([&] { return builds != before && ActiveName() == "Level_3"; }));
}

TEST_F(LevelFlowTest, RestartButtonListensOnlyWhileEnabled) {
    enemies_per_wave = {1};
    Open("Level_3");
    GameObject& object = GameObject::Create("Restart", engine::TransformKind::Rect);
    auto& button = object.AddComponent<engine::Button>();
    object.SetActive(false);
    auto& restart = object.AddComponent<Game::RestartButton>();
    restart._restartButton = &button;
    object.SetActive(true);
    // Disabling has to take the listener off again; if it stayed, the click below would start a
    // load.
    restart.set_enabled(false);
    button.onClick.Invoke();
    EXPECT_FALSE(Brumo::SceneLoader::IsLoadingLevel());
}

// ---- pause -------------------------------------------------------------------------------------

TEST_F(LevelFlowTest, PauseStopsGameTimeAndTheButtonsLoadDirectly) {
    enemies_per_wave = {1};
    Open("Level_3");
    GameObject& canvas = GameObject::Create("PauseCanvas");
    GameObject& object = GameObject::Create("PauseButton");
    // The canvas must be assigned before the component's start, which hides it.
    object.SetActive(false);
    auto& pause = object.AddComponent<PauseButton>();
    pause.PauseCanvas = &canvas;
    object.SetActive(true);
    Frames(1);
    EXPECT_FALSE(canvas.activeSelf()) << "hidden at start";

    pause.PauseButtonn();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0);
    EXPECT_TRUE(canvas.activeSelf());
    const float before = engine::Time::time();
    // Frames go on being stepped while paused; the point is that game time doesn't move with them.
    Frames(30);
    EXPECT_FLOAT_EQ(engine::Time::time(), before);
    pause.Resume();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(canvas.activeSelf());

    pause.PauseButtonn();
    pause.MainMenu();
    // The time scale outlives the scene, so it has to be back at 1 before leaving; otherwise the
    // menu would come up with game time standing still.
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(canvas.activeSelf());
    EXPECT_FALSE(Brumo::SceneLoader::IsLoadingLevel()) << "not through the scene loader";
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "MainMenu"; }));
}

TEST_F(LevelFlowTest, PauseRestartLoadsTheLevelAgain) {
    enemies_per_wave = {1};
    Open("Level_6");
    GameObject& object = GameObject::Create("PauseButton");
    auto& pause = object.AddComponent<PauseButton>();
    // No PauseCanvas is assigned here, so pausing and restarting also have to cope with an empty
    // reference.
    pause.PauseButtonn();
    const int before = builds;
    pause.Restart();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(Brumo::SceneLoader::IsLoadingLevel());
    ASSERT_TRUE(StepUntil([&] { return builds != before && ActiveName() == "Level_6"; }));
}

}  // namespace
}  // namespace brawler_testing
