#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/guard.h"

namespace beatemup {

// A listener list raised many times a second (every landed hit), so a raise walks the list in
// place instead of copying it, and allocates nothing. A listener added during a raise hears the
// next one; one removed during a raise is skipped from then on. A listener whose engine object is
// gone does nothing; one that throws is logged and the others still run. Main thread only.
template <typename... Args>
class FrequentEvent {
public:
    using Listener = engine::Delegate<void(Args...)>;

    void Add(Listener listener) {
        entries_.push_back(std::make_unique<Entry>(Entry{std::move(listener), false}));
    }
    // Removes the last listener equal to `listener`.
    void Remove(const Listener& listener) {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i]->removed || !(entries_[i]->listener == listener)) continue;
            entries_[i]->removed = true;  // a running listener stays intact until the raise ends
            Compact();
            return;
        }
    }
    void Clear() {
        for (auto& e : entries_) e->removed = true;
        Compact();
    }
    [[nodiscard]] std::size_t size() const {
        std::size_t n = 0;
        for (const auto& e : entries_) n += e->removed ? 0 : 1;
        return n;
    }

    void Invoke(Args... args) {
        const std::size_t count = entries_.size();  // later additions wait for the next raise
        ++raising_;
        for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
            // The entry itself never moves, whatever the listener adds meanwhile.
            Entry* entry = entries_[i].get();
            if (entry->removed || !entry->listener) continue;
            engine::Guarded("a hit listener", [&] { entry->listener(args...); });
        }
        --raising_;
        Compact();
    }

private:
    struct Entry {
        Listener listener;
        bool removed = false;
    };
    void Compact() {
        if (raising_ == 0) std::erase_if(entries_, [](const auto& e) { return e->removed; });
    }
    std::vector<std::unique_ptr<Entry>> entries_;
    int raising_ = 0;
};

}  // namespace beatemup
