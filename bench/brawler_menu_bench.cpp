// The brawler's main menu: the whole frame (scene flow, framework services, event system,
// canvases and layout, the menu controller's refresh of coins, fighter and bars), booted headless
// as the program boots it; idle, and while the player browses the fighters.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "brawler_boot.h"
#ifdef BRUMO_BENCH_DESKTOP
#include "desktop/scene_renderer.h"
#include "desktop/window_backend.h"
#endif
#include "brawler/main_menu.h"
#include "content/brawler_build.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"

namespace {

// Boots the brawler build and waits in its main menu until the start-up fades and services have
// settled; false when the menu never came.
bool BootToMenu(engine::headless::HeadlessBackend& backend) {
    if (!bench::BootBrawlerToMenu(backend)) return false;
    backend.StepSeconds(6);
    return bench::InScene("MainMenu");
}

void BM_BrawlerMenuFrame(benchmark::State& state) {
    engine::headless::HeadlessBackend backend;
    if (!BootToMenu(backend)) {
        state.SkipWithError("the brawler build did not reach MainMenu");
        return;
    }
    bench::TimedFrames(state, [&] { backend.StepFrame(); });
    if (!bench::InScene("MainMenu")) state.SkipWithError("the menu was left during the run");
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_BrawlerMenuFrame);

// A frame in the fighter selection with the next fighter shown each frame: the controller writes
// the name, price and bars anew every frame.
void BM_BrawlerMenuBrowseFrame(benchmark::State& state) {
    engine::headless::HeadlessBackend backend;
    if (!BootToMenu(backend)) {
        state.SkipWithError("the brawler build did not reach MainMenu");
        return;
    }
    auto* menu = engine::GameObject::FindObjectOfType<MainMenu>();
    if (menu == nullptr) {
        state.SkipWithError("the menu has no controller");
        return;
    }
    menu->CurrentPanel(static_cast<int>(Panels::SelectCharacter));
    backend.StepFrame();
    bench::TimedFrames(state, [&] {
        menu->NextCharacter();
        backend.StepFrame();
    });
    if (!bench::InScene("MainMenu")) state.SkipWithError("the menu was left during the run");
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_BrawlerMenuBrowseFrame);

#ifdef BRUMO_BENCH_DESKTOP
// The menu frame drawn at 1280x720 by the software renderer, as the window and the screenshot
// command draw it (a surface and renderer of its own each time, as a screenshot makes them).
void BM_BrawlerMenuPicture(benchmark::State& state) {
    engine::headless::HeadlessBackend backend({1.0 / 60.0, 1280, 720});
    if (!BootToMenu(backend)) {
        state.SkipWithError("the brawler build did not reach MainMenu");
        return;
    }
    backend.SetScreenSize(1280, 720);
    backend.StepFrame();
    for (auto _ : state) {
        engine::desktop::Picture picture = engine::desktop::RenderOffscreen(1280, 720);
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_BrawlerMenuPicture)->Unit(benchmark::kMillisecond);

// A whole window frame at 1280x720 (events, the frame, the picture, presenting); compared with
// BM_BrawlerMenuFrame it gives what the window back end adds. Needs a display (xvfb-run).
void BM_BrawlerMenuWindowFrame(benchmark::State& state) {
    engine::headless::HeadlessBackend backend({1.0 / 60.0, 1280, 720});
    if (!BootToMenu(backend)) {
        state.SkipWithError("the brawler build did not reach MainMenu");
        return;
    }
    std::string error;
    engine::desktop::WindowBackend::Options options;
    options.fixed_seconds = 1.0 / 60.0;
    options.paced = false;
    auto window = engine::desktop::WindowBackend::Open(options, error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    for (auto _ : state) window->RunFrame();
    window.reset();
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_BrawlerMenuWindowFrame)->Unit(benchmark::kMillisecond);
#endif

// Only the menu frames, for an instruction count: valgrind --tool=callgrind
// --toggle-collect='*StepMenuFrames*' bench_brawler_menu --menu-frames=N
[[gnu::noinline]] void StepMenuFrames(engine::headless::HeadlessBackend& backend, long frames) {
    for (long i = 0; i < frames; ++i) backend.StepFrame();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string flag = "--menu-frames=";
    if (argc == 2 && std::string(argv[1]).rfind(flag, 0) == 0) {
        engine::headless::HeadlessBackend backend;
        if (!BootToMenu(backend)) return 1;
        const std::int64_t before = bench::g_allocations.load();
        const long frames = std::stol(std::string(argv[1]).substr(flag.size()));
        StepMenuFrames(backend, frames);
        std::printf("%ld menu frames, %.2f allocations per frame\n", frames,
                    static_cast<double>(bench::g_allocations.load() - before) /
                        static_cast<double>(frames));
        return bench::InScene("MainMenu") ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
