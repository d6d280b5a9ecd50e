// Object lifecycle: tick lists, the calls into components' lifecycle methods, activation and
// destruction.
//
// Activation and teardown walk the hierarchy while game code runs inside the walk; that code may
// change activation again (each step re-reads the state) or destroy objects at once (freeing
// waits until the outermost walk ends, so no walk loses the ground under it).

#include <algorithm>
#include <string>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world_internal.h"

namespace engine {

// ---- World state -------------------------------------------------------------------------------

Scene& World::Impl::NewScene(std::string name, int build_index) {
    auto scene = std::make_unique<Scene>();
    scene->name_ = std::move(name);
    scene->build_index_ = build_index;
    scene->handle_ = next_handle++;
    scene->loaded_ = true;
    // Scenes are held by pointer, so the returned reference stays valid when this vector grows.
    scenes.push_back(std::move(scene));
    return *scenes.back();
}

Scene& World::Impl::Persistent() {
    // Made on first use and kept until World::Reset.
    if (persistent == nullptr) {
        persistent = &NewScene("DontDestroyOnLoad", -1);
        persistent->persistent_ = true;
    }
    return *persistent;
}

// A new component joins every list, whichever hooks it overrides; Tick later drops it from those
// it does not use. The slot is remembered so that Untrack needs no search.
void World::Impl::Track(Component& c) {
    for (std::size_t l = 0; l < kTickListCount; ++l) {
        c.tick_index_[l] = static_cast<std::uint32_t>(lists[l].items.size());
        lists[l].items.push_back(&c);
    }
}

void World::Impl::Untrack(Component& c, TickList which) {
    const auto l = static_cast<std::size_t>(which);
    Ticks& list = lists[l];
    const std::uint32_t i = c.tick_index_[l];
    // The slot is emptied, not erased, so a loop running over the list keeps its place. Checking
    // that it still holds this component makes a second call harmless and keeps `holes` exact.
    if (i < list.items.size() && list.items[i] == &c) {
        list.items[i] = nullptr;
        ++list.holes;
    }
    c.tick_index_[l] = Component::kNoTick;
}

void World::Impl::Untick(Component& c) {
    for (TickList l :
         {TickList::All, TickList::Update, TickList::LateUpdate, TickList::FixedUpdate})
        Untrack(c, l);
}

void World::Impl::CompactTicking() {
    for (std::size_t l = 0; l < kTickListCount; ++l) {
        Ticks& list = lists[l];
        if (list.holes == 0) continue;
        // Survivors slide forward in order and learn their new slots: [A, null, B] becomes [A, B],
        // with B's index going from 2 to 1. This must not run during a pass over a list, which
        // would then skip components.
        std::size_t out = 0;
        for (Component* c : list.items) {
            if (c == nullptr) continue;
            c->tick_index_[l] = static_cast<std::uint32_t>(out);
            list.items[out++] = c;
        }
        list.items.resize(out);
        list.holes = 0;
    }
}

// ---- Lifecycle methods -------------------------------------------------------------------------

Lifecycle::BusyScope::BusyScope() { ++TheWorld().busy; }

Lifecycle::BusyScope::~BusyScope() {
    // The count drops before the call, so the deferred destroys run as outermost walks of their
    // own.
    if (--TheWorld().busy == 0) DestroyDeferredImmediates();
}

// Only sets flags. The routine's entry stays in the world's list, so this can be called while that
// list is being walked.
void Lifecycle::MarkFinished(RoutineState& s) {
    s.finished_ = true;
    TheWorld().routines_finished = true;
}

void Lifecycle::Tick(World::Impl& w, TickList l) {
    struct Hook {
        std::uint8_t bit;
        void (Component::*call)();
        const char* where;
    };
    // Every value other than Update and LateUpdate ends up as FixedUpdate, so TickList::All must
    // not be passed.
    const Hook hook =
        l == TickList::Update ? Hook{Component::kUpdateHook, &Component::Update, "Update"}
        : l == TickList::LateUpdate
            ? Hook{Component::kLateUpdateHook, &Component::LateUpdate, "LateUpdate"}
            : Hook{Component::kFixedUpdateHook, &Component::FixedUpdate, "FixedUpdate"};
    // A component whose hook turns out to be the empty base version leaves the list, so idle
    // components cost nothing after their first tick.
    auto& items = w.List(l).items;
    // The count is taken up front: components added during the pass land beyond it and wait for
    // the next one.
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = items[i];
        // Read just before each call, so a component disabled or destroyed by an earlier one in
        // the same pass is already skipped.
        if (c == nullptr || !c->started_ || !c->enable_sent_ || c->destroying_) continue;
        Guarded(hook.where, [&] { (c->*hook.call)(); });
        // The slot is compared first because the hook may have destroyed its own component. Untick
        // has emptied the slot by then, and `c` may point to freed memory that must not be read.
        if (items[i] == c && (c->unused_hooks_ & hook.bit) != 0) w.Untrack(*c, l);
    }
}

