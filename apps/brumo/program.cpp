#include "program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "automation.h"
#include "content/brawler_build.h"
#include "content/career_build.h"
#include "content/demo_build.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"

namespace brumo_app {

const std::vector<GameBuild>& Builds() {
    static const std::vector<GameBuild> builds = {
        {"brawler", content::SetupBrawlerBuild},
        {"career", content::SetupCareerBuild},
        {"demo", content::SetupDemoBuild},
    };
    return builds;
}

std::string DefaultPrefsPath() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".local" / "share";
    } else {
        base = fs::temp_directory_path();
    }
    return (base / "brumo" / "prefs.db").string();
}

namespace {

// Loads build scene 0 and runs the after-first-scene initialisers right after its objects exist,
// in the frame it activates.
bool LoadFirstScene(engine::headless::HeadlessBackend& backend) {
    if (engine::SceneManager::sceneCountInBuildSettings() == 0) {
        engine::Log::Error("The build has no scenes.");
        return false;
    }
    bool loaded = false;
    const engine::Delegate<void(engine::Scene*, engine::LoadSceneMode)> on_loaded(
        [&loaded](engine::Scene*, engine::LoadSceneMode) {
            if (loaded) return;
            loaded = true;
            engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
        });
    engine::SceneManager::sceneLoaded().Add(on_loaded);
    auto op = engine::SceneManager::LoadSceneAsync(0);
    for (int i = 0; i < 10000 && op && !op->isDone(); ++i) backend.StepFrame();
    engine::SceneManager::sceneLoaded().Remove(on_loaded);
    return loaded;
}

}  // namespace

std::optional<std::string> CheckOptions(const ProgramOptions& options) {
    engine::LogType level = engine::LogType::Info;
    if (!engine::Log::ParseLevel(options.log_level, level)) {
        return "unknown log level '" + options.log_level + "' (info, warning, error, exception)";
    }
    const bool known_build = std::any_of(Builds().begin(), Builds().end(), [&](const GameBuild& b) {
        return b.name == options.build;
    });
    if (!known_build) return "unknown build '" + options.build + "'";
    const auto text = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    if (!(options.dt > 0)) return std::string("--dt must be positive");
    if (!std::isfinite(options.dt)) return std::string("--dt must be a finite number");
    if (options.dt < kMinFrameSeconds) {
        return "--dt " + text(options.dt) + " is below the shortest frame time, " +
               text(kMinFrameSeconds) + " s";
    }
    const std::string most =
        " (one run steps at most " + std::to_string(kMaxStepFrames) + " frames)";
    if (options.frames && (*options.frames < 0 || *options.frames > kMaxStepFrames)) {
        return "--frames " + std::to_string(*options.frames) + " is out of range" + most;
    }
    if (options.seconds) {
        const double seconds = *options.seconds;
        if (!std::isfinite(seconds)) return std::string("--seconds must be a finite number");
        if (seconds < 0) return std::string("--seconds must not be negative");
        if (seconds / options.dt > static_cast<double>(kMaxStepFrames)) {
            return "--seconds " + text(seconds) + " at --dt " + text(options.dt) + " is too long" +
                   most;
        }
    }
    return std::nullopt;
}

int RunProgram(const ProgramOptions& options, std::istream* script, std::ostream& out) {
    engine::MainThread::BindToCurrentThread();
    if (const auto problem = CheckOptions(options)) {
        std::cerr << "brumo: " << *problem << "\n";
        return 2;
    }
    engine::LogType level = engine::LogType::Info;
    (void)engine::Log::ParseLevel(options.log_level, level);
    const GameBuild* build = nullptr;
    for (const auto& b : Builds()) {
        if (b.name == options.build) build = &b;
    }
    engine::headless::HeadlessBackend backend;
    (void)backend.SetFrameSeconds(options.dt);

    engine::Application::state().development_build = options.development;
    engine::Log::SetMinimumLevel(level);
    engine::Log::AddSink(std::make_shared<engine::StderrSink>());
    auto capture = std::make_shared<engine::CaptureSink>();
    engine::Log::AddSink(capture);

    engine::Resources::SetRoot(std::filesystem::path(options.content) / "Resources");
    const std::string prefs_path = options.prefs.empty() ? DefaultPrefsPath() : options.prefs;
    engine::Application::state().persistent_data_path =
        std::filesystem::path(prefs_path).parent_path().string();
    if (!engine::Prefs::OpenFile(prefs_path)) {
        engine::Log::Warning("Preferences at " + prefs_path +
                             " could not be opened; they live in memory this run.");
        engine::Prefs::OpenInMemory();
    }
    engine::Input::Install();

    build->setup();
    engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
    LoadFirstScene(backend);

    if (options.frames) backend.StepFrames(*options.frames);
    if (options.seconds) backend.StepSeconds(*options.seconds);
    if (script != nullptr) {
        Automation automation(backend, capture);
        std::string line;
        while (!automation.finished() && !engine::Application::quitRequested() &&
               std::getline(*script, line)) {
            const std::string answer = automation.Execute(line);
            if (!answer.empty()) out << answer << std::endl;
        }
    }
    if (!options.frames && !options.seconds && script == nullptr) backend.StepSeconds(5);

    backend.Quit();
    engine::Prefs::Close();
    engine::Log::ClearSinks();
    return 0;
}

}  // namespace brumo_app
