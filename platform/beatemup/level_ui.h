#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"

namespace beatemup {

enum class FadeType { FadeIn, FadeOut };

// The level's full-screen fader: `alpha` 1 hides the level behind it, 0 shows it. FadeOut goes to
// 1 (screen dark), FadeIn to 0, over a duration of game time. Colours an Image on its object,
// when there is one. Main thread only.
class UIFader : public engine::Component {
public:
    float alpha = 0;
    void Fade(FadeType type, float duration);
    [[nodiscard]] bool fading() const { return fading_; }

protected:
    void Update() override;

private:
    void Apply();
    float from_ = 0, to_ = 0, duration_ = 0, elapsed_ = 0;
    bool fading_ = false;
};

// The level's screens ("GameOver", "LevelComplete", ...), shown by name, and its fader. When the
// last player unit is destroyed after its death, OnGameOver is raised and "GameOver" is shown
// alone. Main thread only.
class UIManager : public engine::Component {
public:
    struct Screen {
        std::string name;
        engine::Ref<engine::GameObject> screen;
    };
    std::vector<Screen> UIMenus;
    engine::Ref<UIFader> fader;

    // Activates the named screen; an unknown name is logged as a warning.
    void ShowMenu(std::string_view name);
    void DisableAllScreens();
    // The first active UI manager of the loaded scenes, or null.
    [[nodiscard]] static UIManager* Instance();
    // Raised before the game-over screen is shown.
    static engine::Event<>& OnGameOver();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnUnitDestroyed(engine::GameObject& unit);
};

// The on-screen hint to walk on. Shown from the first frame whose game time reaches `startTime`
// while `HandActive` is set; its graphic is the object's first child (or the object's Image).
// Main thread only.
class HandPointer : public engine::Component {
public:
    bool HandActive = false;
    float delayBeforeStart = 2;
    float startTime = 0;
    [[nodiscard]] bool visible() const { return visible_; }

protected:
    void Update() override;

private:
    bool visible_ = false;
    bool shown_once_ = false;
};

// Slow motion on the camera it sits on (the main camera): the time scale drops to
// `slowMotionTimeScale` and comes back to 1 after `duration` seconds of real time.
// Main thread only.
class CamSlowMotionDelay : public engine::Component {
public:
    float slowMotionTimeScale = 0.2f;
    float defaultDuration = 1.5f;  // for hits that ask for slow motion
    void StartSlowMotionDelay(float duration);
    [[nodiscard]] bool active() const { return active_; }
    // The one on the main camera, or null.
    [[nodiscard]] static CamSlowMotionDelay* OnMainCamera();

protected:
    void Update() override;
    void OnDisable() override;

private:
    double end_ = 0;
    bool active_ = false;
};

}  // namespace beatemup
