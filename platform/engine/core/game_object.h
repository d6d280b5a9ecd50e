#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class Scene;
class Component;

namespace detail {

// Component lookups by type without dynamic_cast. Every type that components are looked up by
// gets a small dense id; every concrete component type a table that remembers, per id, whether
// it is (or derives from) that type and at which offset that part of the object lies, which is
// the same for every object of one concrete type. The first lookup of a pair casts once; later
// ones are an index and a compare. Main thread only, like components.
class ComponentTypeTable {
public:
    static constexpr std::ptrdiff_t kUnknown = std::numeric_limits<std::ptrdiff_t>::min();
    static constexpr std::ptrdiff_t kNotThatType = std::numeric_limits<std::ptrdiff_t>::max();

    [[nodiscard]] std::ptrdiff_t Offset(std::uint32_t id) const {
        return id < offsets_.size() ? offsets_[id] : kUnknown;
    }
    void Remember(std::uint32_t id, std::ptrdiff_t offset) {
        if (id >= offsets_.size()) offsets_.resize(id + 1, kUnknown);
        offsets_[id] = offset;
    }

    // The table of a concrete type (tables live for the process; they hold only type facts).
    static ComponentTypeTable& For(const std::type_info& type) {
        static std::unordered_map<std::type_index, ComponentTypeTable> tables;
        return tables[std::type_index(type)];
    }

private:
    std::vector<std::ptrdiff_t> offsets_;
};

inline std::uint32_t NewLookupTypeId() {
    static std::atomic<std::uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The lookup id of T, taken on first use.
template <typename T>
std::uint32_t LookupTypeId() {
    static const std::uint32_t id = NewLookupTypeId();
    return id;
}

// ComponentCast for a component that is not null, with T's lookup id taken once per loop.
template <typename T>
T* CastWithId(Component& component, std::uint32_t id);

}  // namespace detail

// `component` as a T (its concrete type or one of its bases, interfaces included), or null: what
// dynamic_cast<T*> gives, found by a type id compare once the pair has been seen.
template <typename T>
[[nodiscard]] T* ComponentCast(Component* component);
template <typename T>
[[nodiscard]] const T* ComponentCast(const Component* component) {
    return ComponentCast<const T>(const_cast<Component*>(component));
}

// A script attached to a scene object. The engine calls the virtual hooks at fixed moments:
// Awake once when first active, OnEnable / OnDisable as it becomes active and enabled or stops
// being so, Start before its first frame tick, Update / LateUpdate / FixedUpdate every frame (while
// active and enabled), OnDestroy when destroyed, and the application notifications.
// Main thread only. Components are created by GameObject::AddComponent, never with `new`.
class Component : public Object {
public:
    [[nodiscard]] GameObject& gameObject() const { return *game_object_; }
    [[nodiscard]] Transform& transform() const;
    [[nodiscard]] const std::string& tag() const;

    // The component's own switch; Transform is always enabled.
    [[nodiscard]] bool enabled() const { return enabled_; }
    void set_enabled(bool value);
    [[nodiscard]] bool isActiveAndEnabled() const;

    template <typename T>
    [[nodiscard]] T* GetComponent() const;
    template <typename T>
    [[nodiscard]] T* GetComponentInChildren(bool include_inactive = false) const;
    template <typename T>
    [[nodiscard]] T* GetComponentInParent() const;

