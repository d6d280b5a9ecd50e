// The program's window and port options, where no display is needed.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop.h"
#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Captures what the program writes on stderr.
class StderrCapture {
public:
    StderrCapture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    // Gives std::cerr its own buffer back before text_ is destroyed, so the global stream is not
    // left writing into a dead object, even when a failed assertion leaves the scope early.
    ~StderrCapture() { std::cerr.rdbuf(old_); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    [[nodiscard]] std::string text() const { return text_.str(); }

private:
    // Must stay declared before old_: members are built in this order, and the initialiser of old_
    // already uses text_.rdbuf().
    std::ostringstream text_;
    std::streambuf* old_;
};

TEST(WindowOptionsTest, WithoutADisplayTheWindowNamesTheHeadlessRun) {
    engine::StaticReset::ResetAll();
    brumo_app::InstallDesktop();
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because the pointer from getenv need not survive the unsetenv below.
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    testing_support::TempDir dir("brumo_window_options");
    brumo_app::ProgramOptions options;
    options.build = "brawler";
    // Two parent steps lead from tests/desktop to the folder that holds both tests and content. A
    // trailing slash in the macro would use up one of them.
    options.content = fs::path(BRUMO_DESKTOP_TEST_DIR).parent_path().parent_path() / "content";
    options.prefs = (dir.path() / "prefs.db").string();
    options.window = true;
    std::ostringstream out;
    int code = 0;
    std::string said;
    {
        const StderrCapture capture;
        code = brumo_app::RunProgram(brumo_app::GameBuilds(), options, nullptr, out);
        // Read while the capture is still alive. The copy in said outlives it, so the checks below
        // run with the real stderr back in place.
        said = capture.text();
    }
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("cannot open a window"), std::string::npos) << said;
    EXPECT_NE(said.find("run without --window for the headless run"), std::string::npos) << said;
    // Nothing of the game ran.
    EXPECT_FALSE(fs::exists(options.prefs));
    engine::StaticReset::ResetAll();
}

TEST(WindowOptionsTest, SizesAndPortsOutOfRangeAreRefused) {
    struct Row {
        std::vector<std::string> args;
        const char* says;
    };
    const Row rows[] = {
        {{"--window", "--size", "12x"}, "--size takes WxH"},
        {{"--window", "--size", "640x480x2"}, "--size takes WxH"},
        {{"--window", "--size", "0x480"}, "out of range"},
        {{"--window", "--size", "640x20000"}, "out of range"},
        {{"--automation-port", "0"}, "out of range"},
        {{"--automation-port", "70000"}, "out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        // The rows share one process, so static state left by one ProgramMain call is cleared
        // before the next.
        engine::StaticReset::ResetAll();
        std::vector<std::string> words = {"brumo", "run"};
        words.insert(words.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not grow or change after this loop.
        for (std::string& w : words) argv.push_back(w.data());
        std::string said;
        int code = 0;
        {
            const StderrCapture capture;
            code = brumo_app::ProgramMain(static_cast<int>(argv.size()), argv.data(),
                                          brumo_app::GameBuilds());
            said = capture.text();
        }
        // Refused arguments end with 2, while the window that could not open in the test above
        // ends with 1.
        EXPECT_EQ(code, 2);
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
    }
    engine::StaticReset::ResetAll();
}

}  // namespace
