// Save of N changed keys to a store file on disk, commit and sync included.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "engine/io/prefs.h"

namespace {

void BM_SaveChangedKeys(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/brumo-prefs-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    if (!engine::Prefs::OpenFile(folder + "/prefs.db")) {
        state.SkipWithError("cannot open the store");
        return;
    }

    // A mix of the three types, the way game keys look.
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("LevelStar" + std::to_string(i));
    int round = 0;
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < count; ++i) {
            switch (i % 3) {
                case 0:
                    engine::Prefs::SetInt(keys[i], round);
                    break;
                case 1:
                    engine::Prefs::SetFloat(keys[i], static_cast<float>(round) * 0.5f);
                    break;
                default:
                    text = "value ";
                    text += std::to_string(round);
                    engine::Prefs::SetString(keys[i], text);
                    break;
            }
        }
        state.ResumeTiming();
        if (!engine::Prefs::Save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);

    engine::Prefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Real time: the save waits on the disk sync, which CPU time would not count.
BENCHMARK(BM_SaveChangedKeys)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
