// The engine's world: object lifecycle, hierarchy, scenes, routines and the frame loop.
//
// [SECTION] World state
// [SECTION] Lifecycle helpers (activation, destruction)
// [SECTION] Component, Transform, RectTransform, GameObject
// [SECTION] Routines
// [SECTION] Scenes
// [SECTION] Frame loop

#include "engine/core/world.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <string>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"

namespace engine {

// ---- [SECTION] World state ---------------------------------------------------------------------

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

    // Tick lists: every component (application events), then those whose Update, LateUpdate
    // and FixedUpdate are still in use. Null where a component left; compacted at frame end.
    struct TickList {
        std::vector<Component*> items;
        std::size_t holes = 0;
    };
    TickList lists[4];
    TickList& ticking = lists[0];
    std::vector<Ref<Component>> pending_start;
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
    bool routines_finished = false;  // some routine ended since the last compaction
    bool fixed_waiters = false;      // some routine may wait for the fixed step
    bool end_waiters = false;        // some routine may wait for the end of the frame
    std::vector<Ref<GameObject>> deferred;

    Event<Scene*, LoadSceneMode> scene_loaded;
    Event<Scene*> scene_unloaded;
    Event<Scene*, Scene*> active_changed;

    Scene& NewScene(std::string name, int build_index) {
        auto scene = std::make_unique<Scene>();
        scene->name_ = std::move(name);
        scene->build_index_ = build_index;
        scene->handle_ = next_handle++;
        scene->loaded_ = true;
        scenes.push_back(std::move(scene));
        return *scenes.back();
    }

    Scene& Persistent() {
        if (persistent == nullptr) {
            persistent = &NewScene("DontDestroyOnLoad", -1);
            persistent->persistent_ = true;
        }
        return *persistent;
    }

    void Track(Component& c) {
        for (int l = 0; l < 4; ++l) {
            c.tick_index_[l] = static_cast<std::uint32_t>(lists[l].items.size());
            lists[l].items.push_back(&c);
        }
    }

    void Untrack(Component& c, int l) {
        TickList& list = lists[l];
        const std::uint32_t i = c.tick_index_[l];
        if (i < list.items.size() && list.items[i] == &c) {
            list.items[i] = nullptr;
            ++list.holes;
        }
        c.tick_index_[l] = Component::kNoTick;
    }

    void Untick(Component& c) {
        for (int l = 0; l < 4; ++l) Untrack(c, l);
    }

