#pragma once

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

// The level-complete screen: shows the coins the level paid and offers the next level, the same
// level again or the main menu, each through the game's scene loader with its default transition.
// Main thread only.
class LevelCompleteHandler : public engine::Component {
public:
    engine::Ref<engine::Text> _coinsText;
    int loadedlevelInt = 0;  // the build index of the level it stands in

    // The last one created (null once it is gone).
    [[nodiscard]] static LevelCompleteHandler* Instance();

    void SetComplitedCoins(int coins);
    // The scene whose `Scenes` value follows the current one. After the last level that value
    // names no scene, and the loader falls back to the settings' first scene.
    void LoadNextLevel();
    void RestartLevel();
    void GotoMainMenu();

protected:
    void Awake() override;
};
