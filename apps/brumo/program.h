#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brumo_app {

// A game build a program can run: `setup` fills the build list and registers the build's
// templates and start-up initialisers. A program (the `brumo` program, or a game's own) passes
// the builds it knows to the functions below.
struct GameBuild {
    std::string name;
    std::function<void()> setup;
};

struct ProgramOptions {
    std::string build;                   // empty: the first of the program's builds
    std::optional<std::int64_t> frames;  // at most kMaxStepFrames
    std::optional<double> seconds;       // finite, at most kMaxStepFrames frames of dt
    double dt = 1.0 / 60.0;              // finite, at least kMinFrameSeconds
    std::string content = "content";     // the folder holding Resources/
    std::string prefs;                   // empty: the user's data folder
    std::string script;                  // "-" = standard input
    std::string log_level = "info";
    bool development = false;  // a development build: the framework's log categories are on
    std::string program_name = "brumo";  // begins the messages on stderr; names the prefs folder
    // A window instead of the headless run (the desktop back end), of width x height pixels.
    bool window = false;
    int width = 1280;
    int height = 720;
    // In a window: step by `dt` instead of the real clock.
    bool fixed_dt = false;
    // Takes automation commands on 127.0.0.1:PORT, one client at a time.
    std::optional<int> automation_port;
    // Prints each script command beside its answer (`make run`), not the bare answers.
    bool echo = false;
    // Records the run to this file (docs/recording.md): frame times, input, the start.
    std::string record;
    // Replays a recording instead of a live run (headless, or in the window with `window`):
    // prints the final state's digest; exits 1 when the replay differs from the recording.
    std::string replay;
    // Replays a recording made by another version of the program.
    bool force = false;
};

// A window the run draws into, opened by the desktop back end over the headless one.
class ProgramWindow {
public:
    virtual ~ProgramWindow() = default;
    // One frame: the window's events, a step of the engine, the picture. False once the window
    // was closed.
    virtual bool RunFrame() = 0;
};

struct WindowRequest {
    int width = 1280;
    int height = 720;
    std::optional<double> fixed_seconds;  // the real clock when empty
};

// Opens a window, or gives null with the reason in `error`. A program that links the desktop
// back end sets it (InstallDesktop); without it `--window` is refused. Main thread only.
using WindowOpener = std::unique_ptr<ProgramWindow> (*)(const WindowRequest& request,
                                                        std::string& error);
void SetWindowOpener(WindowOpener opener);

// The preference file used when none is given: $XDG_DATA_HOME/PROGRAM/prefs.db, else
// ~/.local/share/PROGRAM/prefs.db, so that each game keeps its own. A program name that is no
// plain file name (empty, "." or "..", or holding a slash) reads as "brumo".
[[nodiscard]] std::string DefaultPrefsPath(std::string_view program = "brumo");

// Why `options` cannot run with `builds` (no builds, unknown build or log level, a number out of
// range), or nullopt.
[[nodiscard]] std::optional<std::string> CheckOptions(const std::vector<GameBuild>& builds,
                                                      const ProgramOptions& options);

// Runs a build headless (or in a window, options.window): before-first-scene initialisers, scene 0,
// after-first-scene initialisers, then frames (`frames`, `seconds`, then the script; 5 seconds when
// none is given). Script answers go to `out`. Returns the process exit code: 2, with the reason on
// stderr, when CheckOptions refuses the options. Main thread only (it binds the engine to it).
// With options.replay it replays that recording instead (the build, frame time and start come
// from the file): the final state's digest goes to `out`; it returns 1 when a frame's digest or
// the final state differs from the recording (the first such frame named on stderr), and 2 for
// a file it refuses (unreadable, foreign, damaged, or of another program version without
// options.force).
int RunProgram(const std::vector<GameBuild>& builds, const ProgramOptions& options,
               std::istream* script, std::ostream& out);

// A program's whole command line: `PROGRAM run [--build NAME] [--frames N] [--seconds S]
// [--dt SECONDS] [--content DIR] [--prefs FILE] [--script FILE|-] [--log-level LEVEL]
// [--development] [--window [--size WxH]] [--automation-port PORT] [--record FILE]
// [--replay FILE [--force]]` runs one of `builds` with
// RunProgram, script answers on standard output. Returns the exit code: 2 for a bad command line or
// an unreadable script.
int ProgramMain(int argc, char** argv, const std::vector<GameBuild>& builds);

}  // namespace brumo_app
