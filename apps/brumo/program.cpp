/*
 * Runs one game build, live or as the replay of a recording. RunProgram checks the options, then
 * hands a replay to RunReplay or starts the game itself: log sinks, preferences, input, simulated
 * store, the build's setup, first scene. Frames then come from --frames or --seconds, script
 * lines, the window or the automation port. A live run closes with the quit notification, the
 * recording's final digest and the preferences. A replay feeds the recorded events back before
 * each frame and stops at the first digest that differs. Exit codes are 0 for success, 1 for a
 * failed run and 2 for options or files it refuses.
 */
#include "program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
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
#include "engine/ui/ui.h"
#include "headless/headless.h"
#include "replay.h"
#include "sim/store.h"

namespace brumo_app {

std::string DefaultPrefsPath(std::string_view program) {
    namespace fs = std::filesystem;
    // The name becomes one folder under the base; a slash, "." or ".." would lead elsewhere, so
    // such a name falls back to "brumo". A program called demo with HOME=/home/u and no
    // XDG_DATA_HOME gets /home/u/.local/share/demo/prefs.db.
    const bool plain_name = !program.empty() && program != "." && program != ".." &&
                            program.find('/') == std::string_view::npos;
    const fs::path folder = plain_name ? fs::path(program) : fs::path("brumo");
    fs::path base;
    // A variable that is set but empty counts as unset; otherwise the path would become relative
    // to the working directory.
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

// Runs the after-first-scene initialisers right after the first scene's objects exist, in the
// frame it activates, while it lives.
class FirstSceneHook {
public:
    // The delegate captures this, which is why the class cannot be copied. It is kept as a member
    // so that the destructor can remove the same one that was added here.
    FirstSceneHook()
        : on_loaded_([this](engine::Scene*, engine::LoadSceneMode) {
              // Later scene loads reach this handler too; the flag keeps the initialisers to one
              // run per hook. It is set before Startup::Run, so a scene load announced during the
              // initialisers does not start them again.
              if (loaded_) return;
              loaded_ = true;
              engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
          }) {
        engine::SceneManager::sceneLoaded().Add(on_loaded_);
    }
    ~FirstSceneHook() { engine::SceneManager::sceneLoaded().Remove(on_loaded_); }
    FirstSceneHook(const FirstSceneHook&) = delete;
    FirstSceneHook& operator=(const FirstSceneHook&) = delete;
    [[nodiscard]] bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
    engine::Delegate<void(engine::Scene*, engine::LoadSceneMode)> on_loaded_;
};

// Starts loading build scene 0; null when the build has none.
engine::SceneLoadPtr StartFirstScene() {
    if (engine::SceneManager::sceneCountInBuildSettings() == 0) {
        engine::Log::Error("The build has no scenes.");
        return nullptr;
    }
    return engine::SceneManager::LoadSceneAsync(0);
}

// Loads build scene 0 and runs the after-first-scene initialisers right after its objects exist,
// in the frame it activates.
bool LoadFirstScene(engine::headless::HeadlessBackend& backend) {
    // The hook must exist before the load starts, or the scene could activate with nobody
    // listening.
    FirstSceneHook hook;
    auto op = StartFirstScene();
    // The load gets frames to complete in. The bound of 10000 ends the wait for a load that never
    // completes, and a null operation steps no frame.
    for (int i = 0; i < 10000 && op && !op->isDone(); ++i) backend.StepFrame();
    return hook.loaded();
}

// One variable behind a function, written by SetWindowOpener and read by RunProgram and RunReplay.
// It stays null until an opener is installed, and a run that wants a window then ends with an
// error.
WindowOpener& InstalledWindowOpener() {
    static WindowOpener opener = nullptr;
    return opener;
}

// Prints an answer beside its command (`make run`): "COMMAND  ->  ANSWER", the further lines of
// a long answer indented below.
void Echo(std::ostream& out, std::string_view command, const std::string& answer) {
    std::string shown(command);
    // getline leaves the carriage return of a script with CRLF line ends; printed, it would send
    // the cursor back to the start of the line.
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    std::size_t start = 0;
    bool first = true;
    // For "ok 1\nx" the first pass prints "ok 1" beside the command, start moves to 5, and the
    // second pass prints "x" indented. An empty answer still gets one pass, since 0 <= 0.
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
    // The result points into builds, so that vector must outlive it. An unknown name gives null,
    // which CheckOptions turns into an error before RunProgram uses the pointer.
    if (options.build.empty()) return builds.empty() ? nullptr : &builds.front();
    const auto found = std::find_if(builds.begin(), builds.end(),
                                    [&](const GameBuild& b) { return b.name == options.build; });
    return found == builds.end() ? nullptr : &*found;
}

// ---------------------------------------------------------------------------------------------
// The replay of a recording.

// A folder of the replay's own for the files a run writes (store state, caches), so that a
// replay never touches the player's; removed when the replay ends.
class ReplayFolder {
public:
    ReplayFolder() {
        // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change. On
        // failure path_ stays empty, and RunReplay tests for that before it starts the game.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brumo-replay-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ReplayFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The header fields a replay needs, checked; the reason when one is missing or out of range.
struct ReplayStart {
    std::string build, version;
    std::uint32_t seed = 0;
    double frame_seconds = 0;
    std::int64_t wall_clock_us = 0;
    int width = 0, height = 0, orientation = 0;
    engine::Rect safe_area;
    bool development = false;
    std::string device_id;  // empty in recordings that have none
    // Rows of key, type name and value, in the form RestorePrefs reads.
    nlohmann::json prefs;
    // Unset when the header has no store state; RunReplay then writes no store file.
    std::optional<std::string> store_state;
};

// A whole number of the header within [low, high], or nullopt (a float or a number out of range
// would not convert safely).
std::optional<std::int64_t> Whole(const nlohmann::json& j, std::int64_t low, std::int64_t high) {
    if (!j.is_number_integer()) return std::nullopt;
    // This test comes before the signed read because a large unsigned value would wrap:
    // 18446744073709551615 would read as -1 and could pass a range that allows it. The cast of
    // high needs it not to be negative, which holds for the callers here.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        return std::nullopt;
    }
    const auto v = j.get<std::int64_t>();
    if (v < low || v > high) return std::nullopt;
    return v;
}

// A number that fits a float, or nullopt. The limit of 1e9 lies far below a float's largest value,
// about 3.4e38, so the cast cannot overflow.
std::optional<float> Finite(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
    return static_cast<float>(v);
}

// Fills start from the header and returns the reason at the first field that fails, or nullopt
// when the header is usable. After a failure start may be half filled, and RunReplay drops it.
// Type tests come before the get calls, because those throw on a value of another type.
std::optional<std::string> ReadStart(const nlohmann::json& h, ReplayStart& start) {
    // Yields a reference into the header, or to one shared null when the key is missing, so a
    // missing field fails the same type tests as a wrong one. The null is static because the
    // reference outlives the call.
    const auto field = [&h](const char* key) -> const nlohmann::json& {
        static const nlohmann::json kNull;
        const auto it = h.find(key);
        return it == h.end() ? kNull : *it;
    };
    if (!field("build").is_string() || !field("version").is_string()) {
        return std::string("its header names no build or version");
    }
    start.build = field("build").get<std::string>();
    start.version = field("version").get<std::string>();
    // The seed must fit 32 bits: 4294967295 is the largest value accepted.
    const auto seed = Whole(field("seed"), 0, 0xFFFFFFFFll);
    // 1970 to about 2250: far beyond any real clock, within what the clock's type holds.
    const auto clock = Whole(field("wall_clock_us"), 0, 8'800'000'000'000'000ll);
    const auto orientation = Whole(field("orientation"), 0, 4);
    const nlohmann::json& screen = field("screen");
    const nlohmann::json& area = field("safe_area");
    if (!seed || !clock || !orientation || !field("frame_seconds").is_number() ||
        !field("development").is_boolean() || !screen.is_array() || screen.size() != 2 ||
        !area.is_array() || area.size() != 4) {
        return std::string("its header is incomplete");
    }
    start.seed = static_cast<std::uint32_t>(*seed);
    start.wall_clock_us = *clock;
    start.orientation = static_cast<int>(*orientation);
    start.frame_seconds = field("frame_seconds").get<double>();
    start.development = field("development").get<bool>();
    // A missing or malformed identifier is no error: device_id stays empty, and RunReplay then
    // sets none.
    if (const nlohmann::json& id = field("device_id");
        id.is_string() && engine::SystemInfo::IsIdentifier(id.get<std::string>())) {
        start.device_id = id.get<std::string>();
    }
    // The sizes of both arrays were checked above, so indexing screen here and area below stays in
    // range.
    const auto width = Whole(screen[0], 1, 65536);
    const auto height = Whole(screen[1], 1, 65536);
    if (!width || !height) return std::string("its screen size is out of range");
    start.width = static_cast<int>(*width);
    start.height = static_cast<int>(*height);
    float a[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = Finite(area[i]);
        if (!v) return std::string("its safe area is out of range");
        a[i] = *v;
    }
    start.safe_area = {a[0], a[1], a[2], a[3]};
    start.prefs = field("prefs");
    if (!start.prefs.is_array()) return std::string("its preference store is not a list");
    const nlohmann::json& store = field("store_state");
    if (store.is_string()) {
        start.store_state = store.get<std::string>();
    } else if (!store.is_null()) {
        return std::string("its store state is not a text");
    }
    // Written as a negated >= so that NaN, which fails every ordered comparison, is refused too.
    if (!(start.frame_seconds >= kMinFrameSeconds) || !std::isfinite(start.frame_seconds) ||
        start.frame_seconds > 3600) {
        return std::string("its frame time is out of range");
    }
    return std::nullopt;
}

// The recorded preference store, in memory: a replay never reads or writes the player's file.
bool RestorePrefs(const nlohmann::json& prefs) {
    // Rows are applied until the first bad one. The caller then ends the replay, so a
    // half-restored store is never played.
    engine::Prefs::OpenInMemory();
    for (const auto& row : prefs) {
        if (!row.is_array() || row.size() != 3 || !row[0].is_string() || !row[1].is_string()) {
            return false;
        }
        const std::string key = row[0].get<std::string>();
        const std::string type = row[1].get<std::string>();
        // Both number readings are worked out first, and the type name picks one. "int" with 3 is
        // stored, "int" with 3.5 fails because it is no whole number, and "float" with 3 is taken
        // as 3.0.
        const auto whole =
            Whole(row[2], std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // A double beyond the float range, such as 1e300, is refused here rather than narrowed
        // below.
        const bool real = row[2].is_number() && std::isfinite(row[2].get<double>()) &&
                          std::fabs(row[2].get<double>()) <= std::numeric_limits<float>::max();
        if (type == "int" && whole) {
            engine::Prefs::SetInt(key, static_cast<int>(*whole));
        } else if (type == "float" && real) {
            engine::Prefs::SetFloat(key, static_cast<float>(row[2].get<double>()));
        } else if (type == "string" && row[2].is_string()) {
            engine::Prefs::SetString(key, row[2].get<std::string>());
        } else {
            return false;
        }
    }
    return engine::Prefs::Save();
}

// What happened between two frames, again.
void ApplyEvents(const std::vector<RecordedEvent>& events, RunReplayer& replayer,
                 engine::headless::HeadlessBackend& backend, Automation& automation) {
    for (const RecordedEvent& e : events) {
        switch (e.kind) {
            case RecordedEvent::Kind::App:
                // The mark covers just the injected call and must be off again before the next
                // event or frame.
                replayer.set_injecting(true);
                // e.a packs the call and its argument: 0 and 1 are Pause(false) and Pause(true), 2
                // and 3 are Focus(false) and Focus(true).
                if (e.a / 2 == 0) {
                    backend.Pause(e.a % 2 == 1);
                } else {
                    backend.Focus(e.a % 2 == 1);
                }
                replayer.set_injecting(false);
                break;
            case RecordedEvent::Kind::Screen:
                backend.SetScreenSize(e.a, e.b);
                break;
            case RecordedEvent::Kind::SafeArea:
                backend.SetSafeArea({e.area[0], e.area[1], e.area[2], e.area[3]});
                break;
            case RecordedEvent::Kind::Orientation:
                engine::Screen::set_orientation(static_cast<engine::ScreenOrientation>(e.a));
                break;
            case RecordedEvent::Kind::Command:
                // Only what a recording writes: a file names no other command to run.
                if (IsRecordedCommand(e.text)) {
                    (void)automation.Execute(e.text);
                } else {
                    engine::Log::Warning("Replay: skipped a command a recording does not hold: " +
                                         EscapeText(e.text));
                }
                break;
            case RecordedEvent::Kind::Layout:
                engine::Canvas::ForceUpdateCanvases();
                break;
        }
    }
}

// Keeps leading zeros so that two digests can be compared digit by digit: 255 gives 000000ff. The
// buffer has room for eight digits and the ending zero.
std::string Hex8(std::uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Checks the file first, then sets the game up much as a live start does, but from the recorded
// values and with a folder of its own. Frames run until the recording ends, a digest differs or
// the window closes. The result is 0 when no difference was found, which includes a closed window
// and a recording without an end; 1 for a difference or a failed setup; 2 for a file or option it
// refuses.
int RunReplay(const std::vector<GameBuild>& builds, const ProgramOptions& options,
              std::ostream& out) {
    const std::string& name = options.program_name;
    std::string error;
    const std::optional<Recording> recording = ReadRecording(options.replay, error);
    if (!recording) {
        std::cerr << name << ": " << error << "\n";
        return 2;
    }
    ReplayStart start;
    if (const auto problem = ReadStart(recording->header, start)) {
        std::cerr << name << ": " << options.replay << " is damaged: " << *problem << "\n";
        return 2;
    }
    // Another version may compute other results from the same events, so a difference would prove
    // little. With --force the replay goes on after a warning.
    if (start.version != ProgramVersion()) {
        if (!options.force) {
            std::cerr << name << ": " << options.replay << " was recorded by version "
                      << start.version << " of the program, this is version " << ProgramVersion()
                      << " (--force replays it anyway)\n";
            return 2;
        }
        std::cerr << name << ": replaying a recording of version " << start.version
                  << " with version " << ProgramVersion() << " (--force)\n";
    }
    // Searched by the recorded name and not with FindBuild, which reads the name from the options
    // and takes the first build when none is given.
    const auto build = std::find_if(builds.begin(), builds.end(),
                                    [&](const GameBuild& b) { return b.name == start.build; });
    if (build == builds.end()) {
        std::cerr << name << ": " << options.replay << " is a recording of the build '"
                  << start.build << "', which this program does not have\n";
        return 2;
    }
    engine::LogType level = engine::LogType::Info;
    (void)engine::Log::ParseLevel(options.log_level, level);

    engine::headless::HeadlessBackend backend;
    (void)backend.SetFrameSeconds(start.frame_seconds);
    std::unique_ptr<ProgramWindow> window;
    if (options.window) {
        const WindowOpener opener = InstalledWindowOpener();
        if (opener == nullptr) {
            std::cerr << name << ": this program has no window back end\n";
            return 2;
        }
        // The window gets the recorded size and frame time, not those of the options, since frames
        // of another length would not repeat the run.
        window = opener({start.width, start.height, start.frame_seconds}, error);
        if (!window) {
            std::cerr << name << ": cannot open a window: " << error << "\n";
            return 1;
        }
    }
    backend.SetScreenSize(start.width, start.height);
    backend.SetSafeArea(start.safe_area);
    engine::Screen::set_orientation(static_cast<engine::ScreenOrientation>(start.orientation));

    const ReplayFolder folder;
    if (folder.path().empty()) {
        std::cerr << name << ": cannot create a folder for the replay's files\n";
        return 1;
    }
    engine::Application::state().development_build = start.development;
    // The recorded device, not a new one in the replay's folder: the consent record names it.
    if (!start.device_id.empty()) engine::SystemInfo::SetDeviceUniqueIdentifier(start.device_id);
    engine::Log::SetMinimumLevel(level);
    engine::Log::AddSink(std::make_shared<engine::StderrSink>());
    auto capture = std::make_shared<engine::CaptureSink>();
    engine::Log::AddSink(capture);
    engine::Resources::SetRoot(std::filesystem::path(options.content) / "Resources");
    engine::Application::state().persistent_data_path = folder.path().string();
    engine::Application::state().temporary_cache_path = (folder.path() / "cache").string();
    // The way out once preferences and log sinks are in use; the returns above have neither to
    // undo. The sinks go last so that the other steps can still log.
    const auto finish = [&](int code) {
        engine::Prefs::Close();
        window.reset();
        engine::Log::ClearSinks();
        return code;
    };
    // The recorded preferences must be in place before setup and the first scene, which may read
    // them.
    if (!RestorePrefs(start.prefs)) {
        std::cerr << name << ": " << options.replay << " is damaged: its preference store\n";
        return finish(2);
    }
    engine::Input::Install();
    const std::string store_path = (folder.path() / "store.json").string();
    // The state is written before the store is given the path, so that the file is there to be
    // found. The stream is a temporary, so it is flushed and closed when this statement ends.
    if (start.store_state) std::ofstream(store_path, std::ios::binary) << *start.store_state;
    sim::store::Install(store_path);
    // Seed and clock are set before setup, as in a recorded run, so that setup draws the same
    // numbers and starts from the same time.
    engine::Random::InitState(start.seed);
    engine::WallClock::StopAt(engine::WallClock::Clock::time_point(
        std::chrono::duration_cast<engine::WallClock::Clock::duration>(
            std::chrono::microseconds(start.wall_clock_us))));

    RunReplayer replayer(*recording);
    Automation automation(backend, capture);
    automation.SetReplaying(true);
    build->setup();
    engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
    // This hook lives through the whole replay instead of inside LoadFirstScene, because the
    // frames that load the scene belong to the recording and are stepped by the loop below.
    const FirstSceneHook first_scene;
    (void)StartFirstScene();
    bool closed = false;
    // A divergedAt of 0 stands for no difference so far.
    while (!replayer.done() && replayer.divergedAt() == 0) {
        // next() is the index of the frame to come. Its events go in before that frame runs, where
        // they stood in the recording; the done() test guards the index.
        ApplyEvents(recording->frames[replayer.next()].before, replayer, backend, automation);
        if (window) {
            if (!window->RunFrame()) {
                closed = true;
                break;
            }
        } else {
            backend.StepFrame();
        }
    }
    const std::int64_t frames = static_cast<std::int64_t>(recording->frames.size());
    if (replayer.divergedAt() != 0) {
        std::cerr << name << ": the replay differs from the recording at frame "
                  << replayer.divergedAt() << " of " << frames << " (digest "
                  << Hex8(replayer.actualDigest()) << ", recorded "
                  << Hex8(replayer.expectedDigest()) << ")";
        // The tree is mentioned only when it last agreed earlier than the frame just before the
        // difference. With a difference at frame 10, a last match at 9 adds nothing, while a last
        // match at 6 is printed and widens the stretch of frames to search.
        if (replayer.lastTreeMatch() + 1 < replayer.divergedAt()) {
            std::cerr << "; the object tree last agreed at frame " << replayer.lastTreeMatch();
        }
        std::cerr << "\n";
        backend.Quit();
        out << DigestState().Text() << std::endl;
        return finish(1);
    }
    // These events followed the last recorded frame, so a replay whose window closed early must
    // not run them.
    if (!closed) ApplyEvents(recording->after, replayer, backend, automation);
    backend.Quit();
    // Taken after Quit, as RunProgram takes the digest it records, so that changes made while
    // quitting count on both sides.
    const StateDigest final_state = DigestState();
    out << final_state.Text() << std::endl;
    if (closed) {
        std::cerr << name << ": the window was closed after frame " << replayer.next() << " of "
                  << frames << "\n";
        return finish(0);
    }
    // Without an end record there is no final state, but the frames that were recorded have all
    // been replayed without a difference, so the code is 0.
    if (!recording->end) {
        std::cerr << name << ": " << options.replay << " was cut off after frame " << frames
                  << "; there is no final state to compare\n";
        return finish(0);
    }
    const auto recorded = StateDigest::FromJson(recording->end->value("final", nlohmann::json()));
    if (!recorded) {
        std::cerr << name << ": " << options.replay << " is damaged: its final state\n";
        return finish(2);
    }
    if (!(*recorded == final_state)) {
        std::cerr << name << ": the replay's final state differs from the recording's:\n"
                  << recorded->Text() << "\n";
        return finish(1);
    }
    return finish(0);
}

}  // namespace

// Call it before the run starts; a later call replaces the opener, and null takes it away.
void SetWindowOpener(WindowOpener opener) { InstalledWindowOpener() = opener; }

// Returns the first problem found, worded for the user, or nullopt. The order matters: the frame
// time is known to be positive and finite before --seconds is divided by it, and builds is known
// not to be empty before a build is looked up.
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
    // The negated form also catches NaN, which dt <= 0 would let through.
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
        // The limit counts frames, not seconds: at the shortest frame time of 1e-5 s, 30 s make
        // 3,000,000 frames and pass, while 200 s make 20,000,000 and are refused.
        if (seconds / options.dt > static_cast<double>(kMaxStepFrames)) {
            return "--seconds " + text(seconds) + " at --dt " + text(options.dt) + " is too long" +
                   most;
        }
    }
    // Only the window uses the size, so a headless run is not refused for it.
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
    if (!options.replay.empty()) {
        if (!options.record.empty()) return std::string("--record and --replay exclude each other");
        if (options.frames || options.seconds || options.automation_port) {
            return std::string(
                "--replay runs what the recording holds; it takes no --frames, --seconds or "
                "--automation-port");
        }
    }
    return std::nullopt;
}

// script may be null, and its lines run before those from the window's or the port's loop. The
// result is 0 after a normal close, 1 when the window, the port or the recording cannot be opened,
// and 2 when the options are refused; a replay returns its own code.
int RunProgram(const std::vector<GameBuild>& builds, const ProgramOptions& options,
               std::istream* script, std::ostream& out) {
    // The calling thread becomes the engine's main thread, so this comes before other engine
    // calls.
    engine::MainThread::BindToCurrentThread();
    if (const auto problem = CheckOptions(builds, options)) {
        std::cerr << options.program_name << ": " << *problem << "\n";
        return 2;
    }
    if (!options.replay.empty()) {
        if (script != nullptr) {
            std::cerr << options.program_name
                      << ": --replay runs what the recording holds; it "
                         "takes no script\n";
            return 2;
        }
        return RunReplay(builds, options, out);
    }
    engine::LogType level = engine::LogType::Info;
    (void)engine::Log::ParseLevel(options.log_level, level);
    // Cannot be null here: CheckOptions has refused an empty list and an unknown name.
    const GameBuild* build = FindBuild(builds, options);
    // Held by pointer because `app restart` destroys the back end and builds a new one; start_game
    // captures the pointer by reference and so uses the current one.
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
        // fixed_seconds stays empty unless fixed_dt is set, so by default the window is given no
        // fixed frame length.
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
        // Opened before the game starts, so a port already in use ends the run before the player's
        // data is touched. A line that arrives during the start waits for the first Serve.
        port = AutomationPort::Listen(*options.automation_port, error);
        if (!port) {
            std::cerr << options.program_name << ": " << error << "\n";
            return 1;
        }
    }

    auto capture = std::make_shared<engine::CaptureSink>();
    const std::string prefs_path =
        options.prefs.empty() ? DefaultPrefsPath(options.program_name) : options.prefs;
    // The store file and the cache folder lie beside the preferences: /data/p/prefs.db gives
    // /data/p/store.json and /data/p/cache.
    const std::string store_path =
        (std::filesystem::path(prefs_path).parent_path() / "store.json").string();
    std::unique_ptr<RunRecorder> recorder;
    // One start of the game: what a phone does when the app is opened. A recorded run opens
    // its recording at the first start, once the preference store it copies is open.
    bool first_start = true;
    // Returns false only when the recording cannot be opened, after taking back the preferences
    // and log sinks. It runs again on each `app restart`, so the earlier start must be taken down
    // first; otherwise the log sinks would be added twice.
    const auto start_game = [&]() -> bool {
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
        if (first_start && !options.record.empty()) {
            // A recorded run draws from a seed of its own and reads a wall clock that its
            // frames move, so that its replay sees the same numbers and times.
            const std::uint32_t seed = std::random_device{}();
            // Seeded before setup, so that the first numbers the game draws already come from the
            // seed written to the recording.
            engine::Random::InitState(seed);
            engine::WallClock::StopAt(engine::WallClock::now());
            recorder = std::make_unique<RunRecorder>();
            // The same condition that leaves the window without a fixed frame length above.
            recorder->set_realClock(options.window && !options.fixed_dt);
            std::string error;
            if (!recorder->Open(
                    options.record,
                    StartingState(options.program_name, build->name, options.dt, seed, store_path),
                    error)) {
                std::cerr << options.program_name << ": " << error << "\n";
                recorder.reset();
                engine::Prefs::Close();
                engine::Log::ClearSinks();
                return false;
            }
        }
        first_start = false;
        // The simulated store keeps its purchases beside the preferences, as a phone's store
        // keeps them outside the game.
        sim::store::Install(store_path);

        build->setup();
        engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
        // Runs after the recording opens, so the frames of the first load are part of it;
        // RunReplay relies on that when it steps them from the file.
        LoadFirstScene(*backend);
        return true;
    };
    if (!start_game()) return 1;

    // Stepped once, after the first start: a restart goes on with the script and does not repeat
    // these frames.
    if (options.frames) backend->StepFrames(*options.frames);
    if (options.seconds) backend->StepSeconds(*options.seconds);
    auto automation = std::make_unique<Automation>(*backend, capture);
    automation->SetRecorder(recorder.get());
    // Captures the pointer variable and not the object, so after a restart it asks the new
    // Automation.
    const auto done = [&automation] {
        return automation->finished() || engine::Application::quitRequested();
    };
    if (script != nullptr) {
        std::string line;
        // done() is tested before getline, so no further script line is taken once the run is
        // over.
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
            if (window || port || recorder) {
                std::cerr << options.program_name
                          << ": app restart needs a headless script run that is not recorded; the "
                             "run ends\n";
                break;
            }
            // Closed as quitting closes it, then started again on the same files; the calendar
            // clock runs on as a device's does.
            backend->Quit();
            engine::Prefs::Close();
            engine::Log::ClearSinks();
            // The clock is read before ResetAll and put back after it. A time that was fixed stays
            // fixed, and a clock that was running goes on from the moment just read.
            const auto fixed = engine::WallClock::override_value();
            const auto now = engine::WallClock::now();
            // Automation holds a reference to the back end, so it must go first.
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
            if (!start_game()) return 1;
            // The new object starts with its finished and restart flags false, which lets the loop
            // go on. It gets no recorder, because a recorded run has already left the loop above.
            automation = std::make_unique<Automation>(*backend, capture);
        }
    }
    const auto execute = [&automation](std::string_view line) { return automation->Execute(line); };
    if (window) {
        // Commands from the port run between frames, as many as are waiting.
        while (!done() && window->RunFrame()) {
            // A wait of 0 takes only a line that is already there, so an idle port does not hold
            // up the frames. done() is asked again because a command may have ended the run.
            while (port && !done() && port->Serve(execute, std::chrono::milliseconds(0))) {
            }
        }
    } else if (port) {
        // Headless, the game waits for the client's commands as it waits for a script's.
        while (!done()) port->Serve(execute, std::chrono::milliseconds(100));
    } else if (!options.frames && !options.seconds && script == nullptr) {
        // Nothing has said how long to run: no window, port, script, frames or seconds. The game
        // then gets five virtual seconds.
        backend->StepSeconds(5);
    }
    // Joins the port's thread and drops its client before the game closes, so no further line can
    // come in during the shutdown.
    port.reset();

    // Closing the window ends the run as quitting does: the quit notification, then the save.
    backend->Quit();
    if (recorder) {
        const std::int64_t frames = recorder->frames();
        // The digest is taken after Quit and before the preferences close, the same point at which
        // a replay takes the one it compares. A failure here is reported in the log.
        if (!recorder->Finish(DigestState())) {
            engine::Log::Error("The recording " + options.record + " could not be written whole.");
        } else {
            engine::Log::Info("Recorded " + std::to_string(frames) + " frames to " +
                              options.record + ".");
        }
        recorder.reset();
    }
    engine::Prefs::Close();
    // The window goes while the headless back end under it still exists, and the sinks go last so
    // that the steps before can log.
    window.reset();
    engine::Log::ClearSinks();
    return 0;
}

}  // namespace brumo_app
