// What recording a run costs a frame of the brawler's Level_1, and how fast its file grows in
// ordinary play (a key held now and then, punches). Compare BM_BrawlerLevelFrame/0 (no
// recording) with /1 (recording): the second must stay within 2 % of the first, and its
// bytes_per_second counter under 1024.
#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "automation.h"
#include "brawler_boot.h"
#include "content/brawler_build.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"
#include "replay.h"
#include "sim/store.h"

namespace {

namespace fs = std::filesystem;

// Boots the brawler build as the program does and plays into Level_1; false when it never came.
bool BootToLevel(engine::headless::HeadlessBackend& backend, const fs::path& folder) {
    if (!bench::BootBrawlerToMenu(
            backend, [&folder] { sim::store::Install((folder / "store.json").string()); })) {
        return false;
    }
    brumo_app::Automation automation(backend, nullptr);
    for (const char* line :
         {"seconds 2", "tap Canvas/PlayButton", "until-scene Level_1 30", "seconds 6"}) {
        (void)automation.Execute(line);
    }
    return bench::InScene("Level_1");
}

// Ordinary play: walking right for half a second out of every two, a punch every third of a
// second.
void Play(std::int64_t frame) {
    if (frame % 120 == 0) engine::Input::InjectKeyDown(engine::KeyCode::D);
    if (frame % 120 == 30) engine::Input::InjectKeyUp(engine::KeyCode::D);
    if (frame % 20 == 0) engine::Input::InjectKeyPress(engine::KeyCode::J);
}

void BM_BrawlerLevelFrame(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / "brumo-recording-bench";
    fs::create_directories(folder);
    engine::headless::HeadlessBackend backend;
    if (!BootToLevel(backend, folder)) {
        state.SkipWithError("the brawler build did not reach Level_1");
        return;
    }
    const bool recording = state.range(0) != 0;
    brumo_app::RunRecorder recorder;
    if (recording) {
        std::string error;
        const auto header =
            brumo_app::StartingState("bench", "brawler", backend.frameSeconds(), 1, "");
        if (!recorder.Open((folder / "bench.rec").string(), header, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const std::uint64_t bytes_before = recorder.bytesWritten();
    std::int64_t frame = 0;
    bench::TimedFrames(state, [&] {
        Play(frame++);
        backend.StepFrame();
    });
    if (recording) {
        (void)recorder.Finish(brumo_app::DigestState());
        const double seconds = static_cast<double>(frame) * backend.frameSeconds();
        state.counters["bytes_per_second"] =
            static_cast<double>(recorder.bytesWritten() - bytes_before) / seconds;
    }
    if (!bench::InScene("Level_1")) state.SkipWithError("Level_1 was left during the run");
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_BrawlerLevelFrame)->Arg(0)->Arg(1);

// The recorder's own work in a frame of Level_1 (the frame's time, its input, the digest and
// the frame record), beside the frame it is part of: percent_of_frame is what recording adds,
// steadier on a busy machine than the difference of the two runs above.
void BM_RecordingWorkPerFrame(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / "brumo-recording-bench-work";
    fs::create_directories(folder);
    engine::headless::HeadlessBackend backend;
    if (!BootToLevel(backend, folder)) {
        state.SkipWithError("the brawler build did not reach Level_1");
        return;
    }
    constexpr int kFrames = 3000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        Play(i);
        backend.StepFrame();
    }
    const double frame_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        kFrames;
    brumo_app::RunRecorder recorder;
    std::string error;
    if (!recorder.Open((folder / "work.rec").string(),
                       brumo_app::StartingState("bench", "brawler", backend.frameSeconds(), 1, ""),
                       error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::RunJournal::Install(nullptr);  // only the calls below: no frames run
    engine::JournalInput input;
    const auto loop = std::chrono::steady_clock::now();
    for (auto _ : state) {
        (void)recorder.FrameSeconds(backend.frameSeconds());
        recorder.FrameInput(input);
        recorder.EndFrame();
    }
    const double work_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - loop).count() /
        static_cast<double>(state.iterations());
    state.counters["frame_ns"] = frame_ns;
    state.counters["percent_of_frame"] = 100.0 * work_ns / frame_ns;
    (void)recorder.Finish(brumo_app::DigestState());
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_RecordingWorkPerFrame);

}  // namespace

BENCHMARK_MAIN();
