/*
 * Turns a callback and a number of seconds into a CoroutineHandler::Wait and starts it on one of
 * that class's hosts. The starting methods differ in the clock, the repeat flag and the argument
 * checks they apply before StartWait. Invoke alone may bypass the Wait and queue the callback in
 * NextFrameCall. A returned handle is what StopDelayedCall needs to end the wait.
 */
#include "core/delayed_call_handler.h"

#include <memory>

#include "core/coroutine_handler.h"
#include "core/next_frame_call.h"
#include "engine/core/time.h"

namespace Brumo {

namespace {
engine::Coroutine StartWait(engine::Action callback, float t, bool repeating, bool realtime,
                            bool undestroyable) {
    // The flag is inverted because Start expects bindOnScene: an undestroyable wait goes to the
    // persistent host.
    return CoroutineHandler::Start(
        std::make_shared<CoroutineHandler::Wait>(t, std::move(callback), repeating, realtime),
        !undestroyable);
}
}  // namespace

engine::Coroutine DelayedCallHandler::DelayedCall(engine::Action callback, float t,
                                                  bool undestroyable) {
    return StartWait(std::move(callback), t, false, true, undestroyable);
}

engine::Coroutine DelayedCallHandler::DelayedCallScaled(engine::Action callback, float t,
                                                        bool undestroyable) {
    return StartWait(std::move(callback), t, false, false, undestroyable);
}

void DelayedCallHandler::StopDelayedCall(const engine::Coroutine& handle) {
    CoroutineHandler::Stop(handle);
}

engine::Coroutine DelayedCallHandler::Invoke(const void* any, engine::Action callback, float time,
                                             bool realtime, bool undestroyable) {
    (void)any;
    if (!callback) throw ArgumentError("must not be null", "callback");
    // The frame is measured on the same clock the wait would use.
    const float last_frame =
        realtime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
    // Nothing to wait for: also before the first frame, when the last frame lasted 0.
    if (time <= 0 || time < last_frame) {
        NextFrameCall::Add(std::move(callback));
        // No routine exists on this path, so StopDelayedCall has no handle with which to cancel
        // the call.
        return nullptr;
    }
    return StartWait(std::move(callback), time, false, realtime, undestroyable);
}

engine::Coroutine DelayedCallHandler::InvokeRepeating(const void* any, engine::Action callback,
                                                      float repeat_rate, bool realtime,
                                                      bool undestroyable) {
    (void)any;
    if (!callback) throw ArgumentError("must not be null", "callback");
    // The negated comparison also refuses NaN, for which repeat_rate > 0 is false.
    if (!(repeat_rate > 0)) throw ArgumentError("cannot be zero", "repeat_rate");
    return StartWait(std::move(callback), repeat_rate, true, realtime, undestroyable);
}

}  // namespace Brumo
