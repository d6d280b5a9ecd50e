/*
 * Connects small scene components to engine controls. In Awake the toggle, button and quality
 * components subscribe to events with listeners that hold a Ref back to the component, and each
 * event then ends in an overridable method or a menu step. The connectivity overlay instead polls
 * between OnEnable and OnDisable, and the rotation works per frame from a cached quaternion. The
 * quality menu keeps a target level apart from the engine's level: clicks move only the target,
 * which reaches the engine when the menu is disabled.
 */
#include "ui/small_components.h"

#include "core/brumo_settings.h"
#include "core/delayed_call_handler.h"
#include "core/next_frame_call.h"
#include "core/pause_manager.h"
#include "core/rect_transform_utils.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"

namespace Brumo {

namespace {

// Buttons and toggles animate on real time: their menus are used while the game is paused.
void UnscaleAnimator(const engine::Component& owner) {
    if (auto* animator = owner.GetComponent<engine::Animator>())
        animator->updateMode = engine::AnimatorUpdateMode::UnscaledTime;
}

}  // namespace

// ---- ToggleButton and ButtonClickHandler
// ---------------------------------------------------------

void ToggleButton::Awake() {
    rectTransform = gameObject().rectTransform();
    toggle = GetComponent<engine::Toggle>();
    if (engine::Toggle* t = toggle.get()) {
        // The listener captures a Ref rather than a raw pointer, so a change arriving after this
        // component is gone finds null and does nothing.
        t->onValueChanged.Add([self = engine::Ref<ToggleButton>(this)](bool value) {
            if (ToggleButton* button = self.get()) button->OnValueChanged(value);
        });
    }
    UnscaleAnimator(*this);
    if (center_pivot && rectTransform) RectTransformUtils::CenterPivot(*rectTransform);
}

void ToggleButton::SetToggle(bool param) {
    // Goes through the control's setter instead of calling OnValueChanged directly, so the
    // listener added in Awake stays the single way in.
    if (engine::Toggle* t = toggle.get()) t->set_isOn(param);
}

void ButtonClickHandler::Awake() {
    rectTransform = gameObject().rectTransform();
    button = GetComponent<engine::Button>();
    if (engine::Button* b = button.get()) {
        b->onClick.Add([self = engine::Ref<ButtonClickHandler>(this)] {
            if (ButtonClickHandler* handler = self.get()) handler->OnButtonClick();
        });
    }
    UnscaleAnimator(*this);
    if (center_pivot && rectTransform) RectTransformUtils::CenterPivot(*rectTransform);
}

void PauseButton::OnButtonClick() { PauseManager::SetPause(pause); }

void PauseToggleButton::OnButtonClick() { PauseManager::TogglePause(); }

// ---- Click targets
// -------------------------------------------------------------------------------

void PointerClickBase::Awake() { selectable = GetComponent<engine::Selectable>(); }

// The control is looked up once, in Awake, but its interactable state is read at each click, so
// disabling a button later blocks Click at once.
void PointerClickBase::OnPointerClick(const engine::PointerEventData& data) {
    const engine::Selectable* control = selectable.get();
    if (control == nullptr || control->IsInteractable()) Click(data);
}

PointerClickHandler& PointerClickHandler::OnClick(
    engine::Delegate<void(engine::PointerEventData)> callback) {
    // Listeners accumulate: a second call adds to the first and does not replace it.
    click.Add(std::move(callback));
    return *this;
}

void PointerClickHandler::Click(const engine::PointerEventData& data) { click.Invoke(data); }

// ---- EndlessRotation
// -----------------------------------------------------------------------------

void EndlessRotation::set_speed(engine::Vector3 value) {
    // The two fields must change together. Update reads only rotate_per_frame, so writing
    // current_speed directly has no effect on the spin until set_speed runs again.
    current_speed = value;
    rotate_per_frame = engine::Quaternion::Euler(value.x, value.y, value.z);
}

// Derives the quaternion from whatever speed the field holds. The default {0, 0, 1} turns one
// degree about z per frame, so 60 degrees a second at 60 frames per second.
void EndlessRotation::Awake() { set_speed(current_speed); }

void EndlessRotation::Update() {
    engine::Transform& t = transform();
    // Multiplying on the right applies the step about the object's own axes, not those of its
    // parent.
    t.localRotation = t.localRotation * rotate_per_frame;
}

// ---- NoInternetPlug and ObsoletedPrefabComponent
// -------------------------------------------------

namespace Utility {

void NoInternetPlug::OnEnable() {
    // Returning here leaves action empty, which also makes OnPointerDown ignore presses.
    if (forAssetBundlesOnly && !BrumoSettings::settings().asset_bundle_storage_enabled) return;
    // The first check runs now, so the overlay does not wait for the first repeat.
    Refresh();
    action = DelayedCallHandler::InvokeRepeating(
        this,
        [self = engine::Ref<NoInternetPlug>(this)] {
            if (NoInternetPlug* plug_component = self.get()) plug_component->Refresh();
        },
        1.0f);
}

void NoInternetPlug::OnDisable() {
    DelayedCallHandler::StopDelayedCall(action);
    // Action doubles as the mark that polling is on, so it is emptied along with stopping the
    // call.
    action = {};
}

void NoInternetPlug::Refresh() {
    const bool offline =
        engine::Application::internetReachability() == engine::NetworkReachability::NotReachable;
    if (engine::GameObject* shown = plug.get()) shown->SetActive(offline);
}

void NoInternetPlug::OnPointerDown(const engine::PointerEventData&) {
    if (!action) return;
    // Asks for reachability again, because the overlay's state may be up to one polling interval
    // old.
    if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable)
        return;
    if (engine::EventSystem* events = engine::EventSystem::current())
        events->SetSelectedGameObject(&gameObject());
}

void ObsoletedPrefabComponent::Start() {
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    engine::Log::Error("Game object " + gameObject().name() + " on scene " +
                       (scene != nullptr ? scene->name() : std::string()) +
                       " are obsoleted: " + comment);
    gameObject().SetActive(false);
}

}  // namespace Utility

