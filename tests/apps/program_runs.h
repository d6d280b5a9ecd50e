#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "program.h"

namespace program_runs {

// One headless run of a game build, as a player starting the program: the automation script
// `script` drives it, on the shipped content (BRUMO_TEST_CONTENT, set by ctest) and the
// preference store file `prefs`, kept from run to run. The answer lines, in order; the world is
// reset afterwards, so the next run starts as a fresh process would. `adjust` sets further
// options (a recording, say).
inline std::vector<std::string> RunBuild(
    const std::string& build, const std::string& script, const std::filesystem::path& prefs,
    const std::string& log_level = "exception",
    const std::function<void(brumo_app::ProgramOptions&)>& adjust = {}) {
    const char* resources = std::getenv("BRUMO_TEST_CONTENT");
    EXPECT_NE(resources, nullptr) << "BRUMO_TEST_CONTENT names the shipped resources";
    brumo_app::ProgramOptions options;
    options.build = build;
    options.content =
        std::filesystem::path(resources != nullptr ? resources : ".").parent_path().string();
    options.prefs = prefs.string();
    options.log_level = log_level;
    if (adjust) adjust(options);
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &in, out), 0);
    engine::StaticReset::ResetAll();
    std::istringstream lines(out.str());
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    return answers;
}

// The text of the script test tests/scripts/NAME.script; empty (and a failure) when it is missing.
inline std::string ScriptText(const std::string& name) {
    const std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path() / ".." / "scripts" / (name + ".script");
    std::ifstream in(file);
    EXPECT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The answers as one text, a line each.
inline std::string Joined(const std::vector<std::string>& answers) {
    std::string text;
    for (const std::string& answer : answers) text += answer + "\n";
    return text;
}

}  // namespace program_runs
