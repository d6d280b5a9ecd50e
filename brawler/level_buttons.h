#pragma once

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

// The level's pause button and its canvas. Pausing only stops game time (time scale 0) and shows
// the canvas; the framework's pause manager is not involved. Restart and the main menu load their
// scene directly, not through the scene loader. Main thread only.
class PauseButton : public engine::Component {
public:
    engine::Ref<engine::GameObject> PauseCanvas;

    void PauseButtonn();
    void Resume();
    void Restart();
    // Loads "MainMenu".
    void MainMenu();

protected:
    void Start() override;

private:
    void ShowCanvas(bool shown);
};

namespace Game {

// While enabled, its button restarts the level through the game's scene loader.
class RestartButton : public engine::Component {
public:
    engine::Ref<engine::Button> _restartButton;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Restart();
    engine::Ref<engine::Button> listening_;
};

}  // namespace Game
