#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Base of everything the engine owns (scene objects and components). Game code never deletes an
// Object: it calls Destroy, and keeps Ref<T> handles, which read as null once the object is gone.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    // Unique for the life of the process; never reused.
    [[nodiscard]] std::uint64_t GetInstanceID() const { return serial_; }
    // True once Destroy was called (the object still exists until the end of the frame).
    [[nodiscard]] bool IsDestroying() const { return destroying_; }

protected:
    explicit Object(std::string name);

private:
    friend class ObjectRegistry;
    friend class Lifecycle;
    friend void Destroy(Object* object, float delay);
    template <typename T>
    friend class Ref;
    friend class World;
    std::string name_;
    std::uint32_t slot_ = 0;
    std::uint64_t serial_ = 0;
    bool destroying_ = false;
};

// Slot table behind Ref<T>: a slot holds the live object and the serial it was created with.
// Serials come from one process-wide counter, so a handle never resolves to a later object that
// reuses its slot, not even across a world reset.
class ObjectRegistry {
public:
    struct Slot {
        Object* object = nullptr;
        std::uint64_t serial = 0;
    };
    static Object* Resolve(std::uint32_t slot, std::uint64_t serial) {
        const auto& slots = Slots();
        if (slot >= slots.size()) return nullptr;
        const Slot& s = slots[slot];
        return s.serial == serial ? s.object : nullptr;
    }
    [[nodiscard]] static std::size_t LiveCount();

private:
    friend class Object;
    friend class Lifecycle;  // handles of an object destroyed inside a walk read null at once
    static std::vector<Slot>& Slots();
    static void Add(Object& object);
    static void Remove(Object& object);
};

// Not null and not on its way out (Destroy called, gone at the end of the frame).
[[nodiscard]] inline bool IsAlive(const Object* object) {
    return object != nullptr && !object->IsDestroying();
}

// A handle to an engine object: a slot and a serial. Reads as null once the object is destroyed,
// also after its slot is reused. Cheap to copy; never owns.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    Ref(T* object) {        // NOLINT(google-explicit-constructor)
        if (object != nullptr) {
            const Object* base = object;
            slot_ = base->slot_;
            serial_ = base->serial_;
        }
    }
    Ref(T& object) : Ref(&object) {}  // NOLINT(google-explicit-constructor)
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] T* get() const {
        if (serial_ == 0) return nullptr;
        return static_cast<T*>(ObjectRegistry::Resolve(slot_, serial_));
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    void reset() { serial_ = 0; }

private:
    std::uint32_t slot_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace engine
