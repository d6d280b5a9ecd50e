#pragma once

#include <initializer_list>
#include <vector>

#include "core/utils.h"

namespace Brumo {

// A list dealt out in a shuffled order: Get() walks a shuffle of the list cyclically and
// reshuffles only when the length has changed by more than one since the last shuffle (or after
// ForceShuffle()). Main thread only (it draws from engine::Random).
template <typename T>
class RandomList : public std::vector<T> {
public:
    RandomList() = default;
    explicit RandomList(std::size_t capacity) { this->reserve(capacity); }
    RandomList(std::initializer_list<T> items) : std::vector<T>(items) {}
    template <typename C>
    requires requires(const C& c) {
        c.begin();
        c.end();
    }
    explicit RandomList(const C& collection)
        : std::vector<T>(collection.begin(), collection.end()) {}

    // The length at the last shuffle; -3 before the first.
    int last_shuffled = -3;

    [[nodiscard]] int index() const { return index_; }
    void set_index(int value) { index_ = value; }

    // The next item of the shuffled order, or T{} for an empty list.
    T Get() {
        const int n = static_cast<int>(this->size());
        if (n == 0) return T{};
        if (n - last_shuffled > 1 || last_shuffled - n > 1) {
            Utils::ShuffleThis(static_cast<std::vector<T>&>(*this));
            last_shuffled = n;
            index_ = 0;
        }
        // A stale or negative index (the list shrank, or it was set from outside) wraps into range.
        index_ = static_cast<int>(((static_cast<long long>(index_) + 1) % n + n) % n);
        return (*this)[static_cast<std::size_t>(index_)];
    }

    void ForceShuffle() { last_shuffled = -3; }

private:
    int index_ = 0;
};

}  // namespace Brumo