void Lifecycle::RunPendingStarts(World::Impl& w) {
    if (!w.start_wanted) return;
    // Cleared before any Start runs, so a component enabled from inside one sets it again and gets
    // the next pass.
    w.start_wanted = false;
    // Components that are not active yet wait for their turn.
    auto pending = std::move(w.pending_start);
    w.pending_start.clear();
    for (auto& ref : pending) {
        Component* c = ref.get();
        if (c == nullptr || c->IsDestroying() || c->started_) continue;
        if (!c->isActiveAndEnabled()) {
            // Put back without setting start_wanted: Enable raises the flag when the component's
            // turn comes, so idle ones cost no pass per frame.
            w.pending_start.push_back(ref);
            continue;
        }
        // Set before the call, so a Start that throws is not repeated.
        c->started_ = true;
        Guarded("Start", [&] { c->Start(); });
    }
}

void Lifecycle::StopRoutinesOf(Component& c) {
    // The component holds weak references; routines that are already gone fail to lock and are
    // skipped.
    for (auto& weak : c.routines_) {
        if (auto state = weak.lock()) MarkFinished(*state);
    }
    c.routines_.clear();
}

void Lifecycle::ParentChanged(Component& c) {
    if (!TheWorld().silent)
        Guarded("OnTransformParentChanged", [&] { c.OnTransformParentChanged(); });
}

void Lifecycle::Awake(Component& c) {
    if (c.awoken_) return;
    // Set even when callbacks are silenced. Teardown and DestroyComponentNow read it to decide
    // whether OnDestroy is due.
    c.awoken_ = true;
    if (!TheWorld().silent) Guarded("Awake", [&] { c.Awake(); });
}

void Lifecycle::Enable(Component& c) {
    // enable_sent_ pairs the callbacks: OnEnable is not repeated until Disable has cleared it.
    // Refusing components marked for destruction keeps a dying object from being switched on
    // again.
    if (c.enable_sent_ || c.is_transform_ || c.IsDestroying()) return;
    c.enable_sent_ = true;
    World::Impl& w = TheWorld();
    // RunPendingStarts does nothing without this flag, so a component enabled long after its
    // creation still gets its Start.
    if (!c.started_) w.start_wanted = true;
    if (!w.silent) Guarded("OnEnable", [&] { c.OnEnable(); });
}

void Lifecycle::Disable(Component& c) {
    if (!c.enable_sent_) return;
    c.enable_sent_ = false;
    if (!TheWorld().silent) Guarded("OnDisable", [&] { c.OnDisable(); });
}

// ---- Activation --------------------------------------------------------------------------------

void Lifecycle::Activate(GameObject& go) {
    // Index loop: a callback may add components to this object. A callback that deactivates the
    // object (or destroys it) ends the walk; the nested call did the rest.
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        if (!go.active_in_hierarchy_) return;
        // The reference survives growth of the vector, since components are held by pointer, and
        // Propagate's BusyScope holds back DestroyImmediate.
        Component& c = *go.components_[i];
        if (c.is_transform_ || c.IsDestroying()) continue;
        Awake(c);
        // Both flags are read after Awake, which may have disabled the component or hidden the
        // object.
        if (c.enabled_ && go.active_in_hierarchy_) Enable(c);
    }
}

void Lifecycle::Deactivate(GameObject& go, bool stop_when_shown) {
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        // Propagate passes true and stops here, as the nested activation has taken over. Teardown
        // passes false, because each component must be shut down whatever the callbacks do.
        if (stop_when_shown && go.active_in_hierarchy_) return;  // shown again by a callback
        Component& c = *go.components_[i];
        if (c.is_transform_) continue;
        Disable(c);
        // Also done for a component that was disabled already, whose routines may still be
        // running.
        StopRoutinesOf(c);
    }
}

