// Frame loop costs: an idle frame, ticking components and routines that yield every frame.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"

namespace {

using bench::TimedFrames;

class Ticker final : public engine::Component {
public:
    int ticks = 0;

protected:
    void Update() override { ++ticks; }
};

// Has no Update of its own, so the routine benchmark can start coroutines on it without adding a
// component tick to the cost.
class Host final : public engine::Component {};

// Never returns, so the number of live routines stays constant while frames are timed. It keeps
// the raw pointer, so the int must outlive every resume.
engine::Routine EveryFrame(int* counter) {
    for (;;) {
        ++*counter;
        co_yield nullptr;
    }
}

void BM_IdleFrame(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    // One untimed step first, so that first-frame work stays out of the measurement.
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
    // Must follow the timed loop, which settles the iteration count: 3 frames of 10000 components
    // give 30000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_FrameWithTickingComponents)->Arg(10000);

// Items are routine resumes, so the per-item time is the cost of one resume.
void BM_FrameWithRoutinesYieldingEveryFrame(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    Host& host = engine::GameObject::Create("Host").AddComponent<Host>();
    // Shared by all the routines through its address, so no frame may run them after this function
    // returns.
    int counter = 0;
    for (int64_t i = 0; i < state.range(0); ++i) host.StartCoroutine(EveryFrame(&counter));
    world.Step(1.0 / 60);
    TimedFrames(state, [&] { world.Step(1.0 / 60); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Makes the final count observable, so the increments can't be discarded as unused.
    benchmark::DoNotOptimize(counter);
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_FrameWithRoutinesYieldingEveryFrame)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
