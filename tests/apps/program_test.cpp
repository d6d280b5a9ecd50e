#include "program.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the demo build on a content folder of the test's own with a script; returns the answers.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::StaticReset::ResetAll();
        dir_ = testing_support::MakeTempDir("brumo_program_test");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "content" / "Resources");
    }
    void TearDown() override {
        engine::StaticReset::ResetAll();
        fs::remove_all(dir_);
    }
    void WriteSettings(const std::string& json) {
        std::ofstream(dir_ / "content" / "Resources" / "ProjectSettings.json") << json;
    }
    std::string Run(const std::string& script) {
        brumo_app::ProgramOptions options;
        options.build = "demo";
        options.content = (dir_ / "content").string();
        options.prefs = (dir_ / "prefs.db").string();
        options.log_level = "exception";  // keep stderr quiet; the script's `log` reads the capture
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(brumo_app::RunProgram(options, &in, out), 0);
        return out.str();
    }
    fs::path dir_;
};

TEST_F(ProgramTest, GuardedInitialisersStopWhenStaticStartUpIsOff) {
    WriteSettings(R"({"static_awake_initialization": false})");
    const std::string answers = Run("log\nframes 5\nscene\n");
    EXPECT_THAT(answers,
                testing::HasSubstr("by Brumo Settings. (start-up PauseManager.StaticAwake)"));
    EXPECT_THAT(answers, testing::HasSubstr("by Brumo Settings. (start-up TweenInit.InitDefault)"));
    EXPECT_THAT(answers, testing::HasSubstr("ok\nok InitScene\n"))
        << "the program goes on after the reports";
}

TEST_F(ProgramTest, GuardedInitialisersRunByDefault) {
    const std::string answers = Run("log\n");
    EXPECT_THAT(answers, testing::Not(testing::HasSubstr("by Brumo Settings.")));
}

}  // namespace