void Lifecycle::Propagate(GameObject& go) {
    BusyScope busy;
    const Transform* parent = go.transform_->parent_;
    const bool now =
        go.active_self_ && (parent == nullptr || parent->gameObject().active_in_hierarchy_);
    // No change here means none below, as children derive their state from this one. Setting
    // active_self_ under a hidden parent therefore ends here.
    if (now == go.active_in_hierarchy_) return;
    // Stored before the callbacks, so they read the new state and a nested Propagate compares
    // against it.
    go.active_in_hierarchy_ = now;
    if (now) {
        Activate(go);
    } else {
        Deactivate(go, true);
    }
    // Changed again from inside a callback: that nested change already walked the children.
    if (go.active_in_hierarchy_ != now) return;
    for (std::size_t i = 0; i < go.transform_->children_.size(); ++i) {
        Propagate(*go.transform_->children_[i]);
        // A child's callback may flip this object as well; the nested walk then dealt with the
        // remaining children.
        if (go.active_in_hierarchy_ != now) return;
    }
}

// ---- Destruction -------------------------------------------------------------------------------

void Lifecycle::MarkDestroying(GameObject& go) {
    // The whole subtree is marked before any callback runs, so from then on Tick and Enable skip
    // its components and QueueDestroy ignores its objects.
    go.destroying_ = true;
    for (auto& c : go.components_) c->destroying_ = true;
    for (auto& child : go.transform_->children_) MarkDestroying(*child);
}

void Lifecycle::Teardown(GameObject& go) {
    BusyScope busy;
    World::Impl& w = TheWorld();
    // All OnDisable calls of this object come before its first OnDestroy. Its children follow
    // after both.
    if (go.active_in_hierarchy_) Deactivate(go, false);
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        // Needed besides Deactivate, which did not run for an inactive object; it also catches
        // routines started from an OnDisable.
        StopRoutinesOf(c);
        if (c.is_transform_) continue;
        // Leaves the tick lists before the memory goes, so no later pass finds a dead pointer.
        w.Untick(c);
        // A component that was never awake, for example on an object that was never active, gets
        // no OnDestroy.
        if (c.awoken_ && !w.silent) Guarded("OnDestroy", [&] { c.OnDestroy(); });
    }
    for (std::size_t i = 0; i < go.transform_->children_.size(); ++i) {
        Teardown(*go.transform_->children_[i]);
    }
}

std::unique_ptr<GameObject> Lifecycle::Detach(GameObject& go) {
    std::vector<std::unique_ptr<GameObject>>* list = nullptr;
    // The parent's list comes first; the scene's roots are searched only for an object without a
    // parent. The result is null when the object is in neither list.
    if (Transform* parent = go.transform_->parent_) {
        list = &parent->children_;
    } else if (go.scene_ != nullptr) {
        list = &go.scene_->roots_;
    }
    std::unique_ptr<GameObject> owned;
    if (list != nullptr) {
        auto it =
            std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == &go; });
        if (it != list->end()) {
            owned = std::move(*it);
            list->erase(it);
        }
    }
    go.transform_->parent_ = nullptr;
    go.scene_ = nullptr;
    return owned;
}

void Lifecycle::DestroyObjectNow(GameObject& go, bool keep_memory) {
    MarkDestroying(go);
    Teardown(go);
    auto owned = Detach(go);  // freed here: children and components go with it
    // Otherwise `owned` frees the subtree when this function returns.
    if (keep_memory && owned) {
        Retire(*owned);
        TheWorld().graveyard_objects.push_back(std::move(owned));
    }
}

void Lifecycle::Retire(GameObject& go) {
    // Children and components are retired too, since a handle to any of them must read null while
    // the memory lives on.
    for (auto& child : go.transform_->children_) Retire(*child);
    for (auto& c : go.components_) ObjectRegistry::Remove(*c);
    ObjectRegistry::Remove(go);
}

void Lifecycle::FreeGraveyard(World::Impl& w) {
    // Taken first: nothing here calls back, but keep the lists sound whatever the destructors do.
    auto objects = std::move(w.graveyard_objects);
    auto components = std::move(w.graveyard_components);
    w.graveyard_objects.clear();
    w.graveyard_components.clear();
}

