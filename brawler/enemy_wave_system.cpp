/*
 * Runs a level as a chain of waves driven by unit deaths. Awake hides the enemies, Start opens the
 * first area and wave, and each destroyed unit is struck from the current wave; an empty wave
 * moves `currentWave` on and turns its wall into a gate. Walking through that gate calls
 * StartNewWave, so the index changes at the kill but the enemies appear at the gate. When no wave
 * has enemies left, a coroutine stores the rewards first and plays the ending after.
 */
#include "brawler/enemy_wave_system.h"

#include <algorithm>
#include <string>

#include "beatemup/enemy_ai.h"
#include "beatemup/level_ui.h"
#include "beatemup/unit.h"
#include "brawler/camera_follow.h"
#include "brawler/level_complete_handler.h"
#include "core/analytics_manager.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/io/prefs.h"
#include "scenes/scene_loader_base.h"

namespace {

// The static makes the registration happen once, though Awake and Start of every level call this.
void RegisterReset() {
    static const bool kReset = engine::StaticReset::Register(
        engine::StaticReset::Layer::Game, [] { EnemyWaveSystem::WhatLevelThisIsAt.clear(); });
    (void)kReset;
}

std::string LevelArgument() {
    return "Level_ " + Brumo::SceneManagement::SceneLoaderBase::GetCurrentSceneName();
}

}  // namespace

// ---- EnemyWave ---------------------------------------------------------------------------------

void EnemyWave::RemoveEnemyFromWave(const engine::GameObject& g) {
    // Compares addresses, so `g` must still be a live object here; entries that already read null
    // go too, or they would keep the wave from ever being empty.
    std::erase_if(EnemyList, [&g](const engine::Ref<engine::GameObject>& enemy) {
        const engine::GameObject* object = enemy.get();
        return object == nullptr || object == &g;
    });
}

// ---- EnemyWaveSystem ---------------------------------------------------------------------------

void EnemyWaveSystem::Awake() {
    RegisterReset();
    if (!enabled()) return;
    for (EnemyWave& wave : EnemyWaves) {
        // Empty handles go first: the loop below dereferences each entry unchecked, and a wave of
        // nothing but dead entries would not count as complete.
        std::erase_if(wave.EnemyList,
                      [](const engine::Ref<engine::GameObject>& enemy) { return !enemy; });
        for (const auto& enemy : wave.EnemyList) enemy->SetActive(false);
    }
}

void EnemyWaveSystem::OnEnable() {
    beatemup::Unit::OnUnitDestroy().Add({this, &EnemyWaveSystem::onUnitDestroy});
}

void EnemyWaveSystem::OnDisable() {
    beatemup::Unit::OnUnitDestroy().Remove({this, &EnemyWaveSystem::onUnitDestroy});
}

void EnemyWaveSystem::Start() {
    RegisterReset();
    WhatLevelThisIsAt = levelName;
    currentWave = 0;
    // Before StartNewWave, which hides the hand pointer that this call shows; the other way round
    // it would stay visible during the first fight.
    UpdateAreaColliders();
    HowManyWaves = 0;
    StartNewWave();
}

void EnemyWaveSystem::StartNewWave() {
    if (auto* hand = engine::GameObject::FindObjectOfType<beatemup::HandPointer>()) {
        hand->HandActive = false;
    }
    if (currentWave < 0 || currentWave >= static_cast<int>(EnemyWaves.size())) return;
    EnemyWave& wave = EnemyWaves[static_cast<std::size_t>(currentWave)];
    for (const auto& enemy : wave.EnemyList) {
        if (engine::GameObject* object = enemy.get()) object->SetActive(true);
    }
    StartCoroutine(TacticsSoon());
}

engine::Routine EnemyWaveSystem::TacticsSoon() {
    co_yield engine::WaitForSeconds{0.1f};
    SetEnemyTactics();
}

void EnemyWaveSystem::SetEnemyTactics() { beatemup::EnemyManager::SetEnemyTactics(MaxAttackers); }

void EnemyWaveSystem::UpdateAreaColliders() {
    const auto count = static_cast<int>(EnemyWaves.size());
    // The wall of the beaten area becomes the gate to the next one.
    if (currentWave > 0 && currentWave - 1 < count) {
        // With `currentWave` 1, the wall of wave 0 becomes a trigger here and the wall of wave 1
        // goes up below.
        if (engine::BoxVolume* wall =
                EnemyWaves[static_cast<std::size_t>(currentWave - 1)].AreaCollider.get()) {
            wall->isTrigger = true;
            wall->set_enabled(true);
            auto* gate = wall->GetComponent<AreaColliderTrigger>();
            // A trigger component already on the wall is reused; two of them would each react to
            // the player.
            if (gate == nullptr) gate = &wall->gameObject().AddComponent<AreaColliderTrigger>();
            gate->EnemyWaveSystem = this;
        }
    }
    engine::BoxVolume* current = nullptr;
    if (currentWave >= 0 && currentWave < count) {
        current = EnemyWaves[static_cast<std::size_t>(currentWave)].AreaCollider.get();
        if (current != nullptr) current->gameObject().SetActive(true);
    }
    if (auto* camera = engine::GameObject::FindObjectOfType<CameraFollow>()) {
        // Null for an area without a wall; the camera then falls back to its `MaxRight`.
        camera->CurrentAreaCollider = current;
    }
    if (auto* hand = engine::GameObject::FindObjectOfType<beatemup::HandPointer>()) {
        hand->HandActive = true;
        hand->startTime = engine::Time::time() + hand->delayBeforeStart;
    }
}

