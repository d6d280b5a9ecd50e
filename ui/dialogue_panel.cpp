/*
 * Opens and closes scene panels by scaling their box, and runs the pause menu and the quit prompt.
 * ShowPannel records the wanted state, stops a running animation and takes the animated or the
 * instant path; both switch the panel's objects and its link to OrderedViewsManager. The manager
 * answers through OnVisibilityChanged when the panel is covered or uncovered. PausePanel sends its
 * input to PauseManager, and the pause event that comes back is what shows or hides it.
 */
#include "ui/dialogue_panel.h"

#include "core/ads_interop.h"
#include "core/do_smooth_instruction.h"
#include "core/key_listener.h"
#include "core/pause_manager.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "ui/ui_hooks.h"

namespace Brumo {

// ---- DialoguePanel
// -------------------------------------------------------------------------------

void DialoguePanel::Awake() {
    if (engine::GameObject* b = blocker.get()) {
        blocker_handler = b->GetComponent<PointerClickHandler>();
        if (!blocker_handler) blocker_handler = &b->AddComponent<PointerClickHandler>();
    }
    // Kept in a member because OnEnable and OnDisable must hand over the same delegate for the
    // removal to match. It captures a Ref instead of the bare pointer, so a click that arrives
    // after the panel is destroyed does nothing.
    blocker_listener_ = engine::Delegate<void(engine::PointerEventData)>(
        [self = engine::Ref<DialoguePanel>(this)](engine::PointerEventData event) {
            if (DialoguePanel* owner = self.get()) owner->BlockerClick(event);
        });
}

// Brings the panel to the closed state without animation, whatever state the scene was saved in.
void DialoguePanel::Start() { ShowPannel(false, false); }

void DialoguePanel::OnEnable() {
    if (PointerClickHandler* h = blocker_handler.get()) h->click.Add(blocker_listener_);
}

void DialoguePanel::OnDisable() {
    if (PointerClickHandler* h = blocker_handler.get()) h->click.Remove(blocker_listener_);
    // A disabled panel left in the stack would go on covering the views beneath it.
    DestroyLink();
}

void DialoguePanel::OnDestroy() { DestroyLink(); }

void DialoguePanel::BlockerClick(engine::PointerEventData) {
    if (engine::Time::unscaledTime() > timeAllowBlocker) OnBlockerClick();
}

void DialoguePanel::OnBlockerClick() { ShowPannel(false, true); }

void DialoguePanel::TogglePannel() { ShowPannel(!pannelVisible, true); }

void DialoguePanel::OpenSettingsPannel() { ShowPannel(!pannelVisible, true); }

void DialoguePanel::ShowPannel(bool param, bool use_tween) {
    pannelVisible = param;
    // Covers the animation plus one frame. Shown at 10.0 with a duration of 0.2 and a frame of
    // 0.016, the panel ignores blocker clicks until the time has passed 10.216.
    timeAllowBlocker =
        engine::Time::unscaledTime() + anim_duration + engine::Time::unscaledDeltaTime();
    // A panel being destroyed only records its state; it starts no coroutine and touches no
    // objects.
    if (IsDestroying()) return;
    if (showRoutine) {
        // Two animations running at once would both write the box's scale.
        StopCoroutine(showRoutine);
        showRoutine = {};
    }
    if (use_tween) {
        TweenAnimation(param);
    } else {
        NoTweenAction(param);
    }
}

void DialoguePanel::NoTweenAction(bool param) {
    if (engine::RectTransform* box = pannel.get()) {
        box->localScale = param ? engine::Vector3::one() : engine::Vector3{0, 0, 0};
    }
    if (param) {
        CreateLink();
        ActivatePanelObjects(true);
    } else {
        DestroyLink();
        ActivatePanelObjects(false);
    }
}

void DialoguePanel::TweenAnimation(bool param) {
    // Opening switches the objects on first, so the growth can be seen. Closing leaves them on
    // until the tween completes, and only then does DeactivateView run.
    if (param) {
        CreateLink();
        ActivatePanelObjects(true);
    }
    engine::RectTransform* box = pannel.get();
    // Starts from the current scale, so a panel reversed halfway carries on from, say, 0.4 without
    // a jump. The way back still takes the full anim_duration.
    const engine::Vector3 from = box != nullptr ? box->localScale : engine::Vector3{};
    const engine::Vector3 to = param ? engine::Vector3::one() : engine::Vector3{0, 0, 0};
    const engine::Ref<engine::RectTransform> target(box);
    auto tween = DoSmoothInstruction::Create(from, to, anim_duration, [target](engine::Vector3 v) {
        if (engine::RectTransform* shown = target.get()) shown->localScale = v;
    });
    // On scaled time, a panel opened while the time scale is zero would never finish its
    // animation.
    tween->SetUnscaleTime(true);
    if (!param) {
        tween->OnComplete([self = engine::Ref<DialoguePanel>(this)] {
            if (DialoguePanel* owner = self.get()) owner->DeactivateView();
        });
    }
    showRoutine = StartCoroutine(engine::RoutinePtr(tween));
}

void DialoguePanel::ActivatePanelObjects(bool param) {
    if (engine::RectTransform* box = pannel.get()) box->gameObject().SetActive(param);
    if (engine::GameObject* b = blocker.get()) b->SetActive(param);
    // Sent on each call, even when the objects were already in that state, so listeners must cope
    // with repeats.
    OnVisibleChanged.Invoke(param);
}

void DialoguePanel::ActivateView() {
    CreateLink();
    ActivatePanelObjects(true);
}

void DialoguePanel::DeactivateView() {
    DestroyLink();
    ActivatePanelObjects(false);
}

void DialoguePanel::CreateLink() {
    if (!contains_external_links) return;
    linked_ = true;
    OrderedViewsManager::AddView(this, order_of_view);
}

void DialoguePanel::DestroyLink() {
    // The linked_ flag lets a link be removed even if contains_external_links was switched off
    // after the link was made.
    if (!contains_external_links && !linked_) return;
    linked_ = false;
    OrderedViewsManager::RemoveView(this);
}

void DialoguePanel::OnVisibilityChanged(bool visible) {
    // When the panel is only hidden, pannelVisible and the link stay, so uncovering brings it
    // back. In the closing mode a return to visible is ignored.
    if (!disable_on_overlap_view) {
        ActivatePanelObjects(visible);
    } else if (!visible) {
        ShowPannel(false, true);
    }
}

// ---- PausePanel
// ----------------------------------------------------------------------------------

void PausePanel::OnEnable() {
    DialoguePanel::OnEnable();
    // The event reports only changes, so a pause already in force is applied by hand.
    OnPause(PauseManager::IsPaused());
    PauseManager::OnPause += engine::Delegate<void(bool)>(this, &PausePanel::OnPause);
    if (show_on_esc) {
        KeyListener::AddKey(engine::KeyCode::Escape,
                            engine::Delegate<void(engine::KeyCode)>(this, &PausePanel::OnKey));
    }
}

void PausePanel::OnDisable() {
    DialoguePanel::OnDisable();
    PauseManager::OnPause -= engine::Delegate<void(bool)>(this, &PausePanel::OnPause);
    // Comes after the unsubscribing, so this resume does not call OnPause on a panel that is being
    // disabled.
    if (PauseManager::IsPaused()) PauseManager::SetPause(false);
    // Does not depend on show_on_esc, which may have changed since OnEnable.
    KeyListener::OnKeyPressed -= engine::Delegate<void(engine::KeyCode)>(this, &PausePanel::OnKey);
}

void PausePanel::OnPause(bool pause) {
    if (ADS::Core::AdsInterop::isFullscreenAdVisible()) return;
    ShowPannel(pause, true);
}

void PausePanel::OnKey(engine::KeyCode key) {
    if (key == engine::KeyCode::Escape) PauseManager::TogglePause();
}

void PausePanel::OnBlockerClick() { PauseManager::SetPause(false); }

void PausePanel::OnApplicationPause(bool paused) {
    if (paused && !ignore_application_pause) PauseManager::SetPause(true);
}

void PausePanel::ShowPannel(bool param, bool use_tween) {
    DialoguePanel::ShowPannel(param, use_tween);
    // Read before the first write below, so the value restored later is the application's own. A
    // timeout of 30 becomes -1 while the panel is shown and 30 again when it is hidden.
    if (defaultSleepTimeout == -10) defaultSleepTimeout = engine::Screen::sleepTimeout();
    // A screen that never sleeps anyway is left alone.
    if (defaultSleepTimeout == -1) return;
    engine::Screen::set_sleepTimeout(param ? -1 : defaultSleepTimeout);
}

// ---- QuitMenu and UpdateAppButton
// ----------------------------------------------------------------

void QuitMenu::OnEnable() {
    KeyListener::AddKey(engine::KeyCode::Escape,
                        engine::Delegate<void(engine::KeyCode)>(this, &QuitMenu::OnKey));
}

void QuitMenu::OnDisable() {
    KeyListener::OnKeyPressed -= engine::Delegate<void(engine::KeyCode)>(this, &QuitMenu::OnKey);
}

void QuitMenu::ShowQuitDialogue(engine::KeyCode key) {
    if (key == engine::KeyCode::Escape) ShowQuitDialogue();
}

void QuitMenu::ShowQuitDialogue() {
    if (WarningPanel* open = panel.get()) {
        open->HideMessage();
        return;
    }
    panel = &WarningPanel::Show(UiHooks::GetString(localizationKey, defaultMessage), false, true)
                 .OnAccept([] { engine::Application::Quit(); }, false)
                 .OnCancel({}, true)
                 .OnFadeClick({}, true);
}

void QuitMenu::HideDialogue() {
    if (WarningPanel* open = panel.get()) open->HideMessage();
    panel = nullptr;
}

void UpdateAppButton::Awake() { gameObject().SetActive(false); }

}  // namespace Brumo
