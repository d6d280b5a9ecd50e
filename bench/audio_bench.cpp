// Audio costs: a thousand play requests in one frame through the controller (the pool grows from
// nothing), and the frame of 64 playing streams: their stop monitors, the group state and the mix
// into the back end's output, which must allocate nothing in the steady state.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "audio/audio_controller.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/io/audio_clip.h"
#include "engine/io/prefs.h"
#include "headless/headless.h"

namespace {

using Brumo::Audio::AudioControllerBase;
using Brumo::Audio::ClipList;

std::shared_ptr<engine::AudioClip> LongClip() {
    // Ten minutes at 8 kHz: no stream of the benchmark ends while it is measured.
    static const auto clip =
        engine::AudioClip::Create("long", std::vector<float>(8000 * 600, 0.01f), 1, 8000);
    return clip;
}

void Fresh() {
    engine::StaticReset::ResetAll();
    engine::Prefs::OpenInMemory();
}

void BM_ThousandPlayRequestsInOneFrame(benchmark::State& state) {
    const auto clip = LongClip();
    engine::headless::HeadlessBackend backend;
    for (auto _ : state) {
        (void)_;
        state.PauseTiming();
        Fresh();
        AudioControllerBase::EnsureStarted();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(AudioControllerBase::Play(ClipList{clip})->Start());
        }
        engine::World::Get().Step(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    Fresh();
}
BENCHMARK(BM_ThousandPlayRequestsInOneFrame)->Unit(benchmark::kMillisecond);

void BM_FrameWith64PlayingStreams(benchmark::State& state) {
    const auto clip = LongClip();
    engine::headless::HeadlessBackend backend;  // 48 kHz stereo output: 800 frames mixed a frame
    Fresh();
    for (int i = 0; i < 64; ++i) {
        auto handler = AudioControllerBase::Play(ClipList{clip});
        // Half loop (no monitor), half end by themselves (a stop monitor each), some in music.
        handler->Loop(i % 2 == 0).Group(i % 4 == 1 ? 2 : 0).Start();
    }
    engine::World& world = engine::World::Get();
    for (int i = 0; i < 10; ++i) world.Step(1.0 / 60);  // buffers reach their size
    bench::TimedFrames(state, [&] { world.Step(1.0 / 60); });
    state.SetItemsProcessed(state.iterations() * 64);
    Fresh();
}
BENCHMARK(BM_FrameWith64PlayingStreams)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
