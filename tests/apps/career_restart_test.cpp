/*
 * Plays the career build twice through automation scripts on one preference file, to show that
 * progress made in one run is read back by the next. The first run only has to finish without an
 * error answer. The second run's answers are split into lines and checked by position, so its
 * script and the indexes must change together.
 */
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "program_runs.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Ends in a slash because the scripts append the rest of the object path directly, as in Level1 or
// Level2/BolumLock.
constexpr const char* kMap = "Canvas/CarrierPanel/SeasonPanel/Levels/Group0/";

// Two runs of the career build on one preference store: the first plays Level1 to three stars
// and quits, the second must find the same career.
class CareerRestartTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    // Each call within a test uses the same prefs.db, so what one run saves the next one reads.
    // RunBuild resets the static state after the run, which leaves the file to carry the career
    // over.
    std::string Run(const std::string& script) {
        return program_runs::Joined(
            program_runs::RunBuild("career", script, dir_.path() / "prefs.db"));
    }

    testing_support::TempDir dir_{"brumo-career-restart"};
};

TEST_F(CareerRestartTest, AFinishedLevelSurvivesAQuitAndRestart) {
    const std::string first = Run(std::string("until-scene Menu 10\nseconds 1.2\n") +
                                  "tap Canvas/EULAPanel/Accept\n"
                                  "tap Canvas/TutorialCanvas/Skip\n"
                                  "tap Canvas/MainMenuPanel/Play\n"
                                  "tap Canvas/GameModesPanel/Career\n"
                                  "tap " +
                                  kMap +
                                  "Level1\n"
                                  "until-scene Level1 10\n"
                                  "tap Canvas/Finish3\n"
                                  "until-scene Menu 5\n"
                                  "quit\n");
    // The answers are searched as one text, so an error from any command fails the test and the
    // whole transcript is printed.
    EXPECT_THAT(first, Not(HasSubstr("error"))) << first;

    const std::string again = Run(std::string("until-scene Menu 10\nseconds 1.2\n") +
                                  "text Canvas/MainMenuPanel/Coins\n"
                                  "pref get FirstOpen\n"
                                  "tap Canvas/MainMenuPanel/Play\n"
                                  "tap Canvas/GameModesPanel/Career\n"
                                  "text Canvas/CarrierPanel/SeasonPanel/TotalStars\n"
                                  "active " +
                                  kMap +
                                  "Level1/Stars/Star3\n"
                                  "active " +
                                  kMap +
                                  "Level2/BolumLock\n"
                                  "active " +
                                  kMap +
                                  "Level3/BolumLock\n"
                                  "tap " +
                                  kMap +
                                  "Level2\n"
                                  "until-scene Level2 10\n"
                                  "quit\n");
    std::istringstream lines(again);
    std::string line;
    std::vector<std::string> answers;
    while (std::getline(lines, line)) answers.push_back(line);
    // Each command gives one answer, counted from 0: the two waits at the top are 0 and 1, the
    // coins 2, the final quit 12. A wrong count ends the test here, which keeps the indexes below
    // inside the vector.
    ASSERT_EQ(answers.size(), 13u) << again;
    EXPECT_EQ(answers[2], "ok 5,000");  // the first start's coins, not given twice
    EXPECT_EQ(answers[3], "ok int 1");
    // The 3 comes from the Finish3 tap of the first run; this run has not played a level yet.
    EXPECT_EQ(answers[6], "ok 3/150");
    EXPECT_EQ(answers[7], "ok true");   // Level1 keeps its three stars
    EXPECT_EQ(answers[8], "ok false");  // Level2 is the next level
    EXPECT_EQ(answers[9], "ok true");   // Level3 stays locked
    // Answer 11 belongs to until-scene, and only its start is compared because the rest of that
    // line is not fixed here.
    EXPECT_THAT(answers[11], testing::StartsWith("ok ")) << "Level2 starts";
}

}  // namespace
