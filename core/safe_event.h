#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/guard.h"

namespace Brumo {

namespace detail {

template <typename T>
struct SafeEventTraits {
    static constexpr bool supported = false;
};
template <typename R, typename... Args>
struct SafeEventTraits<R(Args...)> {
    static constexpr bool supported = true;
    using Listener = engine::Delegate<R(Args...)>;
};
template <typename R, typename... Args>
struct SafeEventTraits<engine::Delegate<R(Args...)>> : SafeEventTraits<R(Args...)> {};

// Out of line: the failure paths stay off the raise loop.
void LogListenerFailure(const engine::CaughtError& error, bool removed);

}  // namespace detail

// The framework's event: an ordered list of listeners without duplicates, where a listener that
// throws is logged (context "SafeEvent") and dropped while the others still run. Listeners are
// engine::Delegate values, so adding the same object and method (or the same function, or a copy
// of one delegate) twice lists it once, and removal goes by that identity. A listener whose engine
// object is gone is skipped (it stays listed until removed).
//
// T is a callback signature (`SafeEvent<void(bool)>`) or a delegate type
// (`SafeEvent<engine::Delegate<void(bool)>>`); anything else does not compile.
//
// A listener may add or remove listeners (itself included) while the event is raised: listeners
// removed before their turn are not called, listeners added during a raise are called from the
// next raise on. The raise walks the list in place (no copy, no allocation); changes made during
// a raise are applied when the outermost raise ends.
//
// Main thread only: nothing here is locked.
template <typename T>
class SafeEvent {
    static_assert(detail::SafeEventTraits<T>::supported, "Supported Delegate types only.");

public:
    using Listener = typename detail::SafeEventTraits<T>::Listener;

    SafeEvent() = default;
    // An event holding one listener (a null listener gives an empty event).
    SafeEvent(Listener call) { Add(std::move(call)); }  // NOLINT(google-explicit-constructor)
    // Copies the listeners, not the state of a raise in progress.
    SafeEvent(const SafeEvent& other) : entries_(other.Snapshot()), count_(entries_.size()) {}
    SafeEvent& operator=(const SafeEvent& other) {
        if (this == &other) return *this;
        std::vector<Entry> copy = other.Snapshot();
        Clear();
        const std::size_t n = copy.size();
        if (raising_ == 0) {
            entries_ = std::move(copy);
        } else {
            for (Entry& e : copy) added_.push_back(std::move(e.call));
            dirty_ = true;
        }
        count_ = n;
        return *this;
    }

    // Appends `call` unless an equal listener is listed; a null `call` changes nothing.
    SafeEvent& Add(Listener call) {
        if (!call || Contains(call)) return *this;
        if (raising_ == 0) {
            entries_.push_back(Entry{std::move(call), false});
        } else {
            added_.push_back(std::move(call));
            dirty_ = true;
        }
        ++count_;
        return *this;
    }
    // Removes the first listener equal to `call`, if any.
    SafeEvent& Remove(const Listener& call) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].removed && entries_[i].call == call) {
                Drop(i);
                return *this;
            }
        }
        auto it = std::find(added_.begin(), added_.end(), call);
        if (it != added_.end()) {
            added_.erase(it);
            --count_;
        }
        return *this;
    }
    SafeEvent& operator+=(Listener call) { return Add(std::move(call)); }
    SafeEvent& operator-=(const Listener& call) { return Remove(call); }

    // True when at least one listener is listed.
    [[nodiscard]] explicit operator bool() const { return count_ > 0; }
    [[nodiscard]] int Count() const { return static_cast<int>(count_); }
    [[nodiscard]] bool Contains(const Listener& call) const {
        for (const Entry& e : entries_) {
            if (!e.removed && e.call == call) return true;
        }
        return std::find(added_.begin(), added_.end(), call) != added_.end();
    }

    // Calls every listener once, in the order they were added. A listener that throws is logged
    // and removed; the walk always goes on to the end.
    template <typename... A>
    void Invoke(A&&... args) {
        // entries_ neither grows, shrinks nor moves during a raise (additions wait in added_,
        // removals leave tombstones), so the walk can keep raw pointers across the calls.
        Entry* it = entries_.data();
        Entry* const end = it + entries_.size();
        if (it == end) return;
        ++raising_;
        for (; it != end; ++it) {
            // A listener whose engine object is gone needs no test here: calling it does nothing.
            if (it->removed) continue;
            Entry& entry = *it;
            engine::Guarded([&] { entry.call(args...); },
                            [&](const engine::CaughtError& error) { Fail(entry, error); });
        }
        if (--raising_ == 0 && dirty_) Settle();
    }

    // Empties the event first (listeners added by the calls stay for the next raise), then calls
    // every listener that was listed. Failures are logged; there is nobody left to remove.
    template <typename... A>
    void InvokeAndClear(A&&... args) {
        if (count_ == 0) return;
        std::vector<Entry> old = TakeAll();
        for (Entry& e : old) {
            if (e.removed) continue;
            engine::Guarded(
                [&] { e.call(args...); },
                [](const engine::CaughtError& error) { detail::LogListenerFailure(error, false); });
        }
    }

    void Clear() { (void)TakeAll(); }

    // New lists holding the listeners, in order.
    [[nodiscard]] std::vector<Listener> CopyToList() const {
        std::vector<Listener> out;
        out.reserve(count_);
        for (const Entry& e : entries_) {
            if (!e.removed) out.push_back(e.call);
        }
        out.insert(out.end(), added_.begin(), added_.end());
        return out;
    }
    [[nodiscard]] std::vector<Listener> GetInvocationList() const { return CopyToList(); }

