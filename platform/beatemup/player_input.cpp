/*
 * Turns keys and on-screen taps into commands for the unit, sent every frame. Taps arrive through
 * Press between updates and are kept as latches (punch, kick) or as hold-until times (walk,
 * defend), which Update merges with the keyboard.
 */
#include "beatemup/player_input.h"

#include "engine/core/time.h"

namespace beatemup {

using engine::Input;
using engine::KeyCode;

void PlayerInput::Awake() { unit_ = GetComponent<Unit>(); }

void PlayerInput::Press(InputAction action) {
    switch (action) {
        case InputAction::Punch:
            pressed_punch_ = true;
            break;
        case InputAction::Kick:
            pressed_kick_ = true;
            break;
        default:
            // A new tap moves the end of the hold to a full `buttonHoldTime` from now; holds do
            // not add up.
            held_until_[static_cast<int>(action)] =
                engine::Time::timeAsDouble() + engine::Time::Seconds(buttonHoldTime);
            break;
    }
}

bool PlayerInput::Held(InputAction action) const {
    return engine::Time::timeAsDouble() < held_until_[static_cast<int>(action)];
}

void PlayerInput::Update() {
    Unit* unit = unit_.get();
    if (unit == nullptr) return;
    const auto axis = [this](KeyCode neg, KeyCode neg2, InputAction neg_button, KeyCode pos,
                             KeyCode pos2, InputAction pos_button) {
        // Opposite directions held together cancel out to 0.
        float v = 0;
        if (Input::GetKey(neg) || Input::GetKey(neg2) || Held(neg_button)) v -= 1;
        if (Input::GetKey(pos) || Input::GetKey(pos2) || Held(pos_button)) v += 1;
        return v;
    };
    const float turn = cameraTurned ? -1.0f : 1.0f;
    unit->Move(turn * axis(KeyCode::LeftArrow, KeyCode::A, InputAction::Left, KeyCode::RightArrow,
                           KeyCode::D, InputAction::Right),
               turn * axis(KeyCode::DownArrow, KeyCode::S, InputAction::Down, KeyCode::UpArrow,
                           KeyCode::W, InputAction::Up));
    // Sent before the attacks: a guard taken up here leaves the unit no longer free, so a punch in
    // the same frame is refused.
    unit->Defend(Input::GetKey(defendKey) || Held(InputAction::Defend));
    const bool punch = Input::GetKeyDown(punchKey) || pressed_punch_;
    const bool kick = Input::GetKeyDown(kickKey) || pressed_kick_;
    // Cleared even if the unit refuses the attack, so a tap is not saved for later.
    pressed_punch_ = pressed_kick_ = false;
    // With both pressed in one frame the punch wins and the kick is dropped.
    if (punch) {
        unit->Punch();
    } else if (kick) {
        unit->Kick();
    }
}

void TouchButton::OnPointerDown(const engine::PointerEventData&) {
    PlayerInput* target = input.get();
    // The player found is not stored, so each tap without a set `input` searches again.
    if (target == nullptr) target = engine::GameObject::FindObjectOfType<PlayerInput>();
    if (target != nullptr) target->Press(action);
}

}  // namespace beatemup
