// The next-frame queue: the idle frame, and Add from 1, 4 and 8 threads plus the frame's drain,
// side by side with a lock-free queue and a plain mutex-and-vector queue holding the same
// callbacks. Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.

#include <atomic>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>
#include <concurrentqueue/concurrentqueue.h>

#include "core/next_frame_call.h"
#include "engine/core/delegate.h"
#include "engine/core/main_thread.h"
#include "engine/core/world.h"

namespace {

// Callbacks run on the draining thread only.
long g_ran = 0;
void Work() { ++g_ran; }

constexpr int kBatch = 64;  // callbacks each thread adds per frame

// Add takes its callback by value everywhere, so each queue pays the same copy and move.
struct NextFrameCallQueue {
    static constexpr auto Add = &Brumo::NextFrameCall::Add;
    static void Drain() { Brumo::NextFrameCall::RunQueued(); }
};

// A mutex around a vector swapped out once per frame.
struct MutexVectorQueue {
    static inline std::mutex mutex;
    static inline std::vector<engine::Action> queue;
    static inline std::vector<engine::Action> buffer;
    static void Add(engine::Action a) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(a));
    }
    static void Drain() {
        {
            std::lock_guard lock(mutex);
            buffer.swap(queue);
        }
        for (const auto& a : buffer) a();
        buffer.clear();
    }
};

// A lock-free queue; its drain also takes what arrives while it runs.
struct LockFreeQueue {
    static inline moodycamel::ConcurrentQueue<engine::Action> queue{1024};
    static inline std::vector<engine::Action> buffer = std::vector<engine::Action>(256);
    static void Add(engine::Action a) { queue.enqueue(std::move(a)); }
    static void Drain() {
        for (;;) {
            const std::size_t n = queue.try_dequeue_bulk(buffer.begin(), buffer.size());
            for (std::size_t i = 0; i < n; ++i) buffer[i]();
            if (n < buffer.size()) break;
        }
    }
};

template <typename Q>
void BM_IdleFrame(benchmark::State& state) {
    Q::Drain();
    for (auto _ : state) {
        Q::Drain();
    }
}

template <typename Q>
void BM_AddAndDrain(benchmark::State& state) {
    const bool drainer = state.thread_index() == 0;
    if (drainer) engine::MainThread::BindToCurrentThread();
    const engine::Action work(&Work);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) Q::Add(work);
        if (drainer) Q::Drain();
    }
    if (drainer) {
        // What the others added after the last drain.
        Q::Drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_IdleFrame<NextFrameCallQueue>)->Name("IdleFrame/NextFrameCall");
BENCHMARK(BM_IdleFrame<MutexVectorQueue>)->Name("IdleFrame/MutexVector");
BENCHMARK(BM_IdleFrame<LockFreeQueue>)->Name("IdleFrame/ConcurrentQueue");

BENCHMARK(BM_AddAndDrain<NextFrameCallQueue>)
    ->Name("AddAndDrain/NextFrameCall")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_AddAndDrain<MutexVectorQueue>)
    ->Name("AddAndDrain/MutexVector")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_AddAndDrain<LockFreeQueue>)
    ->Name("AddAndDrain/ConcurrentQueue")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    engine::MainThread::BindToCurrentThread();
    engine::World::Get();
    // The agent exists before timing starts, as in a running game.
    Brumo::NextFrameCall::CheckAgent();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