private:
    struct Entry {
        Listener call;
        bool removed = false;
    };

    void Drop(std::size_t i) {
        --count_;
        if (raising_ == 0) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // The entry may be running right now: keep it alive until the raise is over.
            entries_[i].removed = true;
            dirty_ = true;
        }
    }

    void Fail(Entry& entry, const engine::CaughtError& error) {
        // The listener may have been removed already while it ran.
        if (!entry.removed) {
            entry.removed = true;
            --count_;
            dirty_ = true;
        }
        detail::LogListenerFailure(error, true);
    }

    // Removes tombstones and appends what was added during the raise.
    void Settle() {
        dirty_ = false;
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
        for (Listener& call : added_) entries_.push_back(Entry{std::move(call), false});
        added_.clear();
    }

    std::vector<Entry> TakeAll() {
        std::vector<Entry> old;
        if (raising_ == 0) {
            old.swap(entries_);
        } else {
            old.reserve(count_);
            for (Entry& e : entries_) {
                if (e.removed) continue;
                old.push_back(Entry{e.call, false});
                e.removed = true;
            }
            dirty_ = true;
        }
        for (Listener& call : added_) old.push_back(Entry{std::move(call), false});
        added_.clear();
        count_ = 0;
        return old;
    }

    [[nodiscard]] std::vector<Entry> Snapshot() const {
        std::vector<Entry> out;
        out.reserve(count_);
        for (const Entry& e : entries_) {
            if (!e.removed) out.push_back(Entry{e.call, false});
        }
        for (const Listener& call : added_) out.push_back(Entry{call, false});
        return out;
    }

    std::vector<Entry> entries_;
    std::vector<Listener> added_;  // added during a raise; appended when it ends
    std::size_t count_ = 0;        // live listeners in entries_ and added_
    int raising_ = 0;              // depth of raises in progress (a listener may raise again)
    bool dirty_ = false;           // tombstones or additions wait for the end of the raise
};

// The subscription side of a static event whose owner adds rules of its own (creating an agent
// on the first listener, disabling it after the last): `PauseManager::OnPause += listener`.
template <typename Signature>
class EventAccessor {
public:
    using Listener = typename detail::SafeEventTraits<Signature>::Listener;
    using AddFn = void (*)(Listener);
    using RemoveFn = void (*)(const Listener&);

    constexpr EventAccessor(AddFn add, RemoveFn remove) : add_(add), remove_(remove) {}

    const EventAccessor& operator+=(Listener call) const {
        add_(std::move(call));
        return *this;
    }
    const EventAccessor& operator-=(const Listener& call) const {
        remove_(call);
        return *this;
    }

private:
    AddFn add_;
    RemoveFn remove_;
};

}  // namespace Brumo
