// Scene objects, components and transforms: hierarchy, lookup and the deferred activation of
// built hierarchies.

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world_internal.h"

namespace engine {

// Maintains the tree of scene objects and transforms, answers lookups and layout queries over it,
// and decides when new objects and components wake. A parent owns its children through children_,
// a scene owns its roots through roots_, and an object's transform is the first entry of its own
// components_. An object finds its scene by climbing to its root, so the root's scene_ is the one
// that counts. Reparenting takes the owning pointer out of one list, puts it in another and then
// calls Lifecycle::Propagate. While a DeferredActivation is alive, created objects stay inactive
// and queue up until the outermost one ends.
Transform& Component::transform() const { return game_object_->transform(); }

const std::string& Component::tag() const { return game_object_->tag(); }

void Component::set_enabled(bool value) {
    // Transforms ignore the switch altogether, and setting the value a component already has runs
    // no callbacks.
    if (is_transform_ || enabled_ == value) return;
    enabled_ = value;
    // On an inactive object only the flag changes; it is read again when the object becomes
    // active.
    if (!game_object_->activeInHierarchy()) return;
    Lifecycle::BusyScope busy;
    if (value) {
        Lifecycle::Awake(*this);
        // Awake may have disabled or destroyed this component, so both are checked again before
        // Enable.
        if (enabled_ && !IsDestroying()) Lifecycle::Enable(*this);
    } else {
        Lifecycle::Disable(*this);
    }
}

bool Component::isActiveAndEnabled() const { return enabled_ && game_object_->activeInHierarchy(); }

// This flag makes set_enabled return early, so a transform cannot be switched off.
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

// Searches the owning list by address, so the cost grows with the number of siblings. A root needs
// a scene here, which SetSiblingIndex checks before it calls.
int Transform::GetSiblingIndex() const {
    const auto& list = parent_ != nullptr ? parent_->children_ : gameObject().scene()->roots_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &gameObject()) return static_cast<int>(i);
    }
    return 0;
}

// The index counts positions after the object has been taken out. With [A, B, C, D], moving A to 2
// leaves [B, C, D] and then gives [B, C, A, D].
void Transform::SetSiblingIndex(int index) {
    Scene* scene = gameObject().scene();
    if (parent_ == nullptr && scene == nullptr) return;
    auto& list = parent_ != nullptr ? parent_->children_ : scene->roots_;
    const int current = GetSiblingIndex();
    // Ownership is held here while the emptied slot is erased; erasing the slot with the pointer
    // still in it would destroy the object.
    auto owned = std::move(list[static_cast<std::size_t>(current)]);
    list.erase(list.begin() + current);
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, std::move(owned));
}

// The huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Walks down one name per level from this transform. An empty path gives this transform itself,
// which FindByPath relies on, and empty parts are skipped, so "a//b" equals "a/b". The first
// matching child wins with no backtracking: if two children are called "a" and only the second has
// a "b", "a/b" finds nothing.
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

// A transform counts as a child of itself, which is how SetParent also refuses to parent an object
// to itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

namespace {
// The parent's rotation stands on the left, so the local rotation applies first and the ancestors'
// rotations after it.
Quaternion WorldRotation(const Transform& t) {
    return t.parent() != nullptr ? WorldRotation(*t.parent()) * t.localRotation : t.localRotation;
}
}  // namespace

// Multiplies scales axis by axis up the chain and ignores rotations between levels, so under
// rotated, unevenly scaled parents it is only an approximation.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    for (const Transform* p = parent_; p != nullptr; p = p->parent_) {
        s = {s.x * p->localScale.x, s.y * p->localScale.y, s.z * p->localScale.z};
    }
    return s;
}

// Scales the local offset, rotates it, then adds the parent's position, recursively up to the
// root. Under an unrotated parent at x = 10 with scale 2, a local x of 3 gives 10 + 3 * 2 = 16.
Vector3 Transform::position() const {
    if (parent_ == nullptr) return localPosition;
    const Vector3 ps = parent_->lossyScale();
    const Vector3 scaled{localPosition.x * ps.x, localPosition.y * ps.y, localPosition.z * ps.z};
    return parent_->position() + WorldRotation(*parent_).Rotate(scaled);
}