    // Routines hosted by this component. They stop when it is destroyed or its object is
    // deactivated (not when only the component is disabled). Resumed only by the frame loop.
    // Starting runs the routine at once up to its first wait. Null if the host is inactive.
    Coroutine StartCoroutine(Routine routine);
    Coroutine StartCoroutine(RoutinePtr routine);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();

protected:
    Component() : Object("") {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base bodies mark the hook unused, so the frame loop stops calling components that do
    // not override it. An override must not call these base versions.
    virtual void Update() { unused_hooks_ |= kUpdateHook; }
    virtual void LateUpdate() { unused_hooks_ |= kLateUpdateHook; }
    virtual void FixedUpdate() { unused_hooks_ |= kFixedUpdateHook; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    // Called when the transform's parent changes (rectangle layout caches, canvases).
    virtual void OnTransformParentChanged() {}

private:
    friend class GameObject;
    friend class World;
    friend class RoutineScheduler;
    friend class Lifecycle;
    friend class Transform;
    friend void Destroy(Object* object, float delay);
    template <typename T>
    friend T* detail::CastWithId(Component& component, std::uint32_t id);
    GameObject* game_object_ = nullptr;
    // Set on the first lookup (the concrete type is known only once construction is over).
    mutable detail::ComponentTypeTable* type_table_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enable_sent_ = false;  // OnEnable delivered and not yet balanced by OnDisable
    bool is_transform_ = false;
    static constexpr std::uint8_t kUpdateHook = 1, kLateUpdateHook = 2, kFixedUpdateHook = 4;
    std::uint8_t unused_hooks_ = 0;
    // Places in the world's tick lists: all components, Update, LateUpdate, FixedUpdate.
    std::uint32_t tick_index_[4] = {kNoTick, kNoTick, kNoTick, kNoTick};
    static constexpr std::uint32_t kNoTick = 0xffffffffu;
    std::vector<std::weak_ptr<RoutineState>> routines_;
};

// Position, rotation and scale in a hierarchy. Every scene object has exactly one, at index 0 of
// its components; UI objects have a RectTransform.
class Transform : public Component {
public:
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::one();

    [[nodiscard]] Transform* parent() const { return parent_; }
    // Re-parents; `world_position_stays` keeps the world position (ignored for rectangles, which
    // are laid out by their anchors).
    void SetParent(Transform* parent, bool world_position_stays = true);
    [[nodiscard]] int childCount() const { return static_cast<int>(children_.size()); }
    [[nodiscard]] Transform* GetChild(int index) const;
    [[nodiscard]] int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by path "A/B/C" relative to this transform, or null.
    [[nodiscard]] Transform* Find(std::string_view path) const;
    [[nodiscard]] Transform* root();
    [[nodiscard]] bool IsChildOf(const Transform& other) const;

    [[nodiscard]] Vector3 position() const;
    void set_position(Vector3 world);
    [[nodiscard]] Vector3 lossyScale() const;
    [[nodiscard]] virtual bool IsRect() const { return false; }

    ~Transform() override;

protected:
    Transform();
    friend class GameObject;
    friend class World;
    friend class Lifecycle;
    std::vector<std::unique_ptr<GameObject>> children_;
    Transform* parent_ = nullptr;
};

// A rectangle in its parent rectangle, laid out by anchors (fractions of the parent), a pivot
// (fraction of its own size), an anchored position (pivot offset from the anchor reference point)
// and a size delta (size beyond the anchors' span). Screen rectangles are in pixels, origin at
// the bottom left.
class RectTransform : public Transform {
public:
    RectTransform() = default;
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};

    // Its rectangle in its own space, relative to the pivot.
    [[nodiscard]] Rect rect() const;
    // Its rectangle on the screen, in pixels (scales of itself and its ancestors applied).
    [[nodiscard]] Rect GetScreenRect() const;
    // Stretches over the whole parent (anchors 0..1, no offsets).
    void Stretch();
    void SetSizeWithCurrentAnchors(bool horizontal, float size);
    [[nodiscard]] bool IsRect() const override { return true; }

private:
    struct Frame {
        Rect local;   // in the parent's local space
        Rect screen;  // in pixels
        Vector2 scale;
    };
    [[nodiscard]] Frame Compute() const;
};

enum class TransformKind { Plain, Rect };

// A scene object: name, tag, active flag, one transform, components. Owned by its scene (roots)
// or its parent; game code holds Ref<GameObject>. Main thread only.
class GameObject final : public Object {
public:
    // Creates an object at the root of the active scene (or of the scene being built).
    static GameObject& Create(std::string name, TransformKind kind = TransformKind::Plain);
    // Creates an object under `parent`.
    static GameObject& Create(std::string name, Transform& parent,
                              TransformKind kind = TransformKind::Plain);
    ~GameObject() override;

    [[nodiscard]] Transform& transform() const { return *transform_; }
    [[nodiscard]] RectTransform* rectTransform() const;
    [[nodiscard]] const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    [[nodiscard]] bool activeSelf() const { return active_self_; }
    [[nodiscard]] bool activeInHierarchy() const { return active_in_hierarchy_; }
    void SetActive(bool value);
    [[nodiscard]] Scene* scene() const;

