#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "program_runs.h"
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
        return program_runs::RunBuild("brawler", script, dir_.path() / "prefs.db");
    }

    testing_support::TempDir dir_{"brumo-brawler-restart"};
};

TEST_F(BrawlerLevelRestartTest, ACompletedLevelSurvivesAQuitAndRestart) {
    const std::vector<std::string> played = Run(program_runs::ScriptText("brawler_level"));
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
