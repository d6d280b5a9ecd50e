#pragma once

// Counts heap allocations, so a benchmark can show what a frame allocates. Include in exactly one
// source file of a benchmark executable: it replaces the global operator new and delete.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// g++ inlines these replacements into the library's own new/delete pairs and then takes the
// malloc/free inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace bench {
inline std::atomic<std::int64_t> g_allocations{0};
}  // namespace bench

void* operator new(std::size_t size) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bench {

// Runs the timed frames and reports heap allocations per frame.
template <typename State, typename F>
void TimedFrames(State& state, F&& frame) {
    const std::int64_t before = g_allocations.load();
    for (auto _ : state) {
        (void)_;
        frame();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) /
                                         static_cast<double>(state.iterations());
}

}  // namespace bench
