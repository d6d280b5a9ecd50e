#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace engine {

// Points of the frame at which engine modules (input, event system, audio, UI layout) run.
enum class FramePhase {
    BeginFrame,       // after the main-thread queue is drained: input, application events, taps
    AfterUpdate,      // after frame ticks and routines
    AfterLateUpdate,  // after late ticks: layout
    EndOfFrame,       // after end-of-frame routines, before destruction
};

// The running engine: every scene, object, component and routine, and the frame loop.
// Main thread only. One per process; Reset() tears everything down without callbacks, for tests.
//
// Order within one frame (Step):
//   time advances, the main-thread queue drains, BeginFrame systems, scene loads advance,
//   Start of new components, fixed steps (each: Start of components that arrived meanwhile,
//   FixedUpdate, then routines waiting for the fixed step; at most Time::kMaxFixedStepsPerFrame),
//   Start of components that arrived meanwhile, Update, routines, AfterUpdate systems, LateUpdate,
//   AfterLateUpdate systems, end-of-frame routines, EndOfFrame systems, delayed destroys that are
//   due, destruction of everything destroyed during the frame.
//
// Every call into game code (lifecycle methods, routine bodies and waits, scene builders and
// scene notifications) is guarded: what it throws is logged and the frame goes on.
class World {
public:
    static World& Get();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Runs one frame of `delta_seconds` unscaled time.
    void Step(double delta_seconds);
    // Destroys every object silently and restores fresh time, scenes and build list.
    void Reset();

    // Registers a module hook for a phase; hooks live for the process (they hold no state).
    static void RegisterSystem(FramePhase phase, void (*hook)());

    // Application notifications, delivered at once to every active and enabled component.
    enum class ApplicationEvent { Pause, Focus, Quit };
    // `value` is the paused or focused state; Quit ignores it.
    void SendApplicationEvent(ApplicationEvent event, bool value = false);
    void SendApplicationPause(bool paused) {
        SendApplicationEvent(ApplicationEvent::Pause, paused);
    }
    void SendApplicationFocus(bool focused) {
        SendApplicationEvent(ApplicationEvent::Focus, focused);
    }
    void SendApplicationQuit() { SendApplicationEvent(ApplicationEvent::Quit); }

    // Counts, for tests and tools.
    [[nodiscard]] std::size_t RunningRoutineCount() const;

    // The engine's internals (world_internal.h), for the world's own parts.
    struct Impl;
    [[nodiscard]] Impl& impl() const { return *impl_; }

private:
    World();
    std::unique_ptr<Impl> impl_;
};

// While one of these is alive, newly created objects stay asleep (inactive in the hierarchy,
// whatever their own flag); when the last one closes they wake in creation order, so a builder's
// components see the whole finished hierarchy in Awake, as with scenes and templates.
class DeferredActivation {
public:
    DeferredActivation();
    ~DeferredActivation();
    DeferredActivation(const DeferredActivation&) = delete;
    DeferredActivation& operator=(const DeferredActivation&) = delete;
};

// The state of a running routine, reached through the Coroutine handle.
class RoutineState {
public:
    [[nodiscard]] bool running() const { return !finished_; }

private:
    friend class World;
    friend class Component;
    friend class RoutineScheduler;
    friend class Lifecycle;
    enum class Wait : std::uint8_t {
        NextFrame,
        Seconds,
        Realtime,
        EndOfFrame,
        Fixed,
        Until,
        While,
        Async,
        Other,
        Custom
    };
    Ref<Component> host_;
    std::vector<RoutinePtr> stack_;
    IRoutine* top_ = nullptr;                                  // stack_.back()
    std::coroutine_handle<Routine::promise_type> top_handle_;  // top_'s, when a coroutine
    Wait wait_ = Wait::NextFrame;
    bool finished_ = false;
    bool yielded_at_end_ = false;
    double resume_at_ = 0;
    std::int64_t yield_frame_ = 0;
    std::int64_t yield_fixed_ = 0;
};

}  // namespace engine
