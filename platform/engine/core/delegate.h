#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

// A callable with identity, the way events of the framework need it: two delegates made from the
// same object and member function, or the same free function, or copies of one delegate, compare
// equal, so an event can de-duplicate listeners and remove them by value. A delegate made from a
// lambda or other functor gets a fresh identity; only its copies equal it.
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

    // Member function of an object; the object must outlive the delegate's use.
    template <typename T>
    Delegate(T* object, R (T::*method)(Args...))
        : call_([object, method](Args... args) -> R {
              return (object->*method)(std::forward<Args>(args)...);
          }) {
        SetMember(object, method);
    }
    template <typename T>
    Delegate(const T* object, R (T::*method)(Args...) const)
        : call_([object, method](Args... args) -> R {
              return (object->*method)(std::forward<Args>(args)...);
          }) {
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
    // The object a member delegate is bound to, or null.
    [[nodiscard]] const void* target() const { return object_; }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a.kind_ != b.kind_) return false;
        switch (a.kind_) {
            case Kind::Empty:
                return true;
            case Kind::Functor:
                return a.id_ == b.id_;
            default:
                return a.object_ == b.object_ && std::memcmp(a.key_, b.key_, sizeof(a.key_)) == 0;
        }
    }

private:
    enum class Kind : std::uint8_t { Empty, Function, Member, Functor };

    template <typename T, typename M>
    void SetMember(const T* object, M method) {
        static_assert(sizeof(M) <= sizeof(key_), "member function pointer too large");
        kind_ = Kind::Member;
        object_ = object;
        std::memcpy(key_, &method, sizeof(method));
    }

    static std::uint64_t NextId() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    std::function<R(Args...)> call_;
    Kind kind_ = Kind::Empty;
    const void* object_ = nullptr;
    alignas(std::max_align_t) unsigned char key_[2 * sizeof(void*)] = {};
    std::uint64_t id_ = 0;
};

using Action = Delegate<void()>;

}  // namespace engine