// Undoes the steps of position() in reverse order: subtract the parent's position, rotate back,
// divide by the scale. With the parent at x = 10 and scale 2, world x = 16 gives (16 - 10) / 2 =
// 3.
void Transform::set_position(Vector3 world) {
    if (parent_ == nullptr) {
        localPosition = world;
        return;
    }
    const Quaternion r = WorldRotation(*parent_);
    // The conjugate equals the inverse only for a unit quaternion, so rotations along the chain
    // must be normalized.
    const Quaternion inv{-r.x, -r.y, -r.z, r.w};
    const Vector3 local = inv.Rotate(world - parent_->position());
    const Vector3 ps = parent_->lossyScale();
    // An axis with zero scale has no inverse; its local coordinate becomes 0 instead of infinity
    // or NaN.
    localPosition = {ps.x != 0 ? local.x / ps.x : 0, ps.y != 0 ? local.y / ps.y : 0,
                     ps.z != 0 ? local.z / ps.z : 0};
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
    GameObject& go = gameObject();
    // Setting the same parent again does nothing, so the sibling order is kept.
    if (parent == parent_) return;
    // Without this check the object would end up owned by its own subtree, and every upward walk
    // would loop forever.
    if (parent != nullptr && parent->IsChildOf(*this)) {
        Log::Error("Cannot parent an object under one of its own children.");
        return;
    }
    // The world position and the scene both depend on the old ancestors, so they are read before
    // Detach.
    const Vector3 world = position();
    Scene* scene = go.scene();
    auto owned = Lifecycle::Detach(go);
    if (!owned) return;
    if (parent != nullptr) {
        parent_ = parent;
        parent->children_.push_back(std::move(owned));
    } else {
        // An object that becomes a root stays in the scene it was in, and falls back to the active
        // scene if it had none.
        Scene* target = scene != nullptr ? scene : SceneManager::GetActiveScene();
        go.scene_ = target;
        target->roots_.push_back(std::move(owned));
    }
    if (parent != nullptr) go.scene_ = nullptr;
    // Only the position is kept. Local rotation and scale stay as they are, so their world values
    // may change, and rectangles keep their anchored layout.
    if (world_position_stays && !IsRect()) set_position(world);
    Lifecycle::BusyScope busy;
    Lifecycle::Propagate(go);
    // The size is read on each pass and components are reached by index, so the loop survives a
    // callback that adds one.
    for (std::size_t i = 0; i < go.components_.size(); ++i)
        Lifecycle::ParentChanged(*go.components_[i]);
}

// The result is relative to the pivot: a 100 by 40 rectangle with pivot (0.5, 0.5) gives (-50,
// -20, 100, 40).
Rect RectTransform::rect() const {
    const Frame f = Compute();
    return {-pivot.x * f.local.width, -pivot.y * f.local.height, f.local.width, f.local.height};
}

// Nothing is cached: each call lays out the whole chain of parent rectangles again, so the cost
// grows with depth. A parent that is not a rectangle is treated like no parent.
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
        // Scaling happens around the pivot. At (400, 300) with size (200, 100), pivot (0.5, 0.5)
        // and scale 2, the local corner is (300, 250) but the screen corner is (200, 200), with
        // size (400, 200).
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
    // The size is the anchor span plus sizeDelta. In a parent 800 wide, anchors 0 to 1 with a
    // sizeDelta of -20 give 780; with both pivots at 0.5 and no offset, the left edge lies at
    // -390.
    const Vector2 size = (amax - amin) + sizeDelta;
    const Vector2 anchor_ref = amin + Vector2::Scale(amax - amin, pivot);
    const Vector2 pivot_pos = anchor_ref + anchoredPosition;
    const Vector2 min = pivot_pos - Vector2::Scale(size, pivot);
    f.local = {min.x, min.y, size.x, size.y};
    f.scale = {p.scale.x * localScale.x, p.scale.y * localScale.y};
    // Into screen pixels: the parent's pivot sits at its screen rect's pivot point.
    const Vector2 ppivot_screen{p.screen.x + parent_rect->pivot.x * p.screen.width,
                                p.screen.y + parent_rect->pivot.y * p.screen.height};
    // The pivot offset is measured in the parent's units, so it takes the parent's scale; this
    // object's own localScale affects only its size around the pivot.
    const Vector2 pivot_screen{ppivot_screen.x + pivot_pos.x * p.scale.x,
                               ppivot_screen.y + pivot_pos.y * p.scale.y};
    const Vector2 scaled{size.x * f.scale.x, size.y * f.scale.y};
    f.screen = {pivot_screen.x - pivot.x * scaled.x, pivot_screen.y - pivot.y * scaled.y, scaled.x,
                scaled.y};
    return f;
}

Rect RectTransform::GetScreenRect() const { return Compute().screen; }

