/*
 * Connects settings toggles and button clicks to the audio controller and to vibration. An
 * AudioToggle reads its setting into the toggle each time it is enabled, with the active flag down
 * so that the read cannot be taken for a user change. Later changes go the other way, from the
 * toggle to the main volume, one group's mute or vibration. A click plays the configured sound and
 * vibrates.
 */
#include "audio/audio_components.h"

#include <string>
#include <vector>

#include "audio/audio_controller.h"
#include "audio/vibration.h"
#include "core/brumo_settings.h"
#include "engine/input/device.h"

namespace Brumo::Audio {

void AudioToggle::Awake() {
    // A hidden toggle returns before the base Awake, so the base set-up is skipped for it.
    if (ToggleType == Toggles::MusicDeprecated ||
        (ToggleType == Toggles::Vibro &&
         engine::Application::platform() != engine::RuntimePlatform::Android)) {
        gameObject().SetActive(false);
        return;
    }
    ToggleButton::Awake();
}

void AudioToggle::OnEnable() { SetValues(); }

namespace {

// A missing group reads as not muted.
bool GroupMuted(int index) {
    AudioStreamContainer* group = AudioControllerBase::GetGroup(index);
    return group != nullptr && group->IsMuted();
}

void MuteGroup(int index, bool value) {
    if (AudioStreamContainer* group = AudioControllerBase::GetGroup(index)) {
        group->Mute(value, false);
    }
}

}  // namespace

void AudioToggle::SetValues() {
    // Held down until SetToggle has run, because OnValueChanged ignores calls while it is false.
    active = false;
    bool on = false;
    switch (ToggleType) {
        case Toggles::Sounds:
            // The toggle shows the muted state, so volume 0 gives on and volume 0.3 gives off.
            on = AudioControllerBase::GetVolume() == 0;
            break;
        case Toggles::Vibro:
            on = !Vibration::IsEnabled();
            break;
        case Toggles::FX:
            on = GroupMuted(0);
            break;
        case Toggles::Voice:
            on = GroupMuted(1);
            break;
        case Toggles::Music:
            on = GroupMuted(2);
            break;
        case Toggles::MusicDeprecated:
            on = false;
            break;
    }
    SetToggle(on);
    active = true;
}

void AudioToggle::OnValueChanged(bool value) {
    if (!active) return;
    switch (ToggleType) {
        case Toggles::Sounds:
            // Volume and vibration changes pass true as the save argument, while group mutes pass
            // false.
            AudioControllerBase::Mute(value, true);
            break;
        case Toggles::Vibro:
            Vibration::SetEnabled(!value, true);
            break;
        case Toggles::FX:
            MuteGroup(0, value);
            break;
        case Toggles::Voice:
            MuteGroup(1, value);
            break;
        case Toggles::Music:
            MuteGroup(2, value);
            break;
        case Toggles::MusicDeprecated:
            break;
    }
}

void ButtonClickSound::Play() {
    AudioControllerBase::Play(std::vector<std::string>{BrumoSettings::settings().click_btn_sound})
        ->IgnorePause(true)
        .Start();
    Vibration::Vibrate(20);
}

void ButtonClickSound::OnPointerClick(const engine::PointerEventData&) { Play(); }

}  // namespace Brumo::Audio
