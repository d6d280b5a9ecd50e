// Frame loop costs: an idle frame, ticking components and routines that yield every frame.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"

// Counts heap allocations, so the benchmarks can show the frame loop allocates nothing.
// g++ inlines these replacements into the library's own new/delete pairs and then takes the
// malloc/free inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
static std::atomic<std::int64_t> g_allocations{0};

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs the timed frames and reports heap allocations per frame.
template <typename F>
void TimedFrames(benchmark::State& state, F&& frame) {
    const std::int64_t before = g_allocations.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) /
                                         static_cast<double>(state.iterations());
}

class Ticker final : public engine::Component {
public:
    int ticks = 0;

protected:
    void Update() override { ++ticks; }
};

class Host final : public engine::Component {};

engine::Routine EveryFrame(int* counter) {
    for (;;) {
        ++*counter;
        co_yield nullptr;
    }
}

void BM_IdleFrame(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    world.Step(1.0 / 60);
    TimedFrames(state, [&] { world.Step(1.0 / 60); });
}
BENCHMARK(BM_IdleFrame);

void BM_FrameWithTickingComponents(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    for (int64_t i = 0; i < state.range(0); ++i) {
        engine::GameObject::Create("T").AddComponent<Ticker>();
    }
    world.Step(1.0 / 60);
    TimedFrames(state, [&] { world.Step(1.0 / 60); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_FrameWithTickingComponents)->Arg(10000);

// Items are routine resumes, so the per-item time is the cost of one resume.
void BM_FrameWithRoutinesYieldingEveryFrame(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    Host& host = engine::GameObject::Create("Host").AddComponent<Host>();
    int counter = 0;
    for (int64_t i = 0; i < state.range(0); ++i) host.StartCoroutine(EveryFrame(&counter));
    world.Step(1.0 / 60);
    TimedFrames(state, [&] { world.Step(1.0 / 60); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(counter);
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_FrameWithRoutinesYieldingEveryFrame)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
