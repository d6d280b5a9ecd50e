/*
 * Moves a value towards a target at a fixed speed, one step per MoveNext call. Init derives the
 * speed from distance and duration; MoveNext then advances current, reports it, and at the target
 * finishes, rewinds or swaps the ends. The setters change the same fields that MoveNext reads, and
 * From expects current to still hold the start value.
 */
#include "core/do_smooth_instruction.h"

#include <cmath>
#include <utility>

#include "engine/core/time.h"

namespace Brumo {

namespace {
float Length(engine::Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}  // namespace

DoSmoothInstruction::DoSmoothInstruction(float current_, float target_, float duration,
                                         ChangeFloat change)
    : startValue(current_, 0, 0),
      current(current_, 0, 0),
      target(target_, 0, 0),
      changeFloat(std::move(change)) {
    Init(duration);
}

DoSmoothInstruction::DoSmoothInstruction(engine::Vector3 current_, engine::Vector3 target_,
                                         float duration, ChangeVector change)
    : startValue(current_),
      current(current_),
      target(target_),
      likeVector(true),
      changeVector(std::move(change)) {
    Init(duration);
}

void DoSmoothInstruction::Init(float duration) {
    if (duration > 0) {
        const float distance =
            likeVector ? Length(target - startValue) : std::fabs(target.x - startValue.x);
        // Units per second: going from 2 to 10 in 4 seconds gives 8 / 4 = 2.
        multiplier = distance / duration;
    } else {
        // Starting at the target makes the first MoveNext report the final value and, with no
        // loops set, complete.
        current = target;
        multiplier = 0;
    }
}

DoSmoothInstruction& DoSmoothInstruction::OnComplete(std::function<void()> callback) {
    if (callback) complete.push_back(std::move(callback));
    return *this;
}

DoSmoothInstruction& DoSmoothInstruction::SetUnscaleTime(bool unscaled) {
    unscaledTime = unscaled;
    return *this;
}

DoSmoothInstruction& DoSmoothInstruction::SetLoop(int loopCount_, bool likeYoyo_) {
    // Stores the runs left after the first, so 3 becomes 2. Zero means a single run; a negative
    // count is never decremented and so never ends.
    loopCount = loopCount_ > 0 ? loopCount_ - 1 : loopCount_;
    likeYoyo = likeYoyo_;
    return *this;
}

DoSmoothInstruction& DoSmoothInstruction::From() {
    // The distance between the ends stays the same, so multiplier needs no update.
    std::swap(current, target);
    // The run starts where it now begins, so loops rewind to (and yoyos return to) that end.
    startValue = current;
    return *this;
}

bool DoSmoothInstruction::MoveNext() {
    if (multiplier != 0) {
        const float dt =
            unscaledTime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
        const float step = dt * multiplier;
        if (likeVector) {
            const engine::Vector3 rest = target - current;
            const float remaining = Length(rest);
            // The remaining <= step test prevents overshoot and a division by zero at the target.
            // Assigning target itself makes the exact comparison below succeed.
            current = remaining <= step ? target : current + rest * (step / remaining);
        } else {
            current.x = engine::Mathf::MoveTowards(current.x, target.x, step);
        }
    }
    // Reporting comes before the arrival test, so the final value is delivered ahead of the
    // completion callbacks.
    if (changeFloat) changeFloat(current.x);
    if (changeVector) changeVector(current);
    if (!(current == target)) return true;
    if (loopCount == 0) {
        for (const auto& callback : complete) callback();
        return false;
    }
    if (likeYoyo) {
        // Swaps the ends: after a run from 0 to 5, startValue is 5 and target is 0, while current
        // stays at 5.
        target = std::exchange(startValue, current);
    } else {
        current = startValue;
    }
    if (loopCount > 0) --loopCount;
    return true;
}

}  // namespace Brumo