    void CompactTicking() {
        for (int l = 0; l < 4; ++l) {
            TickList& list = lists[l];
            if (list.holes == 0) continue;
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
};

namespace {
const bool kWorldReset =
    StaticReset::Register(StaticReset::Layer::EngineCore, [] { World::Get().Reset(); });

std::vector<void (*)()>& Systems(FramePhase phase) {
    static std::vector<void (*)()> systems[4];
    return systems[static_cast<int>(phase)];
}

void RunSystems(FramePhase phase) {
    for (auto* hook : Systems(phase)) hook();
}

}  // namespace

World& World::Get() {
    // Never destroyed: at exit, components' destructors must not run against statics that are
    // already gone. The process reclaims everything.
    static World* world = new World();
    (void)kWorldReset;
    return *world;
}

World::World() : impl_(std::make_unique<Impl>()) { Reset(); }

void World::RegisterSystem(FramePhase phase, void (*hook)()) {
    auto& list = Systems(phase);
    if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

std::size_t World::RunningRoutineCount() const {
    return static_cast<std::size_t>(std::count_if(impl_->routines.begin(), impl_->routines.end(),
                                                  [](const auto& r) { return !r->finished_; }));
}

// ---- [SECTION] Lifecycle helpers ---------------------------------------------------------------

namespace {

World::Impl* g_impl = nullptr;  // set by World's constructor; the world lives for the process

}  // namespace

// Friend access helpers live in a class so they can reach private members.
class Lifecycle {
public:
    static void MarkFinished(RoutineState& s) {
        s.finished_ = true;
        g_impl->routines_finished = true;
    }
    // One pass of a frame hook over its tick list. A component whose hook turns out to be the
    // empty base version leaves the list, so idle components cost nothing after their first tick.
    static void Tick(World::Impl& w, int l, std::uint8_t bit, void (Component::*hook)(),
                     const char* where) {
        const std::size_t n = w.lists[l].items.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = w.lists[l].items[i];
            if (c == nullptr || !c->started_ || !c->enable_sent_ || c->destroying_) continue;
            Guarded(where, [&] { (c->*hook)(); });
            if (w.lists[l].items[i] == c && (c->unused_hooks_ & bit) != 0) w.Untrack(*c, l);
        }
    }
    static void StopRoutinesOf(Component& c) {
        for (auto& weak : c.routines_) {
            if (auto state = weak.lock()) MarkFinished(*state);
        }
        c.routines_.clear();
    }
    static void ParentChanged(Component& c) {
        if (!g_impl->silent)
            Guarded("OnTransformParentChanged", [&] { c.OnTransformParentChanged(); });
    }
    static void Awake(Component& c) {
        if (c.awoken_) return;
        c.awoken_ = true;
        if (!g_impl->silent) Guarded("Awake", [&] { c.Awake(); });
    }
    static void Enable(Component& c) {
        if (c.enable_sent_ || c.is_transform_ || c.IsDestroying()) return;
        c.enable_sent_ = true;
        if (!g_impl->silent) Guarded("OnEnable", [&] { c.OnEnable(); });
    }
    static void Disable(Component& c) {
        if (!c.enable_sent_) return;
        c.enable_sent_ = false;
        if (!g_impl->silent) Guarded("OnDisable", [&] { c.OnDisable(); });
    }
    static void Activate(GameObject& go) {
        // Index loop: a callback may add components to this object.
        for (std::size_t i = 0; i < go.components_.size(); ++i) {
            Component& c = *go.components_[i];
            if (c.is_transform_) continue;
            Awake(c);
            if (c.enabled_ && go.active_in_hierarchy_) Enable(c);
        }
    }
    static void Deactivate(GameObject& go) {
        for (std::size_t i = 0; i < go.components_.size(); ++i) {
            Component& c = *go.components_[i];
            if (c.is_transform_) continue;
            Disable(c);
            Lifecycle::StopRoutinesOf(c);
        }
    }
    static void Propagate(GameObject& go, bool parent_active) {
        const bool now = parent_active && go.active_self_;
        if (now == go.active_in_hierarchy_) return;
        go.active_in_hierarchy_ = now;
        if (now) {
            Activate(go);
        } else {
            Deactivate(go);
        }
        for (std::size_t i = 0; i < go.transform_->children_.size(); ++i) {
            Propagate(*go.transform_->children_[i], now);
        }
    }
    static void MarkDestroying(GameObject& go) {
        go.destroying_ = true;
        for (auto& c : go.components_) c->destroying_ = true;
        for (auto& child : go.transform_->children_) MarkDestroying(*child);
    }
    // OnDisable then OnDestroy for a whole subtree, before anything is freed.
    static void Teardown(GameObject& go) {
        if (go.active_in_hierarchy_) Deactivate(go);
        for (std::size_t i = 0; i < go.components_.size(); ++i) {
            Component& c = *go.components_[i];
            Lifecycle::StopRoutinesOf(c);
            if (c.is_transform_) continue;
            g_impl->Untick(c);
            if (c.awoken_ && !g_impl->silent) Guarded("OnDestroy", [&] { c.OnDestroy(); });
        }
        for (std::size_t i = 0; i < go.transform_->children_.size(); ++i) {
            Teardown(*go.transform_->children_[i]);
        }
    }
    // Takes the object out of its parent or scene; the caller owns it.
    static std::unique_ptr<GameObject> Detach(GameObject& go) {
        std::vector<std::unique_ptr<GameObject>>* list = nullptr;
        if (Transform* parent = go.transform_->parent_) {
            list = &parent->children_;
        } else if (go.scene_ != nullptr) {
            list = &go.scene_->roots_;
        }
        std::unique_ptr<GameObject> owned;
        if (list != nullptr) {
            auto it = std::find_if(list->begin(), list->end(),
                                   [&](const auto& p) { return p.get() == &go; });
            if (it != list->end()) {
                owned = std::move(*it);
                list->erase(it);
            }
        }
        go.transform_->parent_ = nullptr;
        go.scene_ = nullptr;
        return owned;
    }
    static void DestroyObjectNow(GameObject& go) {
        MarkDestroying(go);
        Teardown(go);
        auto owned = Detach(go);  // freed here: children and components go with it
    }
    static void DestroyComponentNow(Component& c) {
        if (c.is_transform_) {
            Log::Error("A transform cannot be destroyed; destroy its scene object instead.");
            return;
        }
        c.destroying_ = true;
        GameObject& go = *c.game_object_;
        Disable(c);
        Lifecycle::StopRoutinesOf(c);
        g_impl->Untick(c);
        if (c.awoken_ && !g_impl->silent) Guarded("OnDestroy", [&] { c.OnDestroy(); });
        auto it = std::find_if(go.components_.begin(), go.components_.end(),
                               [&](const auto& p) { return p.get() == &c; });
        if (it != go.components_.end()) go.components_.erase(it);
    }
    static void DestroyNow(Object& object) {
        if (auto* go = dynamic_cast<GameObject*>(&object)) {
            DestroyObjectNow(*go);
        } else if (auto* c = dynamic_cast<Component*>(&object)) {
            DestroyComponentNow(*c);
        }
    }
};

void Destroy(Object* object, float delay) {
    if (object == nullptr) return;
    World::Impl& w = *World::Get().impl_;
    if (delay > 0) {
        w.delayed.push_back({Time::timeAsDouble() + delay, Ref<Object>(object)});
        return;
    }
    if (object->destroying_) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        Lifecycle::MarkDestroying(*go);
    } else {
        if (auto* c = dynamic_cast<Component*>(object); c != nullptr && c->is_transform_) {
            Log::Error("A transform cannot be destroyed; destroy its scene object instead.");
            return;
        }
        object->destroying_ = true;
    }
    w.destroy_queue.emplace_back(object);
}

void DestroyImmediate(Object* object) {
    if (object == nullptr) return;
    World::Get();
    Lifecycle::DestroyNow(*object);
}

void DontDestroyOnLoad(GameObject& object) {
    World::Impl& w = *World::Get().impl_;
    GameObject* root = &object;
    if (object.transform().parent() != nullptr) {
        Log::Warning("DontDestroyOnLoad only works for root objects; its root is kept instead.");
        root = &object.transform().root()->gameObject();
    }
    Scene& target = w.Persistent();
    if (root->scene_ == &target) return;
    SceneManager::MoveGameObjectToScene(*root, target);
}

// ---- [SECTION] Component, Transform, RectTransform, GameObject ----------------------------------

Transform& Component::transform() const { return game_object_->transform(); }

const std::string& Component::tag() const { return game_object_->tag(); }

void Component::set_enabled(bool value) {
    if (is_transform_ || enabled_ == value) return;
    enabled_ = value;
    if (!game_object_->activeInHierarchy()) return;
    if (value) {
        Lifecycle::Awake(*this);
        Lifecycle::Enable(*this);
    } else {
        Lifecycle::Disable(*this);
    }
}

bool Component::isActiveAndEnabled() const { return enabled_ && game_object_->activeInHierarchy(); }

Transform::Transform() { is_transform_ = true; }

Transform::~Transform() {
    // Children go before the components of this object, so their callbacks-free teardown never
    // sees a half-freed parent.
    while (!children_.empty()) children_.pop_back();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return &children_[static_cast<std::size_t>(index)]->transform();
}

int Transform::GetSiblingIndex() const {
    const auto& list = parent_ != nullptr ? parent_->children_ : gameObject().scene()->roots_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &gameObject()) return static_cast<int>(i);
    }
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    Scene* scene = gameObject().scene();
    if (parent_ == nullptr && scene == nullptr) return;
    auto& list = parent_ != nullptr ? parent_->children_ : scene->roots_;
    const int current = GetSiblingIndex();
    auto owned = std::move(list[static_cast<std::size_t>(current)]);
    list.erase(list.begin() + current);
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, std::move(owned));
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->name() == part && !child->IsDestroying()) {
                next = &child->transform();
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_ != nullptr) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

