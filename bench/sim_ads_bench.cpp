// The simulated ads SDK's share of a frame: an idle frame with no SDK use, and the same frame
// with two managers built, initialised and loaded (the steady state of a game's menu), a banner
// showing. Reports heap allocations per frame; the steady state allocates nothing.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <benchmark/benchmark.h>

#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/io/resources.h"
#include "sdk/ads.h"
#include "sim/ads_sdk.h"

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

constexpr double kFrame = 1.0 / 60;

void Reset() {
    engine::StaticReset::ResetAll();
    engine::MainThread::BindToCurrentThread();
    engine::Resources::SetRoot(std::filesystem::temp_directory_path() / "brumo-bench-none");
    sim::ads::Install();
}

template <typename F>
void TimedFrames(benchmark::State& state, F&& frame) {
    const std::int64_t before = g_allocations.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) /
                                         static_cast<double>(state.iterations());
}

void BM_FrameWithoutAds(benchmark::State& state) {
    Reset();
    engine::World& world = engine::World::Get();
    world.Step(kFrame);
    TimedFrames(state, [&] { world.Step(kFrame); });
}
BENCHMARK(BM_FrameWithoutAds);

void BM_FrameWithLoadedManagers(benchmark::State& state) {
    Reset();
    auto& settings = sdk::ads::Ads::settings();
    settings.deliver_events_on_main_thread = true;
    settings.banner_refresh_interval = 0;  // a refresh would load (and allocate) every 30 s
    auto main = sdk::ads::Ads::BuildManager().Initialize().manager;
    auto promo = sdk::ads::Ads::BuildManager().WithManagerIndex(1).Initialize().manager;
    if (!main || !promo) {
        state.SkipWithError("managers not built");
        return;
    }
    sim::ads::Simulator::MakeReadyNow();
    engine::World& world = engine::World::Get();
    for (int i = 0; i < 10; ++i) world.Step(kFrame);  // deliver the queued events
    TimedFrames(state, [&] { world.Step(kFrame); });
    Reset();
}
BENCHMARK(BM_FrameWithLoadedManagers);

}  // namespace

BENCHMARK_MAIN();
