#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/core/object.h"

namespace engine {

// A callable with identity, the way events of the framework need it: two delegates made from the
// same object and member function, or the same free function, or copies of one delegate, compare
// equal, so an event can de-duplicate listeners and remove them by value. A delegate made from a
// lambda or other functor gets a fresh identity; only its copies equal it.
//
// A member delegate of an engine object (a class derived from engine::Object) holds a handle, not
// the pointer: once the object is destroyed the delegate is expired(), calling it does nothing
// (and returns a value-initialised R), and it still compares equal to its siblings, so a late
// removal finds it. Its identity is the object's instance id, which is never reused, so a new
// object at the old address is a different target. A member delegate of any other class keeps
// the plain pointer, and that object must outlive the delegate's use.
template <typename Signature>
class Delegate;

template <typename R, typename... Args>
class Delegate<R(Args...)> {
public:
    Delegate() = default;

    // Free function.
    Delegate(R (*fn)(Args...)) : call_(fn) {  // NOLINT(google-explicit-constructor)
        kind_ = Kind::Function;
        std::memcpy(key_, &fn, sizeof(fn));
    }

    // Member function of an object.
    template <typename T>
    Delegate(T* object, R (T::*method)(Args...)) : call_(Bind(object, method)) {
        SetMember(object, method);
    }
    template <typename T>
    Delegate(const T* object, R (T::*method)(Args...) const) : call_(Bind(object, method)) {
        SetMember(object, method);
    }

    // Any other callable: a new identity.
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                                      !std::is_pointer_v<std::decay_t<F>> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    Delegate(F&& functor)  // NOLINT(google-explicit-constructor)
        : call_(std::forward<F>(functor)), kind_(Kind::Functor), id_(NextId()) {}

    R operator()(Args... args) const { return call_(std::forward<Args>(args)...); }

    [[nodiscard]] explicit operator bool() const { return static_cast<bool>(call_); }
    // True for a member delegate whose engine object is gone; calling it then does nothing.
    [[nodiscard]] bool expired() const { return kind_ == Kind::EngineMember && !handle_; }
    // The object a member delegate is bound to, or null (also once an engine object is gone).
    [[nodiscard]] const void* target() const {
        if (kind_ == Kind::EngineMember) return handle_.get();
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a plain target's address is kept in id_.
        return kind_ == Kind::Member ? reinterpret_cast<const void*>(id_) : nullptr;
    }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a.kind_ != b.kind_) return false;
        switch (a.kind_) {
            case Kind::Empty:
                return true;
            case Kind::Functor:
                return a.id_ == b.id_;
            default:
                return a.id_ == b.id_ && std::memcmp(a.key_, b.key_, sizeof(a.key_)) == 0;
        }
    }

private:
    // EngineMember: a member function of an engine object, held by handle.
    enum class Kind : std::uint8_t { Empty, Function, Member, EngineMember, Functor };

    template <typename T>
    static constexpr bool kIsEngineObject = std::is_base_of_v<Object, std::remove_cv_t<T>>;

    template <typename T, typename M>
    static std::function<R(Args...)> Bind(T* object, M method) {
        if constexpr (kIsEngineObject<T>) {
            return [target = Ref<T>(object), method](Args... args) -> R {
                T* live = target.get();
                if (live == nullptr) {
                    if constexpr (std::is_void_v<R>) {
                        return;
                    } else {
                        return R{};
                    }
                }
                return (live->*method)(std::forward<Args>(args)...);
            };
        } else {
            return [object, method](Args... args) -> R {
                return (object->*method)(std::forward<Args>(args)...);
            };
        }
    }

    template <typename T, typename M>
    void SetMember(const T* object, M method) {
        static_assert(sizeof(M) <= sizeof(key_), "member function pointer too large");
        kind_ = Kind::Member;
        std::memcpy(key_, &method, sizeof(method));
        if constexpr (kIsEngineObject<T>) {
            // Identity by instance id: it survives the object and is never handed out again.
            if (object != nullptr) {
                kind_ = Kind::EngineMember;
                handle_ = Ref<const Object>(static_cast<const Object*>(object));
                id_ = object->GetInstanceID();
                return;
            }
        }
        id_ = reinterpret_cast<std::uintptr_t>(object);
    }

    static std::uint64_t NextId() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    std::function<R(Args...)> call_;
    Kind kind_ = Kind::Empty;
    Ref<const Object> handle_;  // an engine object's handle
    unsigned char key_[2 * sizeof(void*)] = {};
    // A functor's identity, an engine object's instance id or a plain object's address.
    std::uint64_t id_ = 0;
};

using Action = Delegate<void()>;

}  // namespace engine