namespace {
Quaternion WorldRotation(const Transform& t) {
    return t.parent() != nullptr ? WorldRotation(*t.parent()) * t.localRotation : t.localRotation;
}
}  // namespace

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    for (const Transform* p = parent_; p != nullptr; p = p->parent_) {
        s = {s.x * p->localScale.x, s.y * p->localScale.y, s.z * p->localScale.z};
    }
    return s;
}

Vector3 Transform::position() const {
    if (parent_ == nullptr) return localPosition;
    const Vector3 ps = parent_->lossyScale();
    const Vector3 scaled{localPosition.x * ps.x, localPosition.y * ps.y, localPosition.z * ps.z};
    return parent_->position() + WorldRotation(*parent_).Rotate(scaled);
}

void Transform::set_position(Vector3 world) {
    if (parent_ == nullptr) {
        localPosition = world;
        return;
    }
    const Quaternion r = WorldRotation(*parent_);
    const Quaternion inv{-r.x, -r.y, -r.z, r.w};
    const Vector3 local = inv.Rotate(world - parent_->position());
    const Vector3 ps = parent_->lossyScale();
    localPosition = {ps.x != 0 ? local.x / ps.x : 0, ps.y != 0 ? local.y / ps.y : 0,
                     ps.z != 0 ? local.z / ps.z : 0};
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
    GameObject& go = gameObject();
    if (parent == parent_) return;
    if (parent != nullptr && parent->IsChildOf(*this)) {
        Log::Error("Cannot parent an object under one of its own children.");
        return;
    }
    const Vector3 world = position();
    Scene* scene = go.scene();
    auto owned = Lifecycle::Detach(go);
    if (!owned) return;
    if (parent != nullptr) {
        parent_ = parent;
        parent->children_.push_back(std::move(owned));
    } else {
        Scene* target = scene != nullptr ? scene : SceneManager::GetActiveScene();
        go.scene_ = target;
        target->roots_.push_back(std::move(owned));
    }
    if (parent != nullptr) go.scene_ = nullptr;
    if (world_position_stays && !IsRect()) set_position(world);
    const bool parent_active = parent == nullptr || parent->gameObject().activeInHierarchy();
    Lifecycle::Propagate(go, parent_active);
    for (std::size_t i = 0; i < go.components_.size(); ++i)
        Lifecycle::ParentChanged(*go.components_[i]);
}

Rect RectTransform::rect() const {
    const Frame f = Compute();
    return {-pivot.x * f.local.width, -pivot.y * f.local.height, f.local.width, f.local.height};
}

