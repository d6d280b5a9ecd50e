#pragma once

#include <cstdint>

#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"
#include "ui/small_components.h"

namespace Brumo::Audio {

// A settings toggle for sound: on while its setting is off (sounds, vibration, or one group
// muted). The state is read when the component is enabled; a change by the user acts on the
// setting. Main thread only.
class AudioToggle : public ToggleButton {
public:
    enum class Toggles : std::int32_t {
        MusicDeprecated = 0,
        Sounds = 1,
        Vibro = 2,
        FX = 3,
        Music = 4,
        Voice = 5,
    };

    explicit AudioToggle(Toggles type = Toggles::Sounds) : ToggleType(type) {}

    Toggles ToggleType = Toggles::Sounds;
    bool active = false;

    // Reads the setting into the toggle without acting on it.
    void SetValues();
    // The user switched the toggle to `value`.
    void OnValueChanged(bool value) override;

protected:
    void Awake() override;
    void OnEnable() override;
};

// Plays the settings' click sound (ignoring the listener pause) and buzzes for 20 ms when its
// object is clicked. Main thread only.
class ButtonClickSound : public engine::Component, public engine::IPointerClickHandler {
public:
    void Play();
    void OnPointerClick(const engine::PointerEventData& data) override;
};

}  // namespace Brumo::Audio