    template <typename T, typename... Args>
    T& AddComponent(Args&&... args);
    template <typename T>
    [[nodiscard]] T* GetComponent() const;
    template <typename T>
    [[nodiscard]] std::vector<T*> GetComponents() const;
    // The first enabled component of type T that is not being destroyed, or null.
    template <typename T>
    [[nodiscard]] T* GetEnabledComponent() const;
    template <typename T>
    [[nodiscard]] T* GetComponentInChildren(bool include_inactive = false) const;
    template <typename T>
    [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
    template <typename T>
    [[nodiscard]] T* GetComponentInParent() const;
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const {
        return components_;
    }

    // The first active object with this name in any loaded scene, or null.
    static GameObject* Find(std::string_view name);
    // An object by path "Root/Child/Leaf" from a scene root (inactive objects included), or null.
    static GameObject* FindByPath(std::string_view path);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    template <typename T>
    static T* FindObjectOfType(bool include_inactive = false);

    // The path "Root/Child/Leaf" of this object.
    [[nodiscard]] std::string GetPath() const;

private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend class Lifecycle;
    friend class SceneManager;
    friend void DontDestroyOnLoad(GameObject& object);
    GameObject(std::string name, TransformKind kind);
    void AttachComponent(std::unique_ptr<Component> component);

    Transform* transform_ = nullptr;  // components_[0]
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    Scene* scene_ = nullptr;
};

// Destroys an object or component at the end of the frame (after `delay` seconds of game time
// when positive). Destroying a scene object destroys its children and components.
void Destroy(Object* object, float delay = 0);
inline void Destroy(Object& object, float delay = 0) { Destroy(&object, delay); }
// Destroys at once: the object is gone (and its handles null) when this returns. Called from a
// lifecycle method while an activation or teardown is running, it takes effect when the outermost
// of them returns (the object's memory stays until the frame's end); an object whose teardown is
// already running is left to it.
void DestroyImmediate(Object* object);
// Makes a root object persistent: it survives every scene change. A child logs a warning and
// stays where it is.
void DontDestroyOnLoad(GameObject& object);

// ---- templates -------------------------------------------------------------------------------

template <typename T, typename... Args>
T& GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    static_assert(!std::is_base_of_v<Transform, T>, "a scene object has exactly one transform");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    AttachComponent(std::move(owned));
    return ref;
}

template <typename T>
T* detail::CastWithId(Component& component, std::uint32_t id) {
    ComponentTypeTable*& table = component.type_table_;
    if (table == nullptr) table = &ComponentTypeTable::For(typeid(component));
    std::ptrdiff_t offset = table->Offset(id);
    if (offset == ComponentTypeTable::kUnknown) {
        T* cast = dynamic_cast<T*>(&component);
        offset = cast == nullptr ? ComponentTypeTable::kNotThatType
                                 : reinterpret_cast<const volatile char*>(cast) -
                                       reinterpret_cast<const volatile char*>(&component);
        table->Remember(id, offset);
        return cast;
    }
    if (offset == ComponentTypeTable::kNotThatType) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&component) + offset);
}

template <typename T>
T* ComponentCast(Component* component) {
    if (component == nullptr) return nullptr;
    return detail::CastWithId<T>(*component, detail::LookupTypeId<std::remove_cv_t<T>>());
}

template <typename T>
T* GameObject::GetComponent() const {
    const std::uint32_t id = detail::LookupTypeId<std::remove_cv_t<T>>();
    for (const auto& c : components_) {
        if (c->IsDestroying()) continue;
        if (auto* t = detail::CastWithId<T>(*c, id)) return t;
    }
    return nullptr;
}

template <typename T>
T* GameObject::GetEnabledComponent() const {
    const std::uint32_t id = detail::LookupTypeId<std::remove_cv_t<T>>();
    for (const auto& c : components_) {
        if (!c->enabled() || c->IsDestroying()) continue;
        if (auto* typed = detail::CastWithId<T>(*c, id)) return typed;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    const std::uint32_t id = detail::LookupTypeId<std::remove_cv_t<T>>();
    std::vector<T*> found;
    for (const auto& c : components_) {
        if (c->IsDestroying()) continue;
        if (auto* t = detail::CastWithId<T>(*c, id)) found.push_back(t);
    }
    return found;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (const auto& child : transform_->children_) {
        if (T* found = child->GetComponentInChildren<T>(include_inactive)) return found;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
    std::vector<T*> found;
    if (!include_inactive && !active_in_hierarchy_) return found;
    for (T* own : GetComponents<T>()) found.push_back(own);
    for (const auto& child : transform_->children_) {
        for (T* t : child->GetComponentsInChildren<T>(include_inactive)) found.push_back(t);
    }
    return found;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t != nullptr; t = t->parent()) {
        if (T* found = t->gameObject().GetComponent<T>()) return found;
    }
    return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
    return game_object_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool include_inactive) const {
    return game_object_->GetComponentInChildren<T>(include_inactive);
}
template <typename T>
T* Component::GetComponentInParent() const {
    return game_object_->GetComponentInParent<T>();
}

// All roots of all loaded scenes (persistent objects included), in load order.
std::vector<GameObject*> AllRootObjects();

template <typename T>
T* GameObject::FindObjectOfType(bool include_inactive) {
    for (GameObject* root : AllRootObjects()) {
        if (T* found = root->GetComponentInChildren<T>(include_inactive)) return found;
    }
    return nullptr;
}

}  // namespace engine
