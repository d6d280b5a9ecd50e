/*
 * Spawns the chosen fighter once, at scene start. The stored index is checked against the
 * templates, the template is instantiated, and the result is moved to this scene and position
 * before `player()` gives it out.
 */
#include "brawler/load_character.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/io/prefs.h"

void LoadCharacter::Start() {
    constexpr const char* kNoTemplate =
        "Please assign a default player prefab in the  playerSpawnPoint";
    if (PlayerCharacters.empty()) {
        engine::Log::Info(kNoTemplate);
        return;
    }
    int index = engine::Prefs::GetInt("CurrentCharacter", 0);
    if (index < 0 || static_cast<std::size_t>(index) >= PlayerCharacters.size()) {
        engine::Log::Warning("LoadCharacter: the stored fighter " + std::to_string(index) +
                             " is not among the " + std::to_string(PlayerCharacters.size()) +
                             " fighter templates; fighter 0 spawns");
        // Only the local index is corrected; the stored choice stays as it is.
        index = 0;
    }
    const engine::TemplatePtr& chosen = PlayerCharacters[static_cast<std::size_t>(index)];
    if (chosen == nullptr) {
        engine::Log::Info(kNoTemplate);
        return;
    }
    engine::GameObject& spawned = engine::Instantiate(*chosen);
    engine::Scene* own = gameObject().scene();
    // A new object need not land in this spawn point's scene, for example while several are
    // loaded.
    if (own != nullptr && spawned.scene() != own)
        engine::SceneManager::MoveGameObjectToScene(spawned, *own);
    spawned.transform().set_position(transform().position());
    player_ = spawned;
}
