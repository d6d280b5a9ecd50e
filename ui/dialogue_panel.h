#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/input/input.h"
#include "ui/ordered_views.h"
#include "ui/small_components.h"
#include "ui/warning_panel.h"

namespace Brumo {

// A scene panel that pops open by scaling its box and closes when the dimmed blocker behind it is
// clicked. The animation runs on real time (anim_duration seconds), and blocker clicks during it
// are ignored. With contains_external_links the open panel is an ordered view: when another view
// covers it, it closes (disable_on_overlap_view) or only hides until uncovered. Main thread only.
class DialoguePanel : public engine::Component, public IOrderedView {
public:
    engine::Event<bool> OnVisibleChanged;
    engine::Ref<engine::RectTransform> pannel;
    engine::Ref<engine::GameObject> blocker;
    float anim_duration = 0.2f;
    bool contains_external_links = false;
    bool disable_on_overlap_view = true;
    int order_of_view = 0;
    bool pannelVisible = false;
    engine::Ref<PointerClickHandler> blocker_handler;
    float timeAllowBlocker = 0;
    engine::Coroutine showRoutine;

    [[nodiscard]] bool isVisible() const { return pannelVisible; }
    void TogglePannel();
    void OpenSettingsPannel();
    virtual void ShowPannel(bool param, bool use_tween);
    void ActivateView();
    void DeactivateView();
    void OnVisibilityChanged(bool visible) override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void BlockerClick(engine::PointerEventData event);
    virtual void OnBlockerClick();
    virtual void TweenAnimation(bool param);
    virtual void NoTweenAction(bool param);
    virtual void ActivatePanelObjects(bool param);
    void CreateLink();
    void DestroyLink();

private:
    engine::Delegate<void(engine::PointerEventData)> blocker_listener_;
    bool linked_ = false;
};

// The pause menu: follows the game's pause while enabled (unless a full-screen advert is on
// screen), toggles it on the back key, resumes on a blocker click and when disabled, and keeps the
// screen awake while it is shown.
class PausePanel : public DialoguePanel {
public:
    bool show_on_esc = true;
    bool ignore_application_pause = true;
    int defaultSleepTimeout = -10;  // -10: not read yet

    void OnPause(bool pause);
    void ShowPannel(bool param, bool use_tween) override;
    void IgnoreApplicationPause(bool value) { ignore_application_pause = value; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnBlockerClick() override;

private:
    void OnKey(engine::KeyCode key);
};

// Deprecated: "Deprecated. Use DialoguePanel instead."
class SettingsPanel : public DialoguePanel {
public:
    [[nodiscard]] engine::Event<bool>& OnSettingsShown() { return OnVisibleChanged; }
};

// Asks whether to quit on the back key: the key opens the dialogue and closes an open one; its
// accept button quits the application (the panel stays until the application ends).
class QuitMenu : public engine::Component {
public:
    std::string localizationKey = "quit_dialogue";
    std::string defaultMessage = "Do you want to quit ?";
    engine::Ref<WarningPanel> panel;

    void ShowQuitDialogue(engine::KeyCode key);
    void ShowQuitDialogue();
    void HideDialogue();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnKey(engine::KeyCode key) { ShowQuitDialogue(key); }
};

// Deprecated: "Update app button no longer used, delete the prefab from scene."
class UpdateAppButton : public engine::Component {
protected:
    void Awake() override;
};

}  // namespace Brumo
