#pragma once

#include <stdexcept>
#include <string>

#include "engine/core/delegate.h"
#include "engine/core/routine.h"

namespace Brumo {

// Delayed and repeating callbacks on CoroutineHandler hosts: bound to the scene unless
// `undestroyable`. Main thread only.
class DelayedCallHandler {
public:
    DelayedCallHandler() = delete;

    // A bad argument to Invoke / InvokeRepeating; paramName() names it.
    class ArgumentError : public std::invalid_argument {
    public:
        ArgumentError(const std::string& message, std::string param_name)
            : std::invalid_argument(param_name + ": " + message),
              param_name_(std::move(param_name)) {}
        [[nodiscard]] const std::string& paramName() const { return param_name_; }

    private:
        std::string param_name_;
    };

    // Calls once after `t` seconds of unscaled time.
    static engine::Coroutine DelayedCall(engine::Action callback, float t,
                                         bool undestroyable = false);
    // Calls once after `t` seconds of game time.
    static engine::Coroutine DelayedCallScaled(engine::Action callback, float t,
                                               bool undestroyable = false);
    static void StopDelayedCall(const engine::Coroutine& handle);

    // Calls once after `time` seconds (unscaled when `realtime`). A time of 0 or below the last
    // frame's duration goes to NextFrameCall instead and the result is null. `any` is not used.
    // Throws ArgumentError for a null callback.
    static engine::Coroutine Invoke(const void* any, engine::Action callback, float time,
                                    bool realtime = false, bool undestroyable = false);
    // Calls every `repeat_rate` seconds, the first call after one period, until stopped. Throws
    // ArgumentError for a null callback or a rate of 0 or less.
    static engine::Coroutine InvokeRepeating(const void* any, engine::Action callback,
                                             float repeat_rate, bool realtime = false,
                                             bool undestroyable = false);
};

}  // namespace Brumo
