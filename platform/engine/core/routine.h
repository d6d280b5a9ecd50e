#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "engine/core/async_operation.h"

namespace engine {

class IRoutine;
class RoutineState;

// Wait instructions a routine can yield. Yielding nothing (nullptr) waits for the next frame.
struct WaitForSeconds {
    float seconds = 0;  // scaled game time
};
struct WaitForSecondsRealtime {
    float seconds = 0;  // unscaled time
};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};
struct WaitUntil {
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};

// A wait object of the game's own: the routine waits while keepWaiting() is true.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    [[nodiscard]] virtual bool keepWaiting() = 0;
};

// A handle to a routine started on a host; waits on it resume when it ends.
using Coroutine = std::shared_ptr<RoutineState>;
using RoutinePtr = std::shared_ptr<IRoutine>;

using YieldInstruction =
    std::variant<std::monostate, WaitForSeconds, WaitForSecondsRealtime, WaitForEndOfFrame,
                 WaitForFixedUpdate, WaitUntil, WaitWhile, AsyncOperationPtr, RoutinePtr, Coroutine,
                 std::shared_ptr<CustomYieldInstruction>>;

// A stepped routine: the frame loop (or code that steps it by hand) calls MoveNext(); while it
// answers true, Current() is the wait to honour before the next step. Main thread only.
class IRoutine {
public:
    virtual ~IRoutine() = default;
    // Runs to the next wait; false once the routine has ended.
    virtual bool MoveNext() = 0;
    [[nodiscard]] virtual YieldInstruction& Current() = 0;
    // Starts over where the routine supports it; the default does nothing.
    virtual void Reset() {}
};

// The coroutine type: `Routine Run() { co_yield WaitForSeconds{1}; ... }`.
// An exception escaping the body ends the routine and is rethrown from MoveNext().
// Pass what the body needs as parameters (they are copied into the coroutine); a lambda's
// captures live in the lambda object, which must outlive the routine.
class Routine final : public IRoutine {
public:
    struct promise_type {
        YieldInstruction current;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always yield_value(std::nullptr_t) {
            if (current.index() != 0) current.emplace<std::monostate>();
            return {};
        }
        std::suspend_always yield_value(Routine&& nested);
        template <typename T>
        std::suspend_always yield_value(T&& value) {
            current = YieldInstruction(std::forward<T>(value));
            return {};
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~Routine() override { Destroy(); }

    bool MoveNext() override;
    YieldInstruction& Current() override;
    [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
    // The frame loop resumes through the handle directly, one memory hop less per step.
    [[nodiscard]] std::coroutine_handle<promise_type> handle() const { return handle_; }

private:
    explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void Destroy() {
        if (handle_) handle_.destroy();
        handle_ = nullptr;
    }
    std::coroutine_handle<promise_type> handle_;
};

// Wraps a coroutine into the shared routine pointer that hosts and nested yields take.
RoutinePtr MakeRoutine(Routine routine);

}  // namespace engine