// With full anchors and no offsets, Compute gives exactly the parent's rectangle whatever the
// pivot is.
void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

// Solves the size formula in Compute for sizeDelta. In a parent 800 wide with anchors 0.25 to
// 0.75, a wanted width of 500 gives 500 - 400 = 100. With no parent rectangle, sizeDelta is the
// size itself.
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
    // The transform does not go through AttachComponent, so it is marked awake here.
    t->awoken_ = true;
    t->set_name(this->name());
    // Only a shortcut; the entry in components_ owns the transform.
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Children first (they live in the transform), then components in reverse order.
    transform_->children_.clear();
    while (!components_.empty()) components_.pop_back();
}

GameObject& GameObject::Create(std::string name, TransformKind kind) {
    World::Impl& w = TheWorld();
    // A scene being built takes precedence over the active one, so objects made by its builder
    // land in it.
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
        // Held inactive until the batch ends, so components added meanwhile are not woken by
        // AttachComponent.
        ref.active_in_hierarchy_ = false;
        w.deferred.emplace_back(&ref);
    }
    return ref;
}

GameObject& GameObject::Create(std::string name, Transform& parent, TransformKind kind) {
    World::Impl& w = TheWorld();
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), kind));
    GameObject& ref = *go;
    ref.transform_->parent_ = &parent;
    // The active state is copied from the parent, since no Propagate call follows here.
    ref.active_in_hierarchy_ = parent.gameObject().activeInHierarchy();
    parent.children_.push_back(std::move(go));
    if (w.deferring > 0) {
        ref.active_in_hierarchy_ = false;
        w.deferred.emplace_back(&ref);
    }
    return ref;
}

DeferredActivation::DeferredActivation() { ++TheWorld().deferring; }

DeferredActivation::~DeferredActivation() {
    World::Impl& w = TheWorld();
    // Batches nest, and only the end of the outermost one wakes the objects.
    if (--w.deferring > 0) return;
    // Waking may create more objects (outside any batch now), so take the list first.
    auto deferred = std::move(w.deferred);
    w.deferred.clear();
    for (auto& ref : deferred) {
        GameObject* go = ref.get();
        // An object may have been destroyed since it was queued, even by one woken earlier in this
        // loop.
        if (go == nullptr || go->IsDestroying()) continue;
        Lifecycle::Propagate(*go);
    }
}

RectTransform* GameObject::rectTransform() const {
    // Asked many times a frame by the UI: a virtual flag instead of a dynamic_cast.
    return transform_ != nullptr && transform_->IsRect() ? static_cast<RectTransform*>(transform_)
                                                         : nullptr;
}

Scene* GameObject::scene() const {
    const Transform* t = transform_;
    while (t->parent() != nullptr) t = t->parent();
    return t->gameObject().scene_;
}

void GameObject::SetActive(bool value) {
    if (active_self_ == value) return;
    active_self_ = value;
    Lifecycle::Propagate(*this);
}

// The component is owned, tracked and queued for start before Awake runs. On an inactive object
// Awake and Enable are skipped, which lets a builder finish its setup first.
void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    World::Impl& w = TheWorld();
    Component& c = *component;
    c.game_object_ = this;
    c.set_name(name());
    components_.push_back(std::move(component));
    w.Track(c);
    w.pending_start.emplace_back(&c);
    w.start_wanted = true;
    Lifecycle::BusyScope busy;
    if (active_in_hierarchy_) {
        Lifecycle::Awake(c);
        // Awake may have switched off the component or its object, or destroyed it, so all three
        // are checked again.
        if (c.enabled_ && active_in_hierarchy_ && !c.IsDestroying()) Lifecycle::Enable(c);
    }
}

std::vector<GameObject*> AllRootObjects() {
    std::vector<GameObject*> roots;
    AllRootObjects(roots);
    return roots;
}

// Refills the caller's vector, so a reused one keeps its capacity. The pointers own nothing and
// last only as long as the roots do.
void AllRootObjects(std::vector<GameObject*>& out) {
    out.clear();
    for (const auto& scene : TheWorld().scenes) {
        if (!scene->loaded_) continue;
        for (const auto& root : scene->roots_) out.push_back(root.get());
    }
}

// Searches depth first, parent before children. An inactive or dying object hides its whole
// subtree from the search.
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

// Unlike Find, this also reaches inactive objects. If a root matches but the rest of the path is
// not under it, the search goes on with the next root of that name.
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

// Has no leading slash. FindByPath accepts the result, but where names repeat it may lead to a
// different object.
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

}  // namespace engine
