// SafeEvent::Invoke against a plain loop over std::function and against Boost.Signals2, with the
// same listener body (a counter bump) and 1, 16 and 64 listeners. Goals: within 1.5x of the plain
// loop, at least 4x faster than Boost.Signals2.

#include <functional>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/signals2.hpp>

#include "core/safe_event.h"

namespace {

struct Sink {
    long total = 0;
};

// Each listener is its own lambda object, as listeners of different subscribers would be.
auto MakeListener(Sink* sink, int i) {
    return [sink, i](int value) { sink->total += value + i; };
}

void BM_SafeEventInvoke(benchmark::State& state) {
    Sink sink;
    Brumo::SafeEvent<void(int)> event;
    for (int i = 0; i < state.range(0); ++i) event += MakeListener(&sink, i);
    int arg = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(arg);
        event.Invoke(arg);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainFunctionLoop(benchmark::State& state) {
    Sink sink;
    std::vector<std::function<void(int)>> listeners;
    for (int i = 0; i < state.range(0); ++i) listeners.emplace_back(MakeListener(&sink, i));
    // Like any event's storage, the list lives in memory and is read again on every raise;
    // without this the compiler keeps a local vector's bounds in registers across raises.
    benchmark::DoNotOptimize(listeners);
    int arg = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(arg);
        for (const auto& listener : listeners) listener(arg);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Signals2Invoke(benchmark::State& state) {
    Sink sink;
    boost::signals2::signal<void(int)> signal;
    for (int i = 0; i < state.range(0); ++i) signal.connect(MakeListener(&sink, i));
    int arg = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(arg);
        signal(arg);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SafeEventInvoke)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_PlainFunctionLoop)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_Signals2Invoke)->Arg(1)->Arg(16)->Arg(64);

BENCHMARK_MAIN();