RectTransform::Frame RectTransform::Compute() const {
    const auto* parent_rect = dynamic_cast<const RectTransform*>(parent());
    Frame f;
    if (parent_rect == nullptr) {
        // A root rectangle is laid out in screen pixels from its own size.
        const Vector2 size = sizeDelta;
        const Vector2 min = anchoredPosition - Vector2::Scale(size, pivot);
        f.local = {min.x, min.y, size.x, size.y};
        f.scale = {localScale.x, localScale.y};
        const Vector2 scaled{size.x * f.scale.x, size.y * f.scale.y};
        const Vector2 screen_min = anchoredPosition - Vector2::Scale(scaled, pivot);
        f.screen = {screen_min.x, screen_min.y, scaled.x, scaled.y};
        return f;
    }
    const Frame p = parent_rect->Compute();
    const Vector2 psize{p.local.width, p.local.height};
    // The parent's own rectangle relative to its pivot.
    const Vector2 pmin{-parent_rect->pivot.x * psize.x, -parent_rect->pivot.y * psize.y};
    const Vector2 amin = pmin + Vector2::Scale(psize, anchorMin);
    const Vector2 amax = pmin + Vector2::Scale(psize, anchorMax);
    const Vector2 size = (amax - amin) + sizeDelta;
    const Vector2 anchor_ref = amin + Vector2::Scale(amax - amin, pivot);
    const Vector2 pivot_pos = anchor_ref + anchoredPosition;
    const Vector2 min = pivot_pos - Vector2::Scale(size, pivot);
    f.local = {min.x, min.y, size.x, size.y};
    f.scale = {p.scale.x * localScale.x, p.scale.y * localScale.y};
    // Into screen pixels: the parent's pivot sits at its screen rect's pivot point.
    const Vector2 ppivot_screen{p.screen.x + parent_rect->pivot.x * p.screen.width,
                                p.screen.y + parent_rect->pivot.y * p.screen.height};
    const Vector2 pivot_screen{ppivot_screen.x + pivot_pos.x * p.scale.x,
                               ppivot_screen.y + pivot_pos.y * p.scale.y};
    const Vector2 scaled{size.x * f.scale.x, size.y * f.scale.y};
    f.screen = {pivot_screen.x - pivot.x * scaled.x, pivot_screen.y - pivot.y * scaled.y, scaled.x,
                scaled.y};
    return f;
}

Rect RectTransform::GetScreenRect() const { return Compute().screen; }

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
    const auto* parent_rect = dynamic_cast<const RectTransform*>(parent());
    const Vector2 psize = parent_rect != nullptr ? parent_rect->rect().size() : Vector2{0, 0};
    if (horizontal) {
        sizeDelta.x = size - psize.x * (anchorMax.x - anchorMin.x);
    } else {
        sizeDelta.y = size - psize.y * (anchorMax.y - anchorMin.y);
    }
}

GameObject::GameObject(std::string name, TransformKind kind) : Object(std::move(name)) {
    std::unique_ptr<Transform> t(kind == TransformKind::Rect ? new RectTransform()
                                                             : new Transform());
    t->game_object_ = this;
    t->awoken_ = true;
    t->set_name(this->name());
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Children first (they live in the transform), then components in reverse order.
    transform_->children_.clear();
    while (!components_.empty()) components_.pop_back();
}

GameObject& GameObject::Create(std::string name, TransformKind kind) {
    World::Impl& w = *World::Get().impl_;
    Scene* scene = w.creating != nullptr ? w.creating : w.active;
    if (scene == nullptr) {
        // Between an unload and an activation there is no active scene; keep the object anyway.
        scene = &w.NewScene("", -1);
        w.active = scene;
    }
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), kind));
    GameObject& ref = *go;
    ref.scene_ = scene;
    scene->roots_.push_back(std::move(go));
    if (w.deferring > 0) {
        ref.active_in_hierarchy_ = false;
        w.deferred.emplace_back(&ref);
    }
    return ref;
}

GameObject& GameObject::Create(std::string name, Transform& parent, TransformKind kind) {
    World::Impl& w = *World::Get().impl_;
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), kind));
    GameObject& ref = *go;
    ref.transform_->parent_ = &parent;
    ref.active_in_hierarchy_ = parent.gameObject().activeInHierarchy();
    parent.children_.push_back(std::move(go));
    if (w.deferring > 0) {
        ref.active_in_hierarchy_ = false;
        w.deferred.emplace_back(&ref);
    }
    return ref;
}

DeferredActivation::DeferredActivation() { ++World::Get().impl_->deferring; }

DeferredActivation::~DeferredActivation() {
    World::Impl& w = *World::Get().impl_;
    if (--w.deferring > 0) return;
    // Waking may create more objects (outside any batch now), so take the list first.
    auto deferred = std::move(w.deferred);
    w.deferred.clear();
    for (auto& ref : deferred) {
        GameObject* go = ref.get();
        if (go == nullptr || go->IsDestroying()) continue;
        const Transform* parent = go->transform().parent();
        Lifecycle::Propagate(*go, parent == nullptr || parent->gameObject().activeInHierarchy());
    }
}

RectTransform* GameObject::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform_);
}

Scene* GameObject::scene() const {
    const Transform* t = transform_;
    while (t->parent() != nullptr) t = t->parent();
    return t->gameObject().scene_;
}

void GameObject::SetActive(bool value) {
    if (active_self_ == value) return;
    active_self_ = value;
    const Transform* parent = transform_->parent();
    const bool parent_active = parent == nullptr || parent->gameObject().activeInHierarchy();
    Lifecycle::Propagate(*this, parent_active);
}

void GameObject::UpdateActiveInHierarchy(bool parent_active) {
    Lifecycle::Propagate(*this, parent_active);
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    World::Impl& w = *World::Get().impl_;
    Component& c = *component;
    c.game_object_ = this;
    c.set_name(name());
    components_.push_back(std::move(component));
    w.Track(c);
    w.pending_start.emplace_back(&c);
    if (active_in_hierarchy_) {
        Lifecycle::Awake(c);
        if (c.enabled_ && active_in_hierarchy_ && !c.IsDestroying()) Lifecycle::Enable(c);
    }
}

std::vector<GameObject*> AllRootObjects() {
    World::Impl& w = *World::Get().impl_;
    std::vector<GameObject*> roots;
    for (const auto& scene : w.scenes) {
        if (!scene->loaded_) continue;
        for (const auto& root : scene->roots_) roots.push_back(root.get());
    }
    return roots;
}

