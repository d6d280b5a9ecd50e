#pragma once

#include <string>
#include <vector>

#include "beatemup/unit.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

namespace Game {

// What the fighting package's level code reports to the game, on one object of the level scene:
// the level's start ("Start_Scene "), the player's death ("Player_Dead ") and, once the death is
// over and the game-over screen comes, the restart ("Restart ") to analytics, each with
// "Level_ " + the scene's name; the level's music one second of game time after the level is
// set up, unless "MUSIC_KEY" is set; and the sound of every landed hit, unless "SOUNDS_KEY" is
// set. Main thread only.
class LevelHooks : public engine::Component {
public:
    // The level's own music; empty: the level plays none.
    std::string levelMusic;
    float musicVolume = 1;

    // The level's music started (false while it waits, and when music is off).
    [[nodiscard]] bool musicStarted() const { return music_started_; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    engine::Routine MusicSoon();
    void OnUnitDeath(engine::GameObject& unit);
    void OnGameOver();
    void OnHit(engine::GameObject& unit, const beatemup::DamageObject& attack);
    bool music_started_ = false;
    std::vector<std::string> hit_sound_;
};

// "Level_ " + the current scene's name, the level argument of the level events.
[[nodiscard]] std::string LevelEventName();

}  // namespace Game
