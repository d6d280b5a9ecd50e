/*
 * Handles the level's pause canvas and two ways to restart. PauseButton freezes the game through
 * the global time scale and undoes that in each way out of the pause; RestartButton hooks its
 * handler to a UI button while enabled and leaves through the scene loader.
 */
#include "brawler/level_buttons.h"

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "scenes/game_scenes.h"

// ---- PauseButton -------------------------------------------------------------------------------

void PauseButton::Start() { ShowCanvas(false); }

void PauseButton::ShowCanvas(bool shown) {
    if (engine::GameObject* canvas = PauseCanvas.get()) canvas->SetActive(shown);
}

void PauseButton::PauseButtonn() {
    engine::Time::set_timeScale(0);
    ShowCanvas(true);
}

void PauseButton::Resume() {
    engine::Time::set_timeScale(1);
    ShowCanvas(false);
}

void PauseButton::Restart() {
    // Nothing later in this class would lift the pause, so the scale must be 1 before the scene is
    // left.
    engine::Time::set_timeScale(1);
    if (const engine::Scene* scene = engine::SceneManager::GetActiveScene()) {
        engine::SceneManager::LoadSceneAsync(scene->name());
    }
    ShowCanvas(false);
}

void PauseButton::MainMenu() {
    engine::Time::set_timeScale(1);
    // The menu's scene is "MainMenu" (scene names are case-sensitive; there is no "menu").
    engine::SceneManager::LoadSceneAsync("MainMenu");
    ShowCanvas(false);
}

// ---- Game::RestartButton -----------------------------------------------------------------------

namespace Game {

void RestartButton::OnEnable() {
    // Remembers the button actually subscribed to, so OnDisable unhooks that one even if
    // `_restartButton` has been changed meanwhile.
    listening_ = _restartButton;
    if (engine::Button* button = listening_.get()) {
        button->onClick.Add({this, &RestartButton::Restart});
    }
}

void RestartButton::OnDisable() {
    if (engine::Button* button = listening_.get()) {
        button->onClick.Remove({this, &RestartButton::Restart});
    }
    listening_.reset();
}

void RestartButton::Restart() {
    Brumo::SceneLoader::SwitchToScene(Brumo::SceneLoader::GetCurrentScene(), -1.0f);
}

}  // namespace Game
