#pragma once

// Boots the brawler build headless as the program does, for the benchmarks of its frames. The
// executable defines BRUMO_CONTENT_DIR (the shipped content folder).
#include <filesystem>
#include <functional>

#include "content/brawler_build.h"
#include "engine/core/delegate.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"

namespace bench {

inline bool InScene(const char* name) {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr && active->name() == name;
}

// A clean world with the shipped content and an in-memory preference store; `prepare` runs just
// before the build's set-up (stored switches, a simulation of its own). The start-up phases run
// around the zero scene as at a program start; true once "MainMenu" is the active scene.
inline bool BootBrawlerToMenu(engine::headless::HeadlessBackend& backend,
                              const std::function<void()>& prepare = {}) {
    engine::StaticReset::ResetAll();
    engine::MainThread::BindToCurrentThread();
    engine::Log::SetMinimumLevel(engine::LogType::Exception);
    engine::Resources::SetRoot(std::filesystem::path(BRUMO_CONTENT_DIR) / "Resources");
    engine::Prefs::OpenInMemory();
    engine::Input::Install();
    if (prepare) prepare();
    content::SetupBrawlerBuild();
    engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
    bool loaded = false;
    const engine::Delegate<void(engine::Scene*, engine::LoadSceneMode)> on_loaded(
        [&loaded](engine::Scene*, engine::LoadSceneMode) {
            if (loaded) return;
            loaded = true;
            engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
        });
    engine::SceneManager::sceneLoaded().Add(on_loaded);
    engine::SceneManager::LoadSceneAsync(0);
    for (int i = 0; i < 60 * 30 && !InScene("MainMenu"); ++i) backend.StepFrame();
    engine::SceneManager::sceneLoaded().Remove(on_loaded);
    return InScene("MainMenu");
}

}  // namespace bench
