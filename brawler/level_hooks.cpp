/*
 * Turns fight events into analytics, music and hit sounds. The three static events are joined on
 * enable and left on disable, so a disabled object is not called; Start reports the level and
 * launches the delayed music. The sound settings are read at the moment a sound is due, not kept
 * here.
 */
#include "brawler/level_hooks.h"

#include "audio/audio_controller.h"
#include "beatemup/level_ui.h"
#include "brawler/settings_data_store.h"
#include "core/analytics_manager.h"
#include "scenes/scene_loader_base.h"

namespace Game {

std::string LevelEventName() {
    return "Level_ " + Brumo::SceneManagement::SceneLoaderBase::GetCurrentSceneName();
}

void LevelHooks::OnEnable() {
    beatemup::Unit::OnUnitDeath().Add({this, &LevelHooks::OnUnitDeath});
    beatemup::UIManager::OnGameOver().Add({this, &LevelHooks::OnGameOver});
    beatemup::Unit::OnHit().Add({this, &LevelHooks::OnHit});
}

void LevelHooks::OnDisable() {
    beatemup::Unit::OnUnitDeath().Remove({this, &LevelHooks::OnUnitDeath});
    beatemup::UIManager::OnGameOver().Remove({this, &LevelHooks::OnGameOver});
    beatemup::Unit::OnHit().Remove({this, &LevelHooks::OnHit});
}

void LevelHooks::Start() {
    Brumo::AnalyticsCollection::SaveAnalitics("Start_Scene ", LevelEventName());
    StartCoroutine(MusicSoon());
}

engine::Routine LevelHooks::MusicSoon() {
    co_yield engine::WaitForSeconds{1.0f};
    // Read after the wait, so music switched off during that second stays silent.
    if (levelMusic.empty() || DataStore::SettingsDataStore::IsOffMusic()) co_return;
    Brumo::AudioController::PlayMusic(levelMusic, musicVolume, true);
    music_started_ = true;
}

void LevelHooks::OnUnitDeath(engine::GameObject& unit) {
    const auto* dead = unit.GetComponent<beatemup::Unit>();
    // The event is not limited to the player: objects without a Unit and units of other teams are
    // not reported.
    if (dead == nullptr || dead->team != beatemup::UnitType::Player) return;
    Brumo::AnalyticsCollection::SaveAnalitics("Player_Dead ", LevelEventName());
}

void LevelHooks::OnGameOver() {
    // The package hides every screen and shows "GameOver" right after this.
    Brumo::AnalyticsCollection::SaveAnalitics("Restart ", LevelEventName());
}

void LevelHooks::OnHit(engine::GameObject&, const beatemup::DamageObject& attack) {
    if (attack.hitSFX.empty() || DataStore::SettingsDataStore::IsOffSounds()) return;
    // One request list, reused: a fight lands hits many times a second.
    hit_sound_.resize(1);
    // Assigning into the kept string reuses its memory where it is large enough.
    hit_sound_.front() = attack.hitSFX;
    Brumo::AudioController::Play(hit_sound_)->AllowDuplicate(true).Start();
}

}  // namespace Game
