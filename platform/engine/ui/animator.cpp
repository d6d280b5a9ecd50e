/*
 * Runs a small state machine on a clock: each tick takes pending triggers, then adds time and
 * perhaps moves on to the next state, then turns the object. Update picks the clock and leaves the
 * rest to Advance, which can also be called directly. The current state is kept by name and looked
 * up when needed, so adding or replacing states leaves no dangling pointer.
 */
#include "engine/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"

namespace engine {

void Animator::AddState(std::string name, float length, std::string next) {
    // Read before the insertion below, which would make the list non-empty.
    const bool first = states_.empty();
    auto it = std::find_if(states_.begin(), states_.end(),
                           [&name](const State& s) { return s.name == name; });
    // The name is moved only after the search, whose lambda refers to it. A negative length
    // becomes 0.
    State state{std::move(name), std::max(0.0f, length), std::move(next)};
    if (it != states_.end()) {
        *it = std::move(state);
    } else {
        states_.push_back(std::move(state));
    }
    if (first) Enter(states_.front().name);
}

void Animator::AddClip(std::string name, float length, std::string next) {
    auto it = std::find_if(clips.begin(), clips.end(),
                           [&name](const AnimationClip& c) { return c.name == name; });
    if (it != clips.end()) {
        it->length = std::max(0.0f, length);
    } else {
        clips.push_back({name, std::max(0.0f, length)});
    }
    // Comes last because it moves the name away, which the clip list above still had to compare or
    // copy.
    AddState(std::move(name), length, std::move(next));
}

float Animator::ClipLength(std::string_view name) const {
    for (const AnimationClip& c : clips) {
        if (c.name == name) return c.length;
    }
    return 0;
}

bool Animator::Play(std::string_view state) {
    const State* s = FindState(state);
    if (s == nullptr) return false;
    Enter(s->name);
    return true;
}

void Animator::SetTrigger(std::string_view name) {
    history_.emplace_back(name);
    // The history records every call, but a trigger is pending only once however often it is set.
    if (!GetTrigger(name)) triggers_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) { std::erase(triggers_, std::string(name)); }

bool Animator::GetTrigger(std::string_view name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::SetBool(std::string_view name, bool value) {
    for (auto& [key, held] : bools_) {
        if (key == name) {
            held = value;
            return;
        }
    }
    bools_.emplace_back(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
    for (const auto& [key, held] : bools_) {
        if (key == name) return held;
    }
    return false;
}

bool Animator::IsPlaying(std::string_view state) const {
    const State* s = FindState(current_);
    // Time keeps growing in a state that holds, so this turns false at the clip's end although the
    // state stays current.
    return s != nullptr && current_ == state && state_time_ < s->length;
}

const Animator::State* Animator::FindState(std::string_view name) const {
    for (const State& s : states_) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

void Animator::Enter(const std::string& name) {
    current_ = name;
    state_time_ = 0;
}

void Animator::Advance(float seconds) {
    // Triggers are taken in the order they were set; the last one that names a state wins.
    for (auto it = triggers_.begin(); it != triggers_.end();) {
        if (FindState(*it) != nullptr) {
            // Copied because the erase destroys or overwrites the string that the iterator refers
            // to.
            const std::string name = *it;
            it = triggers_.erase(it);
            Enter(name);
        } else {
            ++it;
        }
    }
    if (const State* s = FindState(current_)) {
        state_time_ += seconds * speed;
        // At most one move per tick, and the overshoot is dropped: a 1 second state ticked by 1.3
        // starts its successor at 0, not 0.3. A state that names itself as next loops.
        if (state_time_ >= s->length && !s->next.empty() && FindState(s->next) != nullptr) {
            Enter(s->next);
        }
    }
    if (rotationPerSecond != 0 && speed != 0 && seconds != 0) {
        // The starting rotation is captured once, and each tick sets that rotation plus the total
        // angle. Rounding errors do not build up in the quaternion, but a rotation written by
        // other code meanwhile is overwritten.
        if (!turning_) {
            rest_rotation_ = transform().localRotation;
            turning_ = true;
        }
        turned_ += rotationPerSecond * speed * seconds;
        // Keeps the angle small without changing the orientation: 350 plus 20 becomes 10. Negative
        // turns keep their sign.
        turned_ = std::fmod(turned_, 360.0f);
        transform().localRotation = rest_rotation_ * Quaternion::Euler(0, 0, turned_);
    }
}

void Animator::OnDisable() {
    // Without a turn there is no saved rotation to restore, and the object's own must be left
    // alone.
    if (!turning_) return;
    transform().localRotation = rest_rotation_;
    turning_ = false;
    turned_ = 0;
}

void Animator::Update() {
    Advance(updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                           : Time::deltaTime());
}

}  // namespace engine
