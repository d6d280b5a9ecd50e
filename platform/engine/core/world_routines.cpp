// The routine scheduler: starts routines, steps them at the frame's routine points and decides
// when each wait is over.

#include <algorithm>
#include <string>
#include <variant>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world_internal.h"

namespace engine {

namespace {

// Runs routines as stacks of nested steps, one RoutineState for each started routine. Start
// performs the first step at once and adds the state to w.routines only if it is still waiting.
// From then on Run asks, in each phase, whether the wait is over, and Advance steps the top of the
// stack until TakeWait records a new wait or the stack is empty. Finished states stay in the list
// until Compact removes them after a pass, so indexes hold while routines run. The fixed_waiters
// and end_waiters flags must be set whenever such a wait remains, or Run skips that phase.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded be written with a plain list of lambdas, their types being deduced.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Caches the top of the stack and its coroutine handle. It must follow each push or pop, or
// Advance would step the wrong routine. Anything that is not a valid Routine gets a null handle
// and is stepped through MoveNext.
void RoutineScheduler::SetTop(RoutineState& s) {
    s.top_ = s.stack_.empty() ? nullptr : s.stack_.back().get();
    auto* coroutine = dynamic_cast<Routine*>(s.top_);
    s.top_handle_ = coroutine != nullptr && coroutine->valid() ? coroutine->handle() : nullptr;
}

// Returns true only when a nested routine was pushed, which tells Advance to step it at once;
// false means the routine now waits.
bool RoutineScheduler::TakeWait(World::Impl& w, RoutineState& s, YieldInstruction& y) {
    auto wait = [&s](Wait kind) {
        s.wait_ = kind;
        return false;
    };
    // A null wait object waits for the next frame.
    auto wait_on = [&wait](bool set, Wait kind) { return wait(set ? kind : Wait::NextFrame); };
    return std::visit(
        Overloaded{
            [&](std::monostate) { return wait(Wait::NextFrame); },
            [&](const WaitForSeconds& seconds) {
                // The deadline is fixed at the yield: waiting 2 seconds at time 10 sets it to 12.
                s.resume_at_ = Time::timeAsDouble() + Time::Seconds(seconds.seconds);
                return wait(Wait::Seconds);
            },
            [&](const WaitForSecondsRealtime& seconds) {
                s.resume_at_ = Time::unscaledTimeAsDouble() + Time::Seconds(seconds.seconds);
                return wait(Wait::Realtime);
            },
            [&](const WaitForEndOfFrame&) {
                w.end_waiters = true;
                return wait(Wait::EndOfFrame);
            },
            [&](const WaitForFixedUpdate&) {
                w.fixed_waiters = true;
                // Remembers the step count, so the routine resumes only once the count has gone
                // past it.
                s.yield_fixed_ = Time::state().fixed_steps;
                return wait(Wait::Fixed);
            },
            [&](const WaitUntil& until) {
                // An empty predicate becomes a one-frame wait, so ReadyInUpdate never calls an
                // empty function.
                return wait_on(static_cast<bool>(until.predicate), Wait::Until);
            },
            [&](const WaitWhile& whilst) {
                return wait_on(static_cast<bool>(whilst.predicate), Wait::While);
            },
            [&](const AsyncOperationPtr& op) {
                return wait_on(static_cast<bool>(op), Wait::Async);
            },
            [&](const RoutinePtr& nested) {
                if (!nested) return wait(Wait::NextFrame);
                s.stack_.push_back(nested);
                SetTop(s);
                return true;
            },
            [&](const Coroutine& other) { return wait_on(static_cast<bool>(other), Wait::Other); },
            [&](const std::shared_ptr<CustomYieldInstruction>& custom) {
                return wait_on(static_cast<bool>(custom), Wait::Custom);
            },
        },
        y);
}

void RoutineScheduler::Advance(World::Impl& w, RoutineState& s) {
    // Steps until the routine waits or ends. Nested routines start at once, and a parent resumes
    // in the same step when its nested routine ends.
    while (!s.finished_) {
        IRoutine* top = s.top_;
        bool alive = false;
        const bool stepped = Guarded("a routine", [&] {
            // Coroutines are stepped without the virtual call: the common case, every frame.
            if (!s.top_handle_) {
                alive = top->MoveNext();
                return;
            }
            // A routine yielded again after it ended is done, never resumed.
            if (s.top_handle_.done()) return;
            s.top_handle_.resume();
            if (auto& error = s.top_handle_.promise().error) {
                // A coroutine's exception is stored in its promise; rethrowing it inside Guarded
                // treats it like one thrown by MoveNext. The exchange clears it so that it is
                // reported once.
                std::rethrow_exception(std::exchange(error, nullptr));
            }
            alive = !s.top_handle_.done();
        });
        if (!stepped) {
            // A failure in a nested routine ends the whole stack; the parents are not resumed.
            MarkFinished(s);
            return;
        }
        if (s.finished_) return;  // stopped from inside its own step
        if (!alive) {
            // If A yielded B and B has ended, B is popped and the loop steps A again in this same
            // call.
            s.stack_.pop_back();
            SetTop(s);
            if (s.stack_.empty()) MarkFinished(s);
            continue;
        }
        YieldInstruction& y = s.top_handle_ ? s.top_handle_.promise().current : top->Current();
        // Stamps the frame of the yield, which keeps ReadyInUpdate from resuming the routine in
        // the same frame.
        s.yield_frame_ = Time::frameCount();
        s.yielded_at_end_ = w.in_end_of_frame;
        // Most routines yield nothing, every frame: that wait needs no visit.
        if (std::holds_alternative<std::monostate>(y)) {
            s.wait_ = Wait::NextFrame;
            return;
        }
        if (!TakeWait(w, s, y)) return;
    }
}

// Decides whether an Update pass may resume the routine. The wait object is read again from the
// top routine's Current(), so it must still hold the kind recorded in wait_.
bool RoutineScheduler::ReadyInUpdate(RoutineState& s) {
    if (s.yield_frame_ >= Time::frameCount()) return false;
    // Game code deciding the wait; a failure ends the routine.
    auto ask = [&s](auto&& done) {
        bool ready = false;
        if (!Guarded("a routine's wait", [&] { ready = done(); })) {
            // Callers see false as well as the finished flag, so a failed wait is never followed
            // by a step.
            MarkFinished(s);
            return false;
        }
        return ready;
    };
    switch (s.wait_) {
        case Wait::NextFrame:
            return true;
        case Wait::Seconds: {
            const Time::State& t = Time::state();
            return Time::Reached(t.time, s.resume_at_, t.delta);
        }
        case Wait::Realtime: {
            const Time::State& t = Time::state();
            return Time::Reached(t.unscaled_time, s.resume_at_, t.unscaled_delta);
        }
        case Wait::Until:
            return ask([&s] { return std::get<WaitUntil>(s.top_->Current()).predicate(); });
        case Wait::While:
            return ask([&s] { return !std::get<WaitWhile>(s.top_->Current()).predicate(); });
        case Wait::Async:
            return std::get<AsyncOperationPtr>(s.top_->Current())->isDone();
        case Wait::Other:
            return std::get<Coroutine>(s.top_->Current())->finished_;
        case Wait::Custom:
            return ask([&s] {
                return !std::get<std::shared_ptr<CustomYieldInstruction>>(s.top_->Current())
                            ->keepWaiting();
            });
        // These two are resumed by their own phases in Run, never by Update.
        case Wait::EndOfFrame:
        case Wait::Fixed:
            return false;
    }
    return false;
}

void RoutineScheduler::Run(World::Impl& w, Phase phase) {
    // The fixed and end-of-frame passes are skipped while nobody waits for them.
    if (phase == Phase::Fixed) {
        if (!w.fixed_waiters) return;
        // Cleared before the pass and set again by routines that keep waiting or yield such a wait
        // anew.
        w.fixed_waiters = false;
    } else if (phase == Phase::EndOfFrame) {
        if (!w.end_waiters) return;
        w.end_waiters = false;
    }
    // The count is taken once, so routines started during the pass are appended but first looked
    // at in the next one.
    const std::size_t count = w.routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Refers to the state itself and not to the vector's slot, so it stays valid when a
        // started routine makes the vector grow.
        RoutineState& s = *w.routines[i];
        if (s.finished_) continue;
        bool ready = false;
        switch (phase) {
            case Phase::Update:
                ready = ReadyInUpdate(s);
                break;
            case Phase::Fixed:
                ready = s.wait_ == Wait::Fixed && Time::state().fixed_steps > s.yield_fixed_;
                break;
            case Phase::EndOfFrame:
                // A wait taken earlier in the frame ends in this frame's pass, but one taken
                // during the pass lasts until the next frame. Yielding in Update of frame 7
                // resumes at the end of frame 7; yielding again there resumes at the end of frame
                // 8.
                ready = s.wait_ == Wait::EndOfFrame &&
                        (s.yield_frame_ < Time::frameCount() || !s.yielded_at_end_);
                break;
        }
        // Code run by the wait's predicate may have stopped the routine, so the flag is read
        // again.
        if (ready && !s.finished_) {
            Advance(w, s);
        } else if (!s.finished_) {
            if (s.wait_ == Wait::Fixed) w.fixed_waiters = true;
            if (s.wait_ == Wait::EndOfFrame) w.end_waiters = true;
        }
    }
    Compact(w);
}

void RoutineScheduler::Compact(World::Impl& w) {
    if (!w.routines_finished) return;
    w.routines_finished = false;
    std::erase_if(w.routines, [](const std::shared_ptr<RoutineState>& s) {
        if (!s->finished_) return false;
        // Frees the routines now, even if game code still holds the Coroutine.
        s->stack_.clear();
        return true;
    });
}

// Runs the routine up to its first wait before returning. A null routine or an inactive host gives
// null; a routine that ends at once still gives a non-null, finished Coroutine.
Coroutine RoutineScheduler::Start(Component& host, RoutinePtr routine) {
    if (!routine) return nullptr;
    if (!host.gameObject().activeInHierarchy() || host.IsDestroying()) {
        Log::Error("Routine not started: the object '" + host.gameObject().name() +
                   "' is inactive.");
        return nullptr;
    }
    auto state = std::make_shared<RoutineState>();
    state->host_ = Ref<Component>(&host);
    state->stack_.push_back(std::move(routine));
    SetTop(*state);
    // Drops entries of routines that are gone, so a host that starts many does not collect dead
    // pointers.
    std::erase_if(host.routines_, [](const std::weak_ptr<RoutineState>& w) { return w.expired(); });
    host.routines_.push_back(state);
    World::Impl& w = TheWorld();
    Advance(w, *state);
    if (state->finished_) {
        // This state never enters w.routines, so Compact will not clear its stack.
        state->stack_.clear();
    } else {
        w.routines.push_back(state);
    }
    return state;
}

Coroutine Component::StartCoroutine(Routine routine) {
    return RoutineScheduler::Start(*this, MakeRoutine(std::move(routine)));
}

Coroutine Component::StartCoroutine(RoutinePtr routine) {
    return RoutineScheduler::Start(*this, std::move(routine));
}

// Only the component that started a routine can stop it; a null routine or one from another host
// is ignored.
void Component::StopCoroutine(const Coroutine& routine) {
    if (routine && routine->host_.get() == this) RoutineScheduler::MarkFinished(*routine);
}

void Component::StopAllCoroutines() { Lifecycle::StopRoutinesOf(*this); }

}  // namespace engine
