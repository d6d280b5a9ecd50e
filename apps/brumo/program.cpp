#include "program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "automation.h"
#include "automation_port.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/wall_clock.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"
#include "sim/store.h"

namespace brumo_app {

std::string DefaultPrefsPath(std::string_view program) {
    namespace fs = std::filesystem;
    const bool plain_name = !program.empty() && program != "." && program != ".." &&
                            program.find('/') == std::string_view::npos;
    const fs::path folder = plain_name ? fs::path(program) : fs::path("brumo");
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".local" / "share";
    } else {
        base = fs::temp_directory_path();
    }
    return (base / folder / "prefs.db").string();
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

WindowOpener& InstalledWindowOpener() {
    static WindowOpener opener = nullptr;
    return opener;
}

// Prints an answer beside its command (`make run`): "COMMAND  ->  ANSWER", the further lines of
// a long answer indented below.
void Echo(std::ostream& out, std::string_view command, const std::string& answer) {
    std::string shown(command);
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    std::size_t start = 0;
    bool first = true;
    while (start <= answer.size()) {
        const std::size_t end = answer.find('\n', start);
        const std::string_view line = std::string_view(answer).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            out << shown << "  ->  " << line << "\n";
        } else {
            out << "      " << line << "\n";
        }
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out.flush();
}

// The build `options` name (the first of `builds` for none), or null.
const GameBuild* FindBuild(const std::vector<GameBuild>& builds, const ProgramOptions& options) {
    if (options.build.empty()) return builds.empty() ? nullptr : &builds.front();
    const auto found = std::find_if(builds.begin(), builds.end(),
                                    [&](const GameBuild& b) { return b.name == options.build; });
    return found == builds.end() ? nullptr : &*found;
}

}  // namespace

void SetWindowOpener(WindowOpener opener) { InstalledWindowOpener() = opener; }

std::optional<std::string> CheckOptions(const std::vector<GameBuild>& builds,
                                        const ProgramOptions& options) {
    engine::LogType level = engine::LogType::Info;
    if (!engine::Log::ParseLevel(options.log_level, level)) {
        return "unknown log level '" + options.log_level + "' (info, warning, error, exception)";
    }
    if (builds.empty()) return std::string("the program has no builds");
    if (FindBuild(builds, options) == nullptr) return "unknown build '" + options.build + "'";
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
    if (options.window && (options.width < 1 || options.width > 16384 || options.height < 1 ||
                           options.height > 16384)) {
        return "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
               " is out of range (1 to 16384 pixels a side)";
    }
    if (options.automation_port &&
        (*options.automation_port < 1 || *options.automation_port > 65535)) {
        return "--automation-port " + std::to_string(*options.automation_port) +
               " is out of range (1-65535)";
    }
    return std::nullopt;
}

