#pragma once

#include <string>
#include <vector>

#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

// One area of a brawler level and the enemies that guard it. `AreaCollider` is the wall at the
// far end of the area (it holds the player and the camera inside); once the wave is beaten it
// becomes the gate to the next area. It may be missing.
struct EnemyWave {
    std::string WaveName;
    engine::Ref<engine::BoxVolume> AreaCollider;
    std::vector<engine::Ref<engine::GameObject>> EnemyList;  // the enemies still alive

    [[nodiscard]] bool waveComplete() const { return EnemyList.empty(); }
    // Removes `g` when it is listed (and any entry whose object is already gone).
    void RemoveEnemyFromWave(const engine::GameObject& g);
};

// The level's waves, fought in order: the player clears an area, walks through its gate, and the
// next wave appears; when the last enemy of the last wave is destroyed the level completes (once):
// "LevelStar" + the scene's build index = 3, `LevelRewardCash` added to "GameScore", the next
// level unlocked in "CurrentLevelUnlocked" (level k from 0 sits at build index k + 2), and after
// the slow motion and the fade the screen "LevelComplete" shows the reward. One per level scene;
// main thread only.
class EnemyWaveSystem : public engine::Component {
public:
    engine::Ref<engine::GameObject> LoadingCanvas;
    int WhatLevelThisIs = 1;
    int MaxAttackers = 3;
    int LevelRewardCash = 5000;  // coins paid for completing the level
    std::vector<EnemyWave> EnemyWaves;
    int currentWave = 0;
    bool activateSlowMotionOnLastHit = false;
    float effectDuration = 1.5f;
    bool loadNewLevel = false;  // on completion load `levelName` directly instead of the screen
    std::string levelName;
    int HowManyWaves = 0;
    bool fading = false;

    // The `levelName` of the running level.
    static inline std::string WhatLevelThisIsAt;

    // Hides the hand pointer and brings the current wave's enemies in; 0.1 seconds of game time
    // later the enemy tactics are set.
    void StartNewWave();
    // Opens the gate of the beaten area, raises the wall of the current one, moves the camera's
    // limit to it and shows the hand pointer.
    void UpdateAreaColliders();
    // A unit was destroyed: it leaves the current wave; the wave's last enemy ends the wave.
    void onUnitDestroy(engine::GameObject& g);
    // Every wave complete; true for no waves.
    [[nodiscard]] bool allWavesCompleted() const;
    void SetEnemyTactics();
    engine::Routine LevelComplete();
    // Two seconds on, the level's fader fades in over two seconds.
    engine::Routine FadeIn();
    void TransitionMilkButton() {}

    // The level completed (its rewards are stored).
    [[nodiscard]] bool completed() const { return completed_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void EndWave();
    engine::Routine TacticsSoon();
    bool completed_ = false;
};

// Attached by the wave system to the wall of a beaten area, now a trigger: the player walking in
// starts the next wave, and the gate is gone.
class AreaColliderTrigger : public engine::Component, public engine::ITriggerListener {
public:
    engine::Ref<::EnemyWaveSystem> EnemyWaveSystem;

    void OnTriggerEnter(engine::BoxVolume& other) override;
};