void Lifecycle::DestroyComponentNow(Component& c, bool keep_memory) {
    if (c.is_transform_) {
        Log::Error("A transform cannot be destroyed; destroy its scene object instead.");
        return;
    }
    World::Impl& w = TheWorld();
    // Marked before the callbacks, so OnDisable and OnDestroy cannot enable the component again or
    // queue it a second time.
    c.destroying_ = true;
    GameObject& go = *c.game_object_;
    Disable(c);
    StopRoutinesOf(c);
    w.Untick(c);
    if (c.awoken_ && !w.silent) Guarded("OnDestroy", [&] { c.OnDestroy(); });
    // Searched only after the callbacks, which may have added components and moved the list's
    // storage.
    auto it = std::find_if(go.components_.begin(), go.components_.end(),
                           [&](const auto& p) { return p.get() == &c; });
    if (it == go.components_.end()) return;
    if (keep_memory) {
        ObjectRegistry::Remove(c);
        // Moving the pointer out leaves an empty slot for the erase below; without keep_memory
        // that erase frees the component.
        TheWorld().graveyard_components.push_back(std::move(*it));
    }
    go.components_.erase(it);
}

void Lifecycle::DestroyNow(Object& object, bool keep_memory) {
    // Held for the whole destroy, so DestroyImmediate calls from its callbacks are put off until
    // the object is out of the hierarchy.
    BusyScope busy;
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        DestroyObjectNow(*go, keep_memory);
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        DestroyComponentNow(*c, keep_memory);
    }
}

bool Lifecycle::Mark(Object& object) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        MarkDestroying(*go);
        return true;
    }
    if (auto* c = dynamic_cast<Component*>(&object); c != nullptr && c->is_transform_) {
        Log::Error("A transform cannot be destroyed; destroy its scene object instead.");
        return false;
    }
    object.destroying_ = true;
    return true;
}

void Lifecycle::QueueDestroy(Object& object) {
    // Destroying twice queues once, and so does destroying a child whose parent is already marked.
    if (object.destroying_) return;
    if (Mark(object)) TheWorld().destroy_queue.emplace_back(&object);
}

void Lifecycle::DestroyDeferredImmediates() {
    World::Impl& w = TheWorld();
    while (!w.destroy_after_busy.empty()) {
        // Each DestroyNow below opens its own BusyScope, whose end calls this function again.
        // Taking the list first leaves that nested call only the newly added entries.
        auto due = std::move(w.destroy_after_busy);
        w.destroy_after_busy.clear();
        // Null where the object went with a teardown that was already running.
        for (auto& ref : due) {
            if (Object* o = ref.get()) DestroyNow(*o, true);
        }
    }
}

void Destroy(Object* object, float delay) {
    if (object == nullptr) return;
    World::Impl& w = TheWorld();
    if (delay > 0) {
        // Not marked until it is due, so the object lives on normally: a delay of 2.5 at time 10
        // is due at 12.5. A zero or negative delay queues for the end of this frame instead.
        w.delayed.push_back({Time::timeAsDouble() + Time::Seconds(delay), Ref<Object>(object)});
        return;
    }
    Lifecycle::QueueDestroy(*object);
}

void DestroyImmediate(Object* object) {
    if (object == nullptr) return;
    World::Impl& w = TheWorld();
    if (w.busy > 0) {
        // Inside an activation or teardown walk (its own, or its parent's OnDestroy, an OnDisable,
        // an Awake): freeing now would pull the ground from under the walk. It goes when the
        // outermost walk ends, or with the teardown that is already taking it.
        if (Lifecycle::Mark(*object)) w.destroy_after_busy.emplace_back(object);
        return;
    }
    // Outside a walk the memory is freed before this returns, so the caller's pointer must not be
    // used afterwards.
    Lifecycle::DestroyNow(*object);
}

void DontDestroyOnLoad(GameObject& object) {
    World::Impl& w = TheWorld();
    if (object.transform().parent() != nullptr) {
        Log::Warning("DontDestroyOnLoad only works for root objects; '" + object.GetPath() +
                     "' is a child and stays where it is.");
        return;
    }
    // Asked for only after the root check, so a refused call does not create the scene.
    Scene& target = w.Persistent();
    // Repeated calls for the same object do nothing.
    if (object.scene_ == &target) return;
    SceneManager::MoveGameObjectToScene(object, target);
}

}  // namespace engine