int RunProgram(const std::vector<GameBuild>& builds, const ProgramOptions& options,
               std::istream* script, std::ostream& out) {
    engine::MainThread::BindToCurrentThread();
    if (const auto problem = CheckOptions(builds, options)) {
        std::cerr << options.program_name << ": " << *problem << "\n";
        return 2;
    }
    engine::LogType level = engine::LogType::Info;
    (void)engine::Log::ParseLevel(options.log_level, level);
    const GameBuild* build = FindBuild(builds, options);
    auto backend = std::make_unique<engine::headless::HeadlessBackend>();
    (void)backend->SetFrameSeconds(options.dt);
    // The window goes over the headless back end, before the game starts.
    std::unique_ptr<ProgramWindow> window;
    if (options.window) {
        const WindowOpener opener = InstalledWindowOpener();
        const char* headless = "; run without --window for the headless run (make run)";
        if (opener == nullptr) {
            std::cerr << options.program_name << ": this program has no window back end" << headless
                      << "\n";
            return 2;
        }
        std::string error;
        WindowRequest request{options.width, options.height, std::nullopt};
        if (options.fixed_dt) request.fixed_seconds = options.dt;
        window = opener(request, error);
        if (!window) {
            std::cerr << options.program_name << ": cannot open a window: " << error << headless
                      << "\n";
            return 1;
        }
    }
    std::unique_ptr<AutomationPort> port;
    if (options.automation_port) {
        std::string error;
        port = AutomationPort::Listen(*options.automation_port, error);
        if (!port) {
            std::cerr << options.program_name << ": " << error << "\n";
            return 1;
        }
    }

    auto capture = std::make_shared<engine::CaptureSink>();
    const std::string prefs_path =
        options.prefs.empty() ? DefaultPrefsPath(options.program_name) : options.prefs;
    // One start of the game: what a phone does when the app is opened.
    const auto start_game = [&] {
        engine::Application::state().development_build = options.development;
        engine::Log::SetMinimumLevel(level);
        engine::Log::AddSink(std::make_shared<engine::StderrSink>());
        engine::Log::AddSink(capture);

        engine::Resources::SetRoot(std::filesystem::path(options.content) / "Resources");
        engine::Application::state().persistent_data_path =
            std::filesystem::path(prefs_path).parent_path().string();
        // Downloads that can be fetched again (language tables, store pages) stay apart from the
        // player's data.
        engine::Application::state().temporary_cache_path =
            (std::filesystem::path(prefs_path).parent_path() / "cache").string();
        if (!engine::Prefs::OpenFile(prefs_path)) {
            engine::Log::Warning("Preferences at " + prefs_path +
                                 " could not be opened; they live in memory this run.");
            engine::Prefs::OpenInMemory();
        }
        engine::Input::Install();
        // The simulated store keeps its purchases beside the preferences, as a phone's store
        // keeps them outside the game.
        sim::store::Install(
            (std::filesystem::path(prefs_path).parent_path() / "store.json").string());

        build->setup();
        engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
        LoadFirstScene(*backend);
    };
    start_game();

    if (options.frames) backend->StepFrames(*options.frames);
    if (options.seconds) backend->StepSeconds(*options.seconds);
    auto automation = std::make_unique<Automation>(*backend, capture);
    const auto done = [&automation] {
        return automation->finished() || engine::Application::quitRequested();
    };
    if (script != nullptr) {
        std::string line;
        while (!done() && std::getline(*script, line)) {
            const std::string answer = automation->Execute(line);
            if (!answer.empty()) {
                if (options.echo) {
                    Echo(out, line, answer);
                } else {
                    out << answer << std::endl;
                }
            }
            if (!automation->restartRequested()) continue;
            if (window || port) {
                std::cerr << options.program_name
                          << ": app restart needs a headless script run; the run ends\n";
                break;
            }
            // Closed as quitting closes it, then started again on the same files; the calendar
            // clock runs on as a device's does.
            backend->Quit();
            engine::Prefs::Close();
            engine::Log::ClearSinks();
            const auto fixed = engine::WallClock::override_value();
            const auto now = engine::WallClock::now();
            automation.reset();
            backend.reset();
            engine::StaticReset::ResetAll();
            if (fixed) {
                engine::WallClock::SetOverride(*fixed);
            } else {
                engine::WallClock::Set(now);
            }
            engine::MainThread::BindToCurrentThread();
            backend = std::make_unique<engine::headless::HeadlessBackend>();
            (void)backend->SetFrameSeconds(options.dt);
            start_game();
            automation = std::make_unique<Automation>(*backend, capture);
        }
    }
    const auto execute = [&automation](std::string_view line) { return automation->Execute(line); };
    if (window) {
        // Commands from the port run between frames, as many as are waiting.
        while (!done() && window->RunFrame()) {
            while (port && !done() && port->Serve(execute, std::chrono::milliseconds(0))) {
            }
        }
    } else if (port) {
        // Headless, the game waits for the client's commands as it waits for a script's.
        while (!done()) port->Serve(execute, std::chrono::milliseconds(100));
    } else if (!options.frames && !options.seconds && script == nullptr) {
        backend->StepSeconds(5);
    }
    port.reset();

    // Closing the window ends the run as quitting does: the quit notification, then the save.
    backend->Quit();
    engine::Prefs::Close();
    window.reset();
    engine::Log::ClearSinks();
    return 0;
}

}  // namespace brumo_app
