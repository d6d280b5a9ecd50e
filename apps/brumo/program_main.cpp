// The command line of a game program: `run` and its options, then RunProgram.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "program.h"

namespace brumo_app {

// Binds each option to a variable, lets CLI11 fill them from argv, then turns the raw values into
// ProgramOptions and hands over to RunProgram. Options whose absence matters are parsed into
// locals and copied only if they were given. The result is 2 for a malformed --size or an
// unreadable script, CLI11's own exit code for a parse error or a help request, and otherwise
// whatever RunProgram returns.
int ProgramMain(int argc, char** argv, const std::vector<GameBuild>& builds) {
    CLI::App app{"Runs a Brumo game build"};
    app.require_subcommand(1);
    ProgramOptions options;
    // argv[0] may be missing or empty; program_name then keeps the value it was constructed with.
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        options.program_name = std::filesystem::path(argv[0]).filename().string();
    }
    // Shown as the default in the help; RunProgram runs the first build for none as well.
    if (!builds.empty()) options.build = builds.front().name;
    std::int64_t frames = 0;
    double seconds = 0;
    CLI::App* run = app.add_subcommand("run", "Run a build headless");
    // capture_default_str copies the value held at this moment, so options.build must be set
    // before this line for the help to show it.
    run->add_option("--build", options.build, "Game build to run")->capture_default_str();
    // Ranges are checked by the program, which names the bounds (CheckOptions).
    const CLI::Option* frames_option = run->add_option("--frames", frames, "Frames to run");
    const CLI::Option* seconds_option =
        run->add_option("--seconds", seconds, "Virtual seconds to run");
    run->add_option("--dt", options.dt, "Frame time in seconds")->capture_default_str();
    run->add_option("--content", options.content, "Content folder (holds Resources/)")
        ->capture_default_str();
    run->add_option("--prefs", options.prefs, "Preference store file (default: user data folder)");
    run->add_option("--script", options.script, "Automation script file, - for standard input");
    run->add_option("--log-level", options.log_level, "info, warning, error or exception")
        ->capture_default_str();
    run->add_flag("--development", options.development,
                  "Run as a development build (framework log categories on)");
    run->add_flag("--window", options.window, "Open a window (the desktop back end)");
    std::string size;
    const CLI::Option* size_option =
        run->add_option("--size", size, "Window size in pixels, WxH (default 1280x720)");
    int port = 0;
    const CLI::Option* port_option =
        run->add_option("--automation-port", port, "Take automation commands on 127.0.0.1:PORT");
    run->add_flag("--echo", options.echo, "Print each script command beside its answer");
    run->add_option("--record", options.record,
                    "Record the run to FILE (frame times, input, start state; docs/recording.md)");
    run->add_option("--replay", options.replay,
                    "Replay a recording (headless, or with --window) and print the final state");
    run->add_flag("--force", options.force,
                  "Replay a recording made by another version of the program");
    // The macro returns from ProgramMain on a parse error or --help. The bound variables and the
    // count() values used below are filled in only once it has passed.
    CLI11_PARSE(app, argc, argv);

    if (size_option->count() > 0) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        std::istringstream in(size);
        // "1280x720" reads 1280, 'x', 720 and then finds nothing more, while "1280x720p" is
        // refused because `extra` picks up the p.
        if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || (in >> extra)) {
            std::cerr << options.program_name << ": --size takes WxH, e.g. 1280x720, not '" << size
                      << "'\n";
            return 2;
        }
        options.width = w;
        options.height = h;
    }
    if (port_option->count() > 0) options.automation_port = port;
    // True whenever --dt was typed, even with a value equal to the default.
    options.fixed_dt = run->get_option("--dt")->count() > 0;

    // count() tells an option given as 0 from one not given at all.
    if (frames_option->count() > 0) options.frames = frames;
    if (seconds_option->count() > 0) options.seconds = seconds;
    // Declared at function level because `script` may point to it until RunProgram returns.
    // `script` stays null when no script was named.
    std::ifstream file;
    std::istream* script = nullptr;
    if (options.script == "-") {
        script = &std::cin;
    } else if (!options.script.empty()) {
        file.open(options.script);
        if (!file) {
            std::cerr << options.program_name << ": cannot read script " << options.script << "\n";
            return 2;
        }
        script = &file;
    }
    return RunProgram(builds, options, script, std::cout);
}

}  // namespace brumo_app
