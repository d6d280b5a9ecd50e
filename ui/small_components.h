#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

// Small building blocks placed on scene objects: bases for toggles, buttons and click targets,
// pause buttons, a spinning indicator, a no-internet overlay, a graphics-quality selector and a
// marker for obsolete objects. All main thread only; a missing part (no toggle, no button) is a
// component that does nothing rather than an error.

namespace Brumo {

// Base of toggles with their own reaction: hears its toggle's changes in OnValueChanged. An
// animator on the object plays on unscaled time, so the toggle animates while the game is paused.
class ToggleButton : public engine::Component {
public:
    engine::Ref<engine::Toggle> toggle;
    engine::Ref<engine::RectTransform> rectTransform;
    bool center_pivot = true;  // deprecated

    // Sets the toggle's state; a change reaches OnValueChanged.
    void SetToggle(bool param);

protected:
    void Awake() override;
    virtual void OnValueChanged(bool val) = 0;
};

// Base of buttons with their own reaction: the button's clicks call OnButtonClick. An animator on
// the object plays on unscaled time.
class ButtonClickHandler : public engine::Component {
public:
    bool center_pivot = true;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::RectTransform> rectTransform;

protected:
    void Awake() override;
    virtual void OnButtonClick() = 0;
};

// Pauses (pause = true) or resumes the game.
class PauseButton : public ButtonClickHandler {
public:
    bool pause = false;

protected:
    void OnButtonClick() override;
};

// Toggles the game's pause.
class PauseToggleButton : public ButtonClickHandler {
protected:
    void OnButtonClick() override;
};

// Base of click targets: a click on the object reaches Click while the object's control (button,
// toggle...) is interactable, or always when it has none.
class PointerClickBase : public engine::Component, public engine::IPointerClickHandler {
public:
    engine::Ref<engine::Selectable> selectable;

    void OnPointerClick(const engine::PointerEventData& data) override;

protected:
    void Awake() override;
    virtual void Click(const engine::PointerEventData& data) = 0;
};

// A click target that tells its listeners.
class PointerClickHandler : public PointerClickBase {
public:
    engine::Event<engine::PointerEventData> click;

    // Adds a listener; returns the handler, so calls chain.
    PointerClickHandler& OnClick(engine::Delegate<void(engine::PointerEventData)> callback);

protected:
    void Click(const engine::PointerEventData& data) override;
};

// Spins its object by `speed` Euler degrees every frame (per frame, not per second).
class EndlessRotation : public engine::Component {
public:
    [[nodiscard]] engine::Vector3 speed() const { return current_speed; }
    void set_speed(engine::Vector3 value);

    engine::Vector3 current_speed{0, 0, 1};
    engine::Quaternion rotate_per_frame;

protected:
    void Awake() override;
    void Update() override;
};

namespace Utility {

// Shows `plug` exactly while the internet is not reachable, checked when enabled and every second
// of game time after. With forAssetBundlesOnly it does nothing unless the settings enable the
// asset-bundle storage. A press on the object without internet selects it in the event system.
class NoInternetPlug : public engine::Component, public engine::IPointerDownHandler {
public:
    engine::Ref<engine::GameObject> plug;
    bool forAssetBundlesOnly = false;
    engine::Coroutine action;

    void Refresh();
    void OnPointerDown(const engine::PointerEventData& data) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// The component the obsolete objects of older scenes carry: when started it logs the error and
// deactivates its object.
class ObsoletedPrefabComponent : public engine::Component {
public:
    std::string comment;

protected:
    void Start() override;
};

}  // namespace Utility

// Chooses the engine's graphics quality level with two click targets, shows the level's name and
// a fill bar, and remembers the choice in "QualitySettingsLevel". The choice takes effect with
// the expensive changes when the menu is disabled.
class QualitySettingsMenu : public engine::Component {
public:
    static constexpr const char* settingLevelPref = "QualitySettingsLevel";

    engine::Ref<engine::Text> levelName;
    engine::Ref<engine::RectTransform> fillProgress;
    engine::Ref<PointerClickHandler> increaseLevel;
    engine::Ref<PointerClickHandler> decreaseLevel;
    int levelCount = 0;  // the highest level: number of levels - 1

    [[nodiscard]] int targetLevel() const { return target_level_; }
    void SetLevel(int level);
    [[nodiscard]] virtual std::string GetLevelName(int level) const;
    void IncreaseLevel(engine::PointerEventData event);
    void DecreseLevel(engine::PointerEventData event);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int target_level_ = 0;
};

}  // namespace Brumo