// ---- QualitySettingsMenu
// -------------------------------------------------------------------------

void QualitySettingsMenu::Awake() {
    const int current = engine::QualitySettings::GetQualityLevel();
    // The current level is the default, so without a stored choice the comparison below leaves the
    // engine untouched.
    const int stored = engine::Prefs::GetInt(settingLevelPref, current);
    if (stored != current) engine::QualitySettings::SetQualityLevel(stored, false);
    // Highest index, not the count: six names give 5.
    levelCount = static_cast<int>(engine::QualitySettings::names().size()) - 1;
    const engine::Ref<QualitySettingsMenu> self(this);
    if (PointerClickHandler* up = increaseLevel.get()) {
        up->OnClick([self](engine::PointerEventData event) {
            if (QualitySettingsMenu* menu = self.get()) menu->IncreaseLevel(event);
        });
    }
    if (PointerClickHandler* down = decreaseLevel.get()) {
        down->OnClick([self](engine::PointerEventData event) {
            if (QualitySettingsMenu* menu = self.get()) menu->DecreseLevel(event);
        });
    }
}

void QualitySettingsMenu::OnEnable() { SetLevel(engine::QualitySettings::GetQualityLevel()); }

// The one place where the target set by clicks is applied to the engine, with the expensive
// changes allowed.
void QualitySettingsMenu::OnDisable() {
    engine::QualitySettings::SetQualityLevel(target_level_, true);
}

void QualitySettingsMenu::SetLevel(int level) {
    // Moves the target, the display and the stored preference, but not the engine's level. The
    // level is not clamped here; the two click steps keep it between 0 and levelCount.
    target_level_ = level;
    // With a single quality level there is nothing to choose: the bar is full.
    const float fill =
        levelCount > 0 ? static_cast<float>(level) / static_cast<float>(levelCount) : 1.0f;
    // The fill is the right anchor of the bar: level 2 with levelCount 4 puts it at 0.5.
    if (engine::RectTransform* bar = fillProgress.get()) bar->anchorMax = {fill, 1};
    if (engine::Text* label = levelName.get()) label->text = GetLevelName(level);
    engine::Prefs::SetInt(settingLevelPref, level);
    NextFrameCall::SavePrefs();
}

std::string QualitySettingsMenu::GetLevelName(int level) const {
    const auto& names = engine::QualitySettings::names();
    // An index outside the list gives an empty name instead of reading past its end.
    return level >= 0 && level < static_cast<int>(names.size())
               ? names[static_cast<std::size_t>(level)]
               : std::string();
}

void QualitySettingsMenu::IncreaseLevel(engine::PointerEventData) {
    if (target_level_ < levelCount) SetLevel(target_level_ + 1);
}

void QualitySettingsMenu::DecreseLevel(engine::PointerEventData) {
    if (target_level_ > 0) SetLevel(target_level_ - 1);
}

}  // namespace Brumo
