#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/guard.h"

namespace sdk {

namespace detail {
// Blocks until every event being raised on an SDK's own thread has returned, unless called from
// such a thread. Any thread.
void WaitForEventDelivery();
}  // namespace detail

// An SDK that raises events on a thread of its own registers a fence here, once per process:
// `wait` blocks until the event that thread is raising has returned and returns at once when
// called from that thread. Lets SdkEvent::Remove promise that a removed listener is not called
// again. At most eight fences; any thread, but typically at installation on the main thread.
void RegisterDeliveryFence(void (*wait)());

// A listener list that an SDK raises from the main thread or its own thread. Listeners are
// engine delegates, so they are removed by identity. Add and Remove may be called from any
// thread, also by a listener during a raise. Once Remove (or Clear) has returned, the removed
// listener is not called again, also in delivery on the SDK's thread. A listener that throws is
// logged and the others still run.
template <typename... Args>
class SdkEvent {
public:
    using Listener = engine::Delegate<void(Args...)>;

    SdkEvent() = default;
    SdkEvent(const SdkEvent&) = delete;
    SdkEvent& operator=(const SdkEvent&) = delete;

    void Add(Listener listener) {
        std::lock_guard lock(mutex_);
        listeners_.push_back(std::move(listener));
        count_.store(listeners_.size(), std::memory_order_release);
    }
    void Remove(const Listener& listener) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
                if (*it == listener) {
                    listeners_.erase(std::next(it).base());
                    count_.store(listeners_.size(), std::memory_order_release);
                    break;
                }
            }
        }
        detail::WaitForEventDelivery();
    }
    void operator+=(Listener listener) { Add(std::move(listener)); }
    void operator-=(const Listener& listener) { Remove(listener); }
    void Clear() {
        {
            std::lock_guard lock(mutex_);
            listeners_.clear();
            count_.store(0, std::memory_order_release);
        }
        detail::WaitForEventDelivery();
    }
    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return listeners_.size();
    }

    // For the SDK: calls a copy of the list, outside the lock, each listener guarded; `where`
    // names the caller in the log of a failure. An event nobody listens to takes no lock and
    // allocates nothing.
    void Invoke(Args... args) const { InvokeFrom("an SDK event listener", args...); }
    void InvokeFrom(std::string_view where, Args... args) const {
        if (count_.load(std::memory_order_acquire) == 0) return;
        std::vector<Listener> copy;
        {
            std::lock_guard lock(mutex_);
            copy = listeners_;
        }
        for (const auto& listener : copy) engine::Guarded(where, [&] { listener(args...); });
    }

private:
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::atomic<std::size_t> count_{0};  // listeners_.size(), readable without the lock
};

}  // namespace sdk
