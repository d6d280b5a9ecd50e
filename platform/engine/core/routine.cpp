/*
 * Steps a coroutine from wait to wait: co_yield leaves the wait in the promise, MoveNext resumes
 * the body, and Current hands out the stored wait.
 */
#include "engine/core/routine.h"

namespace engine {

std::suspend_always Routine::promise_type::yield_value(Routine&& nested) {
    current = YieldInstruction(RoutinePtr(std::make_shared<Routine>(std::move(nested))));
    return {};
}

bool Routine::MoveNext() {
    if (!handle_ || handle_.done()) return false;
    handle_.resume();
    if (handle_.promise().error) {
        // Emptying the promise makes the error surface once; the next MoveNext finds the coroutine
        // done and returns false.
        auto error = std::exchange(handle_.promise().error, nullptr);
        std::rethrow_exception(error);
    }
    return !handle_.done();
}

YieldInstruction& Routine::Current() {
    static YieldInstruction none;
    if (!handle_) return none;
    return handle_.promise().current;
}

RoutinePtr MakeRoutine(Routine routine) { return std::make_shared<Routine>(std::move(routine)); }

}  // namespace engine
