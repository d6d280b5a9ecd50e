#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/guard.h"

namespace engine {

// A plain multicast callback list of the engine (scene notifications and the like). Adding the
// same delegate twice calls it twice, as multicast delegates do; Remove drops the last equal one.
// A listener may add or remove listeners while the event is raised: the raise walks a copy.
// A listener whose engine object is gone is skipped; one that throws is logged and the others
// still run. Main thread only.
template <typename... Args>
class Event {
public:
    using Listener = Delegate<void(Args...)>;

    void Add(Listener listener) { listeners_.push_back(std::move(listener)); }
    void Remove(const Listener& listener) {
        auto it = std::find(listeners_.rbegin(), listeners_.rend(), listener);
        if (it != listeners_.rend()) listeners_.erase(std::next(it).base());
    }
    void operator+=(Listener listener) { Add(std::move(listener)); }
    void operator-=(const Listener& listener) { Remove(listener); }
    void Clear() { listeners_.clear(); }
    [[nodiscard]] std::size_t size() const { return listeners_.size(); }

    void Invoke(Args... args) const {
        if (listeners_.empty()) return;
        const auto copy = listeners_;
        // A listener whose engine object is gone is no special case: calling it does nothing.
        for (const auto& listener : copy) {
            if (listener) Guarded("an event listener", [&] { listener(args...); });
        }
    }

    // For lists whose contract is that a failure ends the call: the listeners after a failing
    // one are skipped, and the failure goes to `on_error` (a callable taking const CaughtError&).
    // Returns whether every listener returned normally.
    template <typename OnError>
    bool InvokeUntilFailure(OnError&& on_error, Args... args) const {
        if (listeners_.empty()) return true;
        const auto copy = listeners_;
        for (const auto& listener : copy) {
            if (listener && !Guarded([&] { listener(args...); }, on_error)) return false;
        }
        return true;
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace engine
