#pragma once

#include <optional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"
#include "scenes/game_scenes.h"

namespace Brumo {

// A button that changes scene when clicked (it needs a raycast-target graphic on its object or
// a child). The target is `safeTarget` when set, else the member `target`; the switch uses the
// settings' fade duration. With `resetGameMode` the analytics game mode goes back to 0 first.
// Main thread only.
class GoToSceneButton : public engine::Component, public engine::IPointerClickHandler {
public:
    std::string safeTarget;
    bool resetGameMode = false;
    Scenes target = Scenes::None;

    void OnPointerClick(const engine::PointerEventData& data) override;
    // What a click does, for callers without a pointer.
    void OnClick();
};

// Goes to another scene on the Escape / back key while enabled: `sceneName` when set, else the
// member `target_scene`, with the settings' fade duration. With neither set the target is "None",
// which the loader refuses with its logged error. A press during a running scene switch is
// ignored. Main thread only.
class SwitchBackToScene : public engine::Component {
public:
    std::string sceneName;
    Scenes target_scene = Scenes::None;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnKey(engine::KeyCode key);
};

// The first component of a scene that boots into "Menu": two seconds of game time after it
// starts, it loads "Menu" with the engine directly (not through the scene loader).
class init : public engine::Component {
protected:
    void Start() override;

private:
    static engine::Routine OpenMenu();
};

// The car career's loading scene: loads `levelName` with activation held and shows the progress
// on `progressSlider` (a fifth of the load progress until the load is ready, then easing towards
// full). Two seconds of game time after the load became ready, OpenScene lets it activate.
class AsyncLoad : public engine::Component {
public:
    // The scene the loading scene opens; the car career sets it before opening "Loading".
    static inline std::string levelName;

    engine::SceneLoadPtr asyncLoad;
    engine::Ref<engine::Slider> progressSlider;

    // Lets the held load activate.
    void OpenScene();
    // Game time at which OpenScene runs, once the load is ready.
    [[nodiscard]] std::optional<double> openSceneAt() const { return open_scene_at_; }

protected:
    void Start() override;
    void Update() override;

private:
    std::optional<double> open_scene_at_;
    bool opened_ = false;
};

// Quits the application (for a button's click).
class Quit : public engine::Component {
public:
    void doQuit();
};

}  // namespace Brumo
