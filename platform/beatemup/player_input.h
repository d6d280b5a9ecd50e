#pragma once

#include "beatemup/unit.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"

namespace beatemup {

enum class InputAction { Left, Right, Up, Down, Punch, Kick, Defend };

// Drives a player's unit (on the same object) from the keyboard and the on-screen buttons:
// arrows or W A S D walk, J punches, K kicks, L held defends. Main thread only.
class PlayerInput : public engine::Component {
public:
    engine::KeyCode punchKey = engine::KeyCode::J;
    engine::KeyCode kickKey = engine::KeyCode::K;
    engine::KeyCode defendKey = engine::KeyCode::L;
    // How long a tap on an on-screen walk or defend button holds it.
    float buttonHoldTime = 0.25f;
    // The level's camera looks back along the level (half a turn about y): right on screen is
    // decreasing x and up is decreasing z, and the keys and buttons walk as the screen shows.
    bool cameraTurned = false;

    // An on-screen button was pressed: punch and kick act on the next tick, the others are held
    // for `buttonHoldTime`.
    void Press(InputAction action);

protected:
    void Awake() override;
    void Update() override;

private:
    [[nodiscard]] bool Held(InputAction action) const;
    engine::Ref<Unit> unit_;
    double held_until_[7] = {};
    bool pressed_punch_ = false, pressed_kick_ = false;
};

// An on-screen control: a tap on its graphic presses `action` on `input` (the player's
// PlayerInput when not set: the first one found).
class TouchButton : public engine::Component, public engine::IPointerDownHandler {
public:
    InputAction action = InputAction::Punch;
    engine::Ref<PlayerInput> input;
    void OnPointerDown(const engine::PointerEventData& data) override;
};

}  // namespace beatemup
