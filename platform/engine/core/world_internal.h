#pragma once

// The world's internals, shared by its parts and by nothing else: the frame loop (world.cpp),
// object lifecycle and activation (world_lifecycle.cpp), objects and hierarchy
// (world_objects.cpp), the routine scheduler (world_routines.cpp) and scenes
// (world_scenes.cpp). Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/guard.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace engine {

// The world's tick lists, indexing Component::tick_index_.
enum class TickList : std::uint8_t {
    All,  // every component: application events
    Update,
    LateUpdate,
    FixedUpdate,
};
inline constexpr std::size_t kTickListCount = 4;

struct World::Impl {
    std::vector<std::unique_ptr<Scene>> scenes;  // every scene ever made; pointers stay valid
    Scene* active = nullptr;
    Scene* persistent = nullptr;
    Scene* creating = nullptr;  // the scene whose builder is running
    int next_handle = 1;
    std::vector<SceneInfo> build;
    std::deque<SceneLoadPtr> loads;
    struct Unload {
        Scene* scene;
        std::shared_ptr<SceneLoadOperation> op;
    };
    std::vector<Unload> unloads;

    // Components whose hook of that list is still in use. Null where a component left;
    // compacted at frame end.
    struct Ticks {
        std::vector<Component*> items;
        std::size_t holes = 0;
    };
    Ticks lists[kTickListCount];
    std::vector<Ref<Component>> pending_start;
    bool start_wanted = false;  // a component arrived or was enabled since the last Start pass
    std::vector<Ref<Object>> destroy_queue;
    struct Delayed {
        double due;
        Ref<Object> object;
    };
    std::vector<Delayed> delayed;
    std::vector<std::shared_ptr<RoutineState>> routines;
    bool in_end_of_frame = false;
    bool silent = false;  // tearing down: no callbacks
    int deferring = 0;
    bool routines_finished = false;   // some routine ended since the last compaction
    bool fixed_waiters = false;       // some routine may wait for the fixed step
    bool end_waiters = false;         // some routine may wait for the end of the frame
    bool fixed_debt_dropped = false;  // warned once that fixed steps were dropped
    std::vector<Ref<GameObject>> deferred;
    // Activation, teardown or a component's arrival is running; objects destroyed at once meanwhile
    // wait in destroy_after_busy until the outermost of them ends.
    int busy = 0;
    std::vector<Ref<Object>> destroy_after_busy;
    // What those destroys took: unreachable (handles read null) but not yet freed, so a caller
    // up the stack (AddComponent's result) still holds valid memory; freed at the frame's end.
    std::vector<std::unique_ptr<GameObject>> graveyard_objects;
    std::vector<std::unique_ptr<Component>> graveyard_components;

    Event<Scene*, LoadSceneMode> scene_loaded;
    Event<Scene*> scene_unloaded;
    Event<Scene*, Scene*> active_changed;

    Ticks& List(TickList l) { return lists[static_cast<std::size_t>(l)]; }
    Scene& NewScene(std::string name, int build_index);
    Scene& Persistent();
    void Track(Component& c);
    void Untrack(Component& c, TickList l);
    void Untick(Component& c);
    void CompactTicking();
};

// The world's state, for its parts. Valid from the first World::Get() for the process.
World::Impl& TheWorld();

// Activation, destruction and the calls into components' lifecycle methods.
class Lifecycle {
public:
    // While one is alive, DestroyImmediate waits for the outermost to end (the running walk
    // holds pointers into the hierarchy).
    class BusyScope {
    public:
        BusyScope();
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    };

    static void MarkFinished(RoutineState& s);
    // One pass of a frame hook over its tick list: Update, LateUpdate or FixedUpdate.
    static void Tick(World::Impl& w, TickList l);
    // Start for every new component that is active and enabled.
    static void RunPendingStarts(World::Impl& w);
    static void StopRoutinesOf(Component& c);
    static void ParentChanged(Component& c);
    static void Awake(Component& c);
    static void Enable(Component& c);
    static void Disable(Component& c);
    // Brings the object's activeInHierarchy (and its subtree's) in line with its own flag and
    // its parent's state, re-reading both after every callback.
    static void Propagate(GameObject& go);
    static void MarkDestroying(GameObject& go);
    // OnDisable then OnDestroy for a whole subtree, before anything is freed.
    static void Teardown(GameObject& go);
    // Takes the object out of its parent or scene; the caller owns it.
    static std::unique_ptr<GameObject> Detach(GameObject& go);
    // `keep_memory`: the object's handles read null at once, its memory lives to the frame's end.
    static void DestroyNow(Object& object, bool keep_memory = false);
    static void FreeGraveyard(World::Impl& w);
    // Marks for destruction and queues for the end of the frame (Destroy with no delay).
    static void QueueDestroy(Object& object);
    // Marks as destroying without queueing; false for a transform (logged).
    static bool Mark(Object& object);

private:
    static void Activate(GameObject& go);
    // `stop_when_shown`: a callback that activates the object again ends the walk.
    static void Deactivate(GameObject& go, bool stop_when_shown);
    static void DestroyObjectNow(GameObject& go, bool keep_memory);
    static void DestroyComponentNow(Component& c, bool keep_memory);
    static void Retire(GameObject& go);
    static void DestroyDeferredImmediates();
};

// Steps routines at the frame's routine points.
class RoutineScheduler {
public:
    enum class Phase { Update, Fixed, EndOfFrame };
    static void Run(World::Impl& w, Phase phase);
    static Coroutine Start(Component& host, RoutinePtr routine);
    static void MarkFinished(RoutineState& s) { Lifecycle::MarkFinished(s); }

private:
    using Wait = RoutineState::Wait;
    static void SetTop(RoutineState& s);
    // The world is passed in: these run once per routine per frame.
    static void Advance(World::Impl& w, RoutineState& s);
    // Takes the routine's new wait; true when it yielded a nested routine to step at once.
    static bool TakeWait(World::Impl& w, RoutineState& s, YieldInstruction& y);
    static bool ReadyInUpdate(RoutineState& s);
    static void Compact(World::Impl& w);
};

// Scene loads and unloads as the frame loop drives them.
class LoadDriver {
public:
    static void UnloadScene(World::Impl& w, Scene& scene);
    static void ActivateLoad(World::Impl& w, SceneLoadOperation& op);
    static void Advance(World::Impl& w);
    static void Unloads(World::Impl& w);
    // Raises a scene notification; a listener's failure is logged and the caller goes on.
    template <typename... Args>
    static void Raise(const char* where, const Event<Args...>& event, Args... args) {
        Guarded(where, [&] { event.Invoke(args...); });
    }
};

}  // namespace engine
