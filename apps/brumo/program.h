#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace brumo_app {

// A game build the program can run: `setup` fills the build list and registers the build's
// templates and start-up initialisers.
struct GameBuild {
    std::string name;
    std::function<void()> setup;
};

[[nodiscard]] const std::vector<GameBuild>& Builds();

struct ProgramOptions {
    std::string build = "brawler";
    std::optional<std::int64_t> frames;  // at most kMaxStepFrames
    std::optional<double> seconds;       // finite, at most kMaxStepFrames frames of dt
    double dt = 1.0 / 60.0;              // finite, at least kMinFrameSeconds
    std::string content = "content";     // the folder holding Resources/
    std::string prefs;                   // empty: the user's data folder
    std::string script;                  // "-" = standard input
    std::string log_level = "info";
    bool development = false;  // a development build: the framework's log categories are on
};

// The preference file used when none is given: $XDG_DATA_HOME/brumo/prefs.db, else
// ~/.local/share/brumo/prefs.db.
[[nodiscard]] std::string DefaultPrefsPath();

// Why `options` cannot run (unknown build or log level, a number out of range), or nullopt.
[[nodiscard]] std::optional<std::string> CheckOptions(const ProgramOptions& options);

// Runs a build headless: before-first-scene initialisers, scene 0, after-first-scene
// initialisers, then frames (`frames`, `seconds`, then the script; 5 seconds when none is
// given). Script answers go to `out`. Returns the process exit code: 2, with the reason on
// stderr, when CheckOptions refuses the options.
int RunProgram(const ProgramOptions& options, std::istream* script, std::ostream& out);

}  // namespace brumo_app
