// The world: its state, the frame loop and application events. The other parts are
// world_lifecycle.cpp, world_objects.cpp, world_routines.cpp and world_scenes.cpp, sharing
// world_internal.h.

#include "engine/core/world.h"

#include <algorithm>
#include <iterator>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world_internal.h"

namespace engine {

namespace {

const bool kWorldReset =
    StaticReset::Register(StaticReset::Layer::EngineCore, [] { World::Get().Reset(); });

// The lists are a function-local static, so a hook registered by another file's static initializer
// finds them built whatever the initialization order. The array is indexed by the enum's value, so
// its size must follow FramePhase.
std::vector<void (*)()>& Systems(FramePhase phase) {
    static std::vector<void (*)()> systems[4];
    return systems[static_cast<int>(phase)];
}

// Hooks run in the order of registration. A hook must not register another one for the phase that
// is running, because growing the vector would invalidate this loop.
void RunSystems(FramePhase phase) {
    for (auto* hook : Systems(phase)) hook();
}

// Catches the fixed clock up with the scaled clock, at most kMaxFixedStepsPerFrame steps.
void RunFixedSteps(World::Impl& w, Time::State& t) {
    for (int steps = 0; Time::Reached(t.time, t.fixed_time + t.fixed_delta, t.delta); ++steps) {
        // Checked before the step runs, so exactly kMaxFixedStepsPerFrame steps are done before
        // the rest is given up.
        if (steps == Time::kMaxFixedStepsPerFrame) {
            // Warned once until World::Reset clears the flag; a slow machine would otherwise log
            // this every frame.
            if (!w.fixed_debt_dropped) {
                w.fixed_debt_dropped = true;
                Log::Warning("Fixed steps fell more than " +
                             std::to_string(Time::kMaxFixedStepsPerFrame) +
                             " steps behind in one frame; the rest of the fixed-step time is "
                             "dropped.");
            }
            // Moving the fixed clock up to the present clears the debt. Left in place, it would
            // make the following frames run extra steps as well and fall further behind.
            t.fixed_time = t.time;
            return;
        }
        // Repeated for each step, so a component created in one step has its Start before its
        // FixedUpdate in the next.
        Lifecycle::RunPendingStarts(w);
        // Advanced before the tick, so FixedUpdate reads the time of its own step. The step is
        // counted after the tick, so the routine pass already sees it in fixed_steps.
        t.fixed_time += t.fixed_delta;
        Lifecycle::Tick(w, TickList::FixedUpdate);
        ++t.fixed_steps;
        RoutineScheduler::Run(w, RoutineScheduler::Phase::Fixed);
    }
}

void DestroyDelayed(World::Impl& w, const Time::State& t) {
    if (w.delayed.empty()) return;
    // Entries still waiting go to the front and due ones to the back. std::partition keeps no
    // order, so objects due in the same frame may be destroyed in any order.
    auto due = std::partition(w.delayed.begin(), w.delayed.end(), [&t](const auto& d) {
        return !Time::Reached(t.time, d.due, t.delta);
    });
    std::vector<World::Impl::Delayed> ready(std::make_move_iterator(due),
                                            std::make_move_iterator(w.delayed.end()));
    w.delayed.erase(due, w.delayed.end());
    // This only marks and queues; DestroyQueued, next in Step, does the destroying in the same
    // frame. A reference that has gone null is ignored by Destroy.
    for (auto& d : ready) Destroy(d.object.get());
}

void DestroyQueued(World::Impl& w) {
    // Destruction may queue more (OnDestroy destroying others); drain until quiet.
    while (!w.destroy_queue.empty()) {
        // The queue is taken out first, so destroys requested by callbacks go into a fresh list
        // and cannot invalidate the loop below.
        auto queue = std::move(w.destroy_queue);
        w.destroy_queue.clear();
        for (auto& ref : queue) {
            // Null when the object already went with an earlier entry, such as a child queued
            // before its parent.
            if (Object* o = ref.get()) Lifecycle::DestroyNow(*o);
        }
    }
}

}  // namespace

World& World::Get() {
    // Never destroyed: at exit, components' destructors must not run against statics that are
    // already gone. The process reclaims everything.
    static World* world = new World();
    (void)kWorldReset;
    return *world;
}

World::Impl& TheWorld() { return World::Get().impl(); }

// Reset runs here while World::Get() is still building its static, so Reset and what it calls on
// an empty world must use the Impl passed to them. Calling World::Get() or TheWorld() would
// re-enter that initialization.
World::World() : impl_(std::make_unique<Impl>()) { Reset(); }

void World::RegisterSystem(FramePhase phase, void (*hook)()) {
    auto& list = Systems(phase);
    // Registering the same hook again is ignored, so it runs once per frame in that phase.
    if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

std::size_t World::RunningRoutineCount() const {
    // Finished routines can stay in the list until it is compacted, so its size would count too
    // many.
    return static_cast<std::size_t>(std::count_if(impl_->routines.begin(), impl_->routines.end(),
                                                  [](const auto& r) { return !r->finished_; }));
}

void World::Reset() {
    Impl& w = *impl_;
    // While this is set, teardown still unlinks and frees objects but skips OnDisable and
    // OnDestroy.
    w.silent = true;
    for (const auto& s : w.scenes) {
        if (s->loaded_) LoadDriver::UnloadScene(w, *s);
    }
    w.silent = false;
    // Frees the Scene objects that active, persistent and creating may point to, so all three are
    // set anew below. next_handle is left alone, and later scenes carry on the numbering.
    w.scenes.clear();
    w.loads.clear();
    w.unloads.clear();
    for (auto& list : w.lists) list = Impl::Ticks{};
    w.pending_start.clear();
    w.destroy_queue.clear();
    w.delayed.clear();
    w.routines.clear();
    w.build.clear();
    w.scene_loaded.Clear();
    w.scene_unloaded.Clear();
    w.active_changed.Clear();
    w.persistent = nullptr;
    w.creating = nullptr;
    w.in_end_of_frame = false;
    w.routines_finished = w.fixed_waiters = w.end_waiters = false;
    w.fixed_debt_dropped = false;
    w.deferring = 0;
    w.deferred.clear();
    w.busy = 0;
    w.destroy_after_busy.clear();
    Lifecycle::FreeGraveyard(w);
    Time::state() = Time::State{};
    // A start-up scene holds what is created before the first scene loads.
    w.active = &w.NewScene("", -1);
}

void World::SendApplicationEvent(ApplicationEvent event, bool value) {
    // An installed journal is asked first, and an event it refuses reaches no component.
    if (RunJournal* journal = RunJournal::installed();
        journal != nullptr && !journal->ApplicationEvent(static_cast<int>(event), value)) {
        return;
    }
    auto& all = impl_->List(TickList::All).items;
    // Index loop: a handler may add components.
    for (std::size_t i = 0; i < all.size(); ++i) {
        Component* c = all[i];
        // Null marks a component that left the list. Slots are closed up only at the frame's end,
        // so the index stays right even when a handler destroys components.
        if (c == nullptr || !c->isActiveAndEnabled()) continue;
        switch (event) {
            case ApplicationEvent::Pause:
                Guarded("OnApplicationPause", [&] { c->OnApplicationPause(value); });
                break;
            case ApplicationEvent::Focus:
                Guarded("OnApplicationFocus", [&] { c->OnApplicationFocus(value); });
                break;
            case ApplicationEvent::Quit:
                Guarded("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
                break;
        }
    }
}

void World::Step(double delta_seconds) {
    Impl& w = *impl_;
    Time::State& t = Time::state();
    if (RunJournal* journal = RunJournal::installed()) {
        // The journal may replace the frame's length, so it is asked before any clock moves.
        delta_seconds = journal->FrameSeconds(delta_seconds);
    }
    // Negative and NaN lengths both fail the comparison and become 0; such a frame still counts
    // and runs every phase.
    const double dt = delta_seconds > 0 ? delta_seconds : 0;
    t.frame_count += 1;
    t.unscaled_delta = dt;
    t.unscaled_time += dt;
    // With a scale of 0.5, a frame of 0.02 seconds moves the scaled clock by 0.01 and the unscaled
    // one by 0.02.
    t.delta = dt * t.scale;
    t.time += t.delta;

    MainThread::Drain();
    RunSystems(FramePhase::BeginFrame);
    LoadDriver::Advance(w);

    // Objects that exist before the frame start before its first fixed step and frame tick.
    Lifecycle::RunPendingStarts(w);
    RunFixedSteps(w, t);
    Lifecycle::RunPendingStarts(w);

    Lifecycle::Tick(w, TickList::Update);
    RoutineScheduler::Run(w, RoutineScheduler::Phase::Update);
    RunSystems(FramePhase::AfterUpdate);

    // Step makes no further Start pass in this frame, so a component that arrived during Update is
    // skipped here and first ticks in the next frame.
    Lifecycle::Tick(w, TickList::LateUpdate);
    RunSystems(FramePhase::AfterLateUpdate);

    w.in_end_of_frame = true;
    RoutineScheduler::Run(w, RoutineScheduler::Phase::EndOfFrame);
    w.in_end_of_frame = false;
    RunSystems(FramePhase::EndOfFrame);

    // Due objects join the queue before it is drained. The graveyard is freed after the destroys
    // and unloads that may fill it, and compaction comes last because it closes the holes they
    // leave and shifts indices no tick may be using.
    DestroyDelayed(w, t);
    DestroyQueued(w);
    LoadDriver::Unloads(w);
    Lifecycle::FreeGraveyard(w);
    w.CompactTicking();
}

}  // namespace engine