GameObject* GameObject::Find(std::string_view name) {
    struct Walk {
        static GameObject* In(GameObject& go, std::string_view name) {
            if (!go.activeInHierarchy() || go.IsDestroying()) return nullptr;
            if (go.name() == name) return &go;
            for (const auto& child : go.transform_->children_) {
                if (GameObject* found = In(*child, name)) return found;
            }
            return nullptr;
        }
    };
    for (GameObject* root : AllRootObjects()) {
        if (GameObject* found = Walk::In(*root, name)) return found;
    }
    return nullptr;
}

GameObject* GameObject::FindByPath(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    const std::string_view root_name = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (GameObject* root : AllRootObjects()) {
        if (root->name() != root_name || root->IsDestroying()) continue;
        if (Transform* t = root->transform().Find(rest)) return &t->gameObject();
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> found;
    struct Walk {
        static void In(GameObject& go, std::string_view tag, std::vector<GameObject*>& out) {
            if (!go.activeInHierarchy() || go.IsDestroying()) return;
            if (go.tag() == tag) out.push_back(&go);
            for (const auto& child : go.transform_->children_) In(*child, tag, out);
        }
    };
    for (GameObject* root : AllRootObjects()) Walk::In(*root, tag, found);
    return found;
}

std::string GameObject::GetPath() const {
    std::string path = name();
    for (const Transform* t = transform_->parent(); t != nullptr; t = t->parent()) {
        path = t->gameObject().name() + "/" + path;
    }
    return path;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    roots.reserve(roots_.size());
    for (const auto& r : roots_) roots.push_back(r.get());
    return roots;
}

// ---- [SECTION] Routines ------------------------------------------------------------------------

class RoutineScheduler {
public:
    using Wait = RoutineState::Wait;
    static void MarkFinished(RoutineState& s) { Lifecycle::MarkFinished(s); }

    static void SetTop(RoutineState& s) {
        s.top_ = s.stack_.empty() ? nullptr : s.stack_.back().get();
        auto* coroutine = dynamic_cast<Routine*>(s.top_);
        s.top_handle_ = coroutine != nullptr && coroutine->valid() ? coroutine->handle() : nullptr;
    }

    // Steps the routine until it waits or ends. Nested routines start at once, and a parent
    // resumes in the same step when its nested routine ends.
    static void Advance(RoutineState& s) {
        while (!s.finished_) {
            IRoutine* top = s.top_;
            bool alive = false;
            try {
                // Coroutines are stepped without the virtual call: the common case, every frame.
                if (s.top_handle_) {
                    // A routine yielded again after it ended is done, never resumed.
                    if (s.top_handle_.done()) {
                        alive = false;
                    } else {
                        s.top_handle_.resume();
                        if (auto& error = s.top_handle_.promise().error) {
                            std::rethrow_exception(std::exchange(error, nullptr));
                        }
                        alive = !s.top_handle_.done();
                    }
                } else {
                    alive = top->MoveNext();
                }
            } catch (const std::exception& e) {
                Log::Exception("Exception", std::string(e.what()) + " (in a routine)");
                MarkFinished(s);
                return;
            } catch (...) {
                Log::Exception("Exception", "unknown error (in a routine)");
                MarkFinished(s);
                return;
            }
            if (s.finished_) return;  // stopped from inside its own step
            if (!alive) {
                s.stack_.pop_back();
                SetTop(s);
                if (s.stack_.empty()) MarkFinished(s);
                continue;
            }
            YieldInstruction& y = s.top_handle_ ? s.top_handle_.promise().current : top->Current();
            s.yield_frame_ = Time::frameCount();
            s.yielded_at_end_ = g_impl->in_end_of_frame;
            switch (y.index()) {
                case 0:
                    s.wait_ = Wait::NextFrame;
                    return;
                case 1:
                    s.wait_ = Wait::Seconds;
                    s.resume_at_ = Time::timeAsDouble() + std::get<WaitForSeconds>(y).seconds;
                    return;
                case 2:
                    s.wait_ = Wait::Realtime;
                    s.resume_at_ =
                        Time::unscaledTimeAsDouble() + std::get<WaitForSecondsRealtime>(y).seconds;
                    return;
                case 3:
                    s.wait_ = Wait::EndOfFrame;
                    g_impl->end_waiters = true;
                    return;
                case 4:
                    s.wait_ = Wait::Fixed;
                    g_impl->fixed_waiters = true;
                    s.yield_fixed_ = Time::state().fixed_steps;
                    return;
                case 5:
                    s.wait_ = std::get<WaitUntil>(y).predicate ? Wait::Until : Wait::NextFrame;
                    return;
                case 6:
                    s.wait_ = std::get<WaitWhile>(y).predicate ? Wait::While : Wait::NextFrame;
                    return;
                case 7:
                    s.wait_ = std::get<AsyncOperationPtr>(y) ? Wait::Async : Wait::NextFrame;
                    return;
                case 8: {
                    RoutinePtr nested = std::get<RoutinePtr>(y);
                    if (!nested) {
                        s.wait_ = Wait::NextFrame;
                        return;
                    }
                    s.stack_.push_back(std::move(nested));
                    SetTop(s);
                    continue;
                }
                case 9:
                    s.wait_ = std::get<Coroutine>(y) ? Wait::Other : Wait::NextFrame;
                    return;
                case 10:
                    s.wait_ = std::get<std::shared_ptr<CustomYieldInstruction>>(y)
                                  ? Wait::Custom
                                  : Wait::NextFrame;
                    return;
                default:
                    s.wait_ = Wait::NextFrame;
                    return;
            }
        }
    }

    static bool Predicate(RoutineState& s, bool (*eval)(RoutineState&)) {
        try {
            return eval(s);
        } catch (const std::exception& e) {
            Log::Exception("Exception", std::string(e.what()) + " (in a routine's wait)");
            MarkFinished(s);
            return false;
        }
    }

    static bool ReadyInUpdate(RoutineState& s) {
        if (s.yield_frame_ >= Time::frameCount()) return false;
        switch (s.wait_) {
            case Wait::NextFrame:
                return true;
            case Wait::Seconds:
                return Time::timeAsDouble() >= s.resume_at_;
            case Wait::Realtime:
                return Time::unscaledTimeAsDouble() >= s.resume_at_;
            case Wait::Until:
                return Predicate(s, [](RoutineState& r) {
                    return std::get<WaitUntil>(r.top_->Current()).predicate();
                });
            case Wait::While:
                return Predicate(s, [](RoutineState& r) {
                    return !std::get<WaitWhile>(r.top_->Current()).predicate();
                });
            case Wait::Async:
                return std::get<AsyncOperationPtr>(s.top_->Current())->isDone();
            case Wait::Other:
                return std::get<Coroutine>(s.top_->Current())->finished_;
            case Wait::Custom:
                return Predicate(s, [](RoutineState& r) {
                    return !std::get<std::shared_ptr<CustomYieldInstruction>>(r.top_->Current())
                                ->keepWaiting();
                });
            default:
                return false;
        }
    }

    enum class Phase { Update, Fixed, EndOfFrame };

    static void Run(World::Impl& w, Phase phase) {
        // The fixed and end-of-frame passes are skipped while nobody waits for them.
        if (phase == Phase::Fixed) {
            if (!w.fixed_waiters) return;
            w.fixed_waiters = false;
        } else if (phase == Phase::EndOfFrame) {
            if (!w.end_waiters) return;
            w.end_waiters = false;
        }
        const std::size_t count = w.routines.size();
        for (std::size_t i = 0; i < count; ++i) {
            RoutineState& s = *w.routines[i];
            if (s.finished_) continue;
            bool ready = false;
            switch (phase) {
                case Phase::Update:
                    ready =
                        s.wait_ != Wait::EndOfFrame && s.wait_ != Wait::Fixed && ReadyInUpdate(s);
                    break;
                case Phase::Fixed:
                    ready = s.wait_ == Wait::Fixed && Time::state().fixed_steps > s.yield_fixed_;
                    break;
                case Phase::EndOfFrame:
                    ready = s.wait_ == Wait::EndOfFrame &&
                            (s.yield_frame_ < Time::frameCount() || !s.yielded_at_end_);
                    break;
            }
            if (ready && !s.finished_) {
                Advance(s);
            } else if (!s.finished_) {
                if (s.wait_ == Wait::Fixed) w.fixed_waiters = true;
                if (s.wait_ == Wait::EndOfFrame) w.end_waiters = true;
            }
        }
        Compact(w);
    }

    static void Compact(World::Impl& w) {
        if (!w.routines_finished) return;
        w.routines_finished = false;
        std::erase_if(w.routines, [](const std::shared_ptr<RoutineState>& s) {
            if (!s->finished_) return false;
            s->stack_.clear();
            return true;
        });
    }

    static Coroutine Start(Component& host, RoutinePtr routine) {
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
        std::erase_if(host.routines_,
                      [](const std::weak_ptr<RoutineState>& w) { return w.expired(); });
        host.routines_.push_back(state);
        Advance(*state);
        if (state->finished_) {
            state->stack_.clear();
        } else {
            g_impl->routines.push_back(state);
        }
        return state;
    }
};

Coroutine Component::StartCoroutine(Routine routine) {
    return RoutineScheduler::Start(*this, MakeRoutine(std::move(routine)));
}

Coroutine Component::StartCoroutine(RoutinePtr routine) {
    return RoutineScheduler::Start(*this, std::move(routine));
}

void Component::StopCoroutine(const Coroutine& routine) {
    if (routine && routine->host_.get() == this) RoutineScheduler::MarkFinished(*routine);
}

void Component::StopAllCoroutines() { Lifecycle::StopRoutinesOf(*this); }

// ---- [SECTION] Scenes --------------------------------------------------------------------------

void SceneManager::SetBuildList(std::vector<SceneInfo> scenes) {
    World::Get().impl_->build = std::move(scenes);
}

int SceneManager::sceneCountInBuildSettings() {
    return static_cast<int>(World::Get().impl_->build.size());
}

std::string SceneManager::GetSceneNameByBuildIndex(int index) {
    const auto& build = World::Get().impl_->build;
    if (index < 0 || index >= static_cast<int>(build.size())) return "";
    return build[static_cast<std::size_t>(index)].name;
}

int SceneManager::GetBuildIndexByName(std::string_view name) {
    const auto& build = World::Get().impl_->build;
    for (std::size_t i = 0; i < build.size(); ++i) {
        if (build[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

SceneLoadPtr SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    const int index = GetBuildIndexByName(name);
    if (index < 0) {
        Log::Error("Scene '" + std::string(name) +
                   "' cannot be loaded: it is not in the build list.");
        return nullptr;
    }
    return LoadSceneAsync(index, mode);
}

SceneLoadPtr SceneManager::LoadSceneAsync(int build_index, LoadSceneMode mode) {
    World::Impl& w = *World::Get().impl_;
    if (build_index < 0 || build_index >= static_cast<int>(w.build.size())) {
        Log::Error("Scene with build index " + std::to_string(build_index) +
                   " cannot be loaded: it is not in the build list.");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->name_ = w.build[static_cast<std::size_t>(build_index)].name;
    op->build_index_ = build_index;
    op->mode_ = mode;
    op->load_frames_ = std::max(0, w.build[static_cast<std::size_t>(build_index)].load_frames);
    w.loads.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    World::Impl& w = *World::Get().impl_;
    if (scene == nullptr || !scene->loaded_ || scene->persistent_) {
        Log::Error("Unload refused: the scene is not loaded.");
        return nullptr;
    }
    if (sceneCount() <= 1) {
        Log::Error("Unload refused: '" + scene->name_ + "' is the only loaded scene.");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->name_ = scene->name_;
    op->unload_ = true;
    op->scene_ = scene;
    w.unloads.push_back({scene, op});
    return op;
}

Scene& SceneManager::CreateScene(std::string name) {
    return World::Get().impl_->NewScene(std::move(name), -1);
}

Scene* SceneManager::GetActiveScene() { return World::Get().impl_->active; }

bool SceneManager::SetActiveScene(Scene* scene) {
    World::Impl& w = *World::Get().impl_;
    if (scene == nullptr || !scene->loaded_ || scene->persistent_) return false;
    if (scene == w.active) return true;
    Scene* old = w.active;
    w.active = scene;
    w.active_changed.Invoke(old, scene);
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (const auto& s : World::Get().impl_->scenes) {
        if (s->loaded_ && !s->persistent_ && s->name_ == name) return s.get();
    }
    return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int index) {
    for (const auto& s : World::Get().impl_->scenes) {
        if (s->loaded_ && !s->persistent_ && s->build_index_ == index && index >= 0) return s.get();
    }
    return nullptr;
}

int SceneManager::sceneCount() {
    int n = 0;
    for (const auto& s : World::Get().impl_->scenes) n += s->loaded_ && !s->persistent_ ? 1 : 0;
    return n;
}

Scene* SceneManager::GetSceneAt(int index) {
    for (const auto& s : World::Get().impl_->scenes) {
        if (!s->loaded_ || s->persistent_) continue;
        if (index-- == 0) return s.get();
    }
    return nullptr;
}

void SceneManager::MoveGameObjectToScene(GameObject& object, Scene& scene) {
    if (object.transform().parent() != nullptr || !scene.loaded_) {
        Log::Error("Only a root object can move to a loaded scene.");
        return;
    }
    auto owned = Lifecycle::Detach(object);
    if (!owned) return;
    object.scene_ = &scene;
    scene.roots_.push_back(std::move(owned));
}

Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() {
    return World::Get().impl_->scene_loaded;
}
Event<Scene*>& SceneManager::sceneUnloaded() { return World::Get().impl_->scene_unloaded; }
Event<Scene*, Scene*>& SceneManager::activeSceneChanged() {
    return World::Get().impl_->active_changed;
}

class LoadDriver {
public:
    static void UnloadScene(World::Impl& w, Scene& scene) {
        // Roots are destroyed one by one; a callback may destroy or create others, so re-read.
        while (!scene.roots_.empty()) {
            GameObject& root = *scene.roots_.front();
            if (!root.IsDestroying()) Lifecycle::MarkDestroying(root);
            Lifecycle::Teardown(root);
            auto owned = Lifecycle::Detach(root);
        }
        scene.loaded_ = false;
        if (w.active == &scene) w.active = nullptr;
        if (!w.silent) w.scene_unloaded.Invoke(&scene);
    }

    static void ActivateLoad(World::Impl& w, SceneLoadOperation& op) {
        const SceneInfo info = w.build[static_cast<std::size_t>(op.build_index_)];
        Scene* old_active = w.active;
        if (op.mode_ == LoadSceneMode::Single) {
            for (const auto& s : w.scenes) {
                if (s->loaded_ && !s->persistent_) UnloadScene(w, *s);
            }
        }
        Scene& scene = w.NewScene(info.name, op.build_index_);
        op.scene_ = &scene;
        Scene* previous_creating = w.creating;
        w.creating = &scene;
        {
            // Objects made while the new scene's objects wake belong to the new scene too.
            DeferredActivation batch;
            if (info.build) Guarded("scene builder", [&] { info.build(scene); });
        }
        w.creating = previous_creating;
        if (op.mode_ == LoadSceneMode::Single || w.active == nullptr) {
            w.active = &scene;
            w.active_changed.Invoke(old_active, &scene);
        }
        w.scene_loaded.Invoke(&scene, op.mode_);
    }

    static void Advance(World::Impl& w) {
        // Loads activate in request order; a held activation holds the ones behind it.
        while (!w.loads.empty()) {
            SceneLoadPtr op = w.loads.front();
            if (op->frames_done_ < op->load_frames_) {
                ++op->frames_done_;
                op->SetProgress(0.9f * static_cast<float>(op->frames_done_) /
                                static_cast<float>(op->load_frames_));
                if (op->frames_done_ < op->load_frames_) return;
            } else {
                op->SetProgress(0.9f);
            }
            if (!op->allowSceneActivation) return;
            w.loads.pop_front();
            ActivateLoad(w, *op);
            op->Complete();
            return;  // one activation per frame
        }
    }
    static void Unloads(World::Impl& w) {
        auto unloads = std::move(w.unloads);
        w.unloads.clear();
        for (auto& u : unloads) {
            if (u.scene->loaded_) {
                UnloadScene(w, *u.scene);
                if (w.active == nullptr) {
                    for (const auto& s : w.scenes) {
                        if (s->loaded_ && !s->persistent_) {
                            SceneManager::SetActiveScene(s.get());
                            break;
                        }
                    }
                }
            }
            u.op->Complete();
        }
    }
};

// ---- [SECTION] Frame loop ----------------------------------------------------------------------

void World::Reset() {
    Impl& w = *impl_;
    g_impl = &w;
    w.silent = true;
    for (const auto& s : w.scenes) {
        if (s->loaded_) LoadDriver::UnloadScene(w, *s);
    }
    w.silent = false;
    w.scenes.clear();
    w.loads.clear();
    w.unloads.clear();
    for (auto& list : w.lists) list = Impl::TickList{};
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
    w.deferring = 0;
    w.deferred.clear();
    Time::state() = Time::State{};
    // A start-up scene holds what is created before the first scene loads.
    w.active = &w.NewScene("", -1);
}

void World::SendApplicationPause(bool paused) {
    for (std::size_t i = 0; i < impl_->ticking.items.size(); ++i) {
        Component* c = impl_->ticking.items[i];
        if (c != nullptr && c->isActiveAndEnabled())
            Guarded("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    }
}

void World::SendApplicationFocus(bool focused) {
    for (std::size_t i = 0; i < impl_->ticking.items.size(); ++i) {
        Component* c = impl_->ticking.items[i];
        if (c != nullptr && c->isActiveAndEnabled())
            Guarded("OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
    }
}

void World::SendApplicationQuit() {
    for (std::size_t i = 0; i < impl_->ticking.items.size(); ++i) {
        Component* c = impl_->ticking.items[i];
        if (c != nullptr && c->isActiveAndEnabled())
            Guarded("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    }
}

void World::Step(double delta_seconds) {
    Impl& w = *impl_;
    g_impl = &w;
    Time::State& t = Time::state();
    const double dt = delta_seconds > 0 ? delta_seconds : 0;
    t.frame_count += 1;
    t.unscaled_delta = dt;
    t.unscaled_time += dt;
    t.delta = dt * t.scale;
    t.time += t.delta;

    MainThread::Drain();
    RunSystems(FramePhase::BeginFrame);
    LoadDriver::Advance(w);

    // Fixed steps catch the fixed clock up with the scaled clock.
    while (t.fixed_time + t.fixed_delta <= t.time + 1e-9) {
        t.fixed_time += t.fixed_delta;
        Lifecycle::Tick(w, 3, Component::kFixedUpdateHook, &Component::FixedUpdate, "FixedUpdate");
        ++t.fixed_steps;
        RoutineScheduler::Run(w, RoutineScheduler::Phase::Fixed);
    }

    // Start before the first tick; components that are not active yet wait for their turn.
    if (!w.pending_start.empty()) {
        auto pending = std::move(w.pending_start);
        w.pending_start.clear();
        for (auto& ref : pending) {
            Component* c = ref.get();
            if (c == nullptr || c->IsDestroying() || c->started_) continue;
            if (!c->isActiveAndEnabled()) {
                w.pending_start.push_back(ref);
                continue;
            }
            c->started_ = true;
            Guarded("Start", [&] { c->Start(); });
        }
    }

    Lifecycle::Tick(w, 1, Component::kUpdateHook, &Component::Update, "Update");
    RoutineScheduler::Run(w, RoutineScheduler::Phase::Update);
    RunSystems(FramePhase::AfterUpdate);

    Lifecycle::Tick(w, 2, Component::kLateUpdateHook, &Component::LateUpdate, "LateUpdate");
    RunSystems(FramePhase::AfterLateUpdate);

    w.in_end_of_frame = true;
    RoutineScheduler::Run(w, RoutineScheduler::Phase::EndOfFrame);
    w.in_end_of_frame = false;
    RunSystems(FramePhase::EndOfFrame);

    if (!w.delayed.empty()) {
        const double now = t.time;
        auto due = std::partition(w.delayed.begin(), w.delayed.end(),
                                  [now](const Impl::Delayed& d) { return d.due > now; });
        std::vector<Impl::Delayed> ready(std::make_move_iterator(due),
                                         std::make_move_iterator(w.delayed.end()));
        w.delayed.erase(due, w.delayed.end());
        for (auto& d : ready) Destroy(d.object.get());
    }
    // Destruction may queue more (OnDestroy destroying others); drain until quiet.
    while (!w.destroy_queue.empty()) {
        auto queue = std::move(w.destroy_queue);
        w.destroy_queue.clear();
        for (auto& ref : queue) {
            if (Object* o = ref.get()) Lifecycle::DestroyNow(*o);
        }
    }
    LoadDriver::Unloads(w);
    w.CompactTicking();
}

}  // namespace engine