void EnemyWaveSystem::onUnitDestroy(engine::GameObject& g) {
    // Tested before the removal, so a unit that falls after the last wave, such as the player,
    // cannot end the level a second time.
    if (allWavesCompleted()) return;
    if (currentWave < 0 || currentWave >= static_cast<int>(EnemyWaves.size())) return;
    EnemyWave& wave = EnemyWaves[static_cast<std::size_t>(currentWave)];
    wave.RemoveEnemyFromWave(g);
    // A unit of no wave leaves a wave with enemies as it is; a wave without any is beaten by
    // the next unit to fall, whichever it is.
    if (!wave.waveComplete()) return;
    EndWave();
}

void EnemyWaveSystem::EndWave() {
    // Moves on before the update, since UpdateAreaColliders takes `currentWave - 1` as the beaten
    // wave.
    ++currentWave;
    if (allWavesCompleted()) {
        StartCoroutine(LevelComplete());
    } else {
        UpdateAreaColliders();
    }
}

bool EnemyWaveSystem::allWavesCompleted() const {
    return std::all_of(EnemyWaves.begin(), EnemyWaves.end(),
                       [](const EnemyWave& wave) { return wave.waveComplete(); });
}

engine::Routine EnemyWaveSystem::LevelComplete() {
    // Only the first completion pays.
    if (completed_) co_return;
    // Set before the first wait, so a second run started during the ending stops at the test
    // above.
    completed_ = true;
    engine::Log::Info("Level Complete");
    Brumo::AnalyticsCollection::SaveAnalitics("Level_Complited ", LevelArgument());

    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    const int build_index = scene != nullptr ? scene->buildIndex() : -1;
    // Rewards are stored ahead of the waits below, so leaving the scene during the slow motion or
    // the fade does not cost them.
    engine::Prefs::SetInt("LevelStar" + std::to_string(build_index), 3);
    engine::Prefs::SetInt("GameScore", engine::Prefs::GetInt("GameScore", 0) + LevelRewardCash);
    // Level 0 at build index 2 writes 1, which opens level 1; replaying it with 3 stored leaves
    // the 3, since 1 >= 3 fails.
    if (build_index - 1 >= engine::Prefs::GetInt("CurrentLevelUnlocked", 0)) {
        engine::Prefs::SetInt("CurrentLevelUnlocked", build_index - 1);
    }
    Brumo::NextFrameCall::SavePrefs();

    beatemup::CamSlowMotionDelay* slow =
        activateSlowMotionOnLastHit ? beatemup::CamSlowMotionDelay::OnMainCamera() : nullptr;
    if (slow != nullptr) {
        slow->StartSlowMotionDelay(effectDuration);
        co_yield engine::WaitForSeconds{effectDuration};
    }
    co_yield engine::WaitForSeconds{1.0f};

    if (beatemup::UIManager* manager = beatemup::UIManager::Instance()) {
        if (beatemup::UIFader* fader = manager->fader.get()) {
            fader->Fade(beatemup::FadeType::FadeOut, 2);
        }
        // As long as the fade, so the players vanish behind a dark screen.
        co_yield engine::WaitForSeconds{2.0f};
    }

    for (engine::GameObject* player : engine::GameObject::FindGameObjectsWithTag("Player")) {
        engine::Destroy(player);
    }

    if (loadNewLevel) {
        if (!levelName.empty()) engine::SceneManager::LoadSceneAsync(levelName);
        co_return;
    }
    if (beatemup::UIManager* manager = beatemup::UIManager::Instance()) {
        manager->DisableAllScreens();
        manager->ShowMenu("LevelComplete");
        if (LevelCompleteHandler* handler = LevelCompleteHandler::Instance()) {
            handler->SetComplitedCoins(LevelRewardCash);
        }
    }
}

engine::Routine EnemyWaveSystem::FadeIn() {
    co_yield engine::WaitForSeconds{2.0f};
    if (beatemup::UIManager* manager = beatemup::UIManager::Instance()) {
        if (beatemup::UIFader* fader = manager->fader.get()) {
            fader->Fade(beatemup::FadeType::FadeIn, 2);
        }
    }
}

// ---- AreaColliderTrigger -----------------------------------------------------------------------

void AreaColliderTrigger::OnTriggerEnter(engine::BoxVolume& other) {
    ::EnemyWaveSystem* system = EnemyWaveSystem.get();
    // Two players walking in on one frame open the gate once.
    if (!other.CompareTag("Player") || system == nullptr || IsDestroying()) return;
    system->StartNewWave();
    // Destroying the object takes the wall away with the trigger, and marks it for the
    // IsDestroying test above.
    engine::Destroy(gameObject());
}
