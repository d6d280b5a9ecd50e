#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Two runs of the brawler on one preference store: the first plays Level_1 to the end
// (tests/scripts/brawler_level.script) and quits, the second must find its coins, stars and
// unlocked level.
class BrawlerLevelRestartTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    std::vector<std::string> Run(const std::string& script) {
        const char* resources = std::getenv("BRUMO_TEST_CONTENT");
        EXPECT_NE(resources, nullptr) << "BRUMO_TEST_CONTENT names the shipped resources";
        brumo_app::ProgramOptions options;
        options.build = "brawler";
        options.content = fs::path(resources != nullptr ? resources : ".").parent_path().string();
        options.prefs = (dir_.path() / "prefs.db").string();
        options.log_level = "exception";
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &in, out), 0);
        engine::StaticReset::ResetAll();
        std::istringstream lines(out.str());
        std::vector<std::string> answers;
        for (std::string line; std::getline(lines, line);) answers.push_back(line);
        return answers;
    }

    testing_support::TempDir dir_{"brumo-brawler-restart"};
};

TEST_F(BrawlerLevelRestartTest, ACompletedLevelSurvivesAQuitAndRestart) {
    std::ifstream file(fs::path(__FILE__).parent_path() / ".." / "scripts" /
                       "brawler_level.script");
    ASSERT_TRUE(file) << "the level script";
    std::stringstream first;
    first << file.rdbuf();
    const std::vector<std::string> played = Run(first.str());
    ASSERT_FALSE(played.empty());
    for (const std::string& answer : played) EXPECT_THAT(answer, Not(HasSubstr("error")));
    ASSERT_GE(played.size(), 4u);
    EXPECT_EQ(played[played.size() - 4], "ok int 1500");  // the first 1000 and the reward

    const std::vector<std::string> again =
        Run("until-scene MainMenu 20\n"
            "pref get GameScore\n"
            "pref get CurrentLevelUnlocked\n"
            "pref get LevelStar2\n"
            "pref get LevelStar3\n"
            "seconds 0.5\n"
            "tap Canvas/PlayButton\n"
            "until-scene Level_1 20\n"
            "active Areas/Area1/Enemy1\n"
            "quit\n");
    ASSERT_EQ(again.size(), 10u);
    EXPECT_EQ(again[1], "ok int 1500");
    EXPECT_EQ(again[2], "ok int 1");
    EXPECT_EQ(again[3], "ok int 3");
    EXPECT_EQ(again[4], "ok none");  // Level_2 not played
    EXPECT_THAT(again[7], testing::StartsWith("ok ")) << "Level_1 opens again";
    EXPECT_EQ(again[8], "ok true") << "with its enemies back";
}

}  // namespace
