/*
 * Plays scripts against the career build and checks the answer to each line by its position. Every
 * case starts with an empty temporary folder for its preferences, so the licence is the first
 * thing on screen. An "app restart" inside a script starts the app again on the same store, which
 * shows what was really saved and what was only on screen. Since answers are found by index,
 * adding or removing a script line shifts each check after it.
 */
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "program_runs.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The career build's menu from a first launch, driven the way a tester drives it: the licence,
// the tutorial, the back key and the music switch, then a restart on the same store.
class CareerFirstLaunchTest : public ::testing::Test {
protected:
    // Static state is cleared before and after each case, because the program runs inside the test
    // process and would otherwise hand its state on to the next case.
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    // Wraps the case's script: two lines in front wait for the menu and let it settle, and a quit
    // goes at the end. Their answers are cut off again, so answers[0] belongs to the first line
    // the case wrote itself.
    std::vector<std::string> Run(const std::string& script, const char* log_level = "exception") {
        std::vector<std::string> answers = program_runs::RunBuild(
            "career", "until-scene Menu 10\nseconds 1.2\n" + script + "quit\n",
            dir_.path() / "prefs.db", log_level);
        // The two lines of the start and the quit are the same for every case.
        EXPECT_GE(answers.size(), 3u) << program_runs::Joined(answers);
        // With fewer than three answers the range would run backwards, so a short list is returned
        // uncut and the size check in the case reports it.
        if (answers.size() >= 3) answers = {answers.begin() + 2, answers.end() - 1};
        return answers;
    }

    testing_support::TempDir dir_{"brumo-career-first-launch"};
};

// Leaves the tutorial open on purpose, so that the restart shows the two apart: the accepted
// licence is remembered, the unfinished tutorial is not counted as done. The restart and its two
// waits take answers 5 to 7, so the checks after it begin at 8.
TEST_F(CareerFirstLaunchTest, TheLicenceComesFirstThenTheTutorialAndNeitherOnTheNextStart) {
    const auto answers =
        Run("active Canvas/EULAPanel\n"
            "active Canvas/TutorialCanvas\n"
            "tap Canvas/EULAPanel/Accept\n"
            "active Canvas/TutorialCanvas/UserNamePanel\n"
            "pref get ConsentPending\n"
            "app restart\n"
            "until-scene Menu 10\n"
            "seconds 1.2\n"
            "active Canvas/EULAPanel\n"
            "active Canvas/TutorialCanvas\n"
            "pref get EULA\n");
    ASSERT_EQ(answers.size(), 11u);
    EXPECT_EQ(answers[0], "ok true");
    EXPECT_EQ(answers[1], "ok false") << "no tutorial before the licence";
    EXPECT_EQ(answers[3], "ok true") << "accepting starts the tutorial";
    // The build ships no consent service: the record waits for the next start.
    EXPECT_EQ(answers[4].rfind("ok string {\"preferences\":{\"consent\":true},", 0), 0u)
        << answers[4];
    // The tutorial was never finished: it comes back, the licence does not.
    EXPECT_EQ(answers[8], "ok false");
    EXPECT_EQ(answers[9], "ok true");
    EXPECT_EQ(answers[10], "ok int 1");
}

// Unlike the case above, the tutorial is left through Skip, which stores MainTut as 1; that is
// enough to keep it closed after the restart.
TEST_F(CareerFirstLaunchTest, SkippingTheTutorialEndsItForGood) {
    const auto answers =
        Run("tap Canvas/EULAPanel/Accept\n"
            "tap Canvas/TutorialCanvas/Skip\n"
            "active Canvas/TutorialCanvas\n"
            "pref get MainTut\n"
            "app restart\n"
            "until-scene Menu 10\n"
            "seconds 1.2\n"
            "active Canvas/TutorialCanvas\n"
            "active Canvas/EULAPanel\n");
    ASSERT_EQ(answers.size(), 9u);
    EXPECT_EQ(answers[2], "ok false");
    EXPECT_EQ(answers[3], "ok int 1");
    EXPECT_EQ(answers[7], "ok false");
    EXPECT_EQ(answers[8], "ok false");
}

TEST_F(CareerFirstLaunchTest, DecliningKeepsTheLicenceComingBackAtEveryStart) {
    const auto answers =
        Run("tap Canvas/EULAPanel/Decline\n"
            "pref get Consent\n"
            "app restart\n"
            "until-scene Menu 10\n"
            "seconds 1.2\n"
            "active Canvas/EULAPanel\n"
            "pref get ConsentPending\n");
    ASSERT_EQ(answers.size(), 7u);
    // Refusing is stored as a 0, which differs from "ok none", the answer for a key that was never
    // written.
    EXPECT_EQ(answers[1], "ok int 0");
    EXPECT_EQ(answers[5], "ok true");
    EXPECT_EQ(answers[6], "ok none") << "declining sends nothing";
}

// Two presses, one panel each: the first closes the popup and leaves the garage open, the second
// closes the garage and brings the main menu back. An earlier press during the tutorial must do
// nothing.
TEST_F(CareerFirstLaunchTest, TheBackKeyClosesTheTopPanelThenTheOneBelow) {
    const auto answers =
        Run("tap Canvas/EULAPanel/Accept\n"
            "key Escape\n"
            "active Canvas/TutorialCanvas\n"
            "tap Canvas/TutorialCanvas/Skip\n"
            "tap Canvas/MainMenuPanel/Garage\n"
            "tap Canvas/GaragePanel/Right\n"
            "tap Canvas/GaragePanel/Buy\n"
            "active Canvas/CarLockedPopup\n"
            "key Escape\n"
            "active Canvas/CarLockedPopup\n"
            "active Canvas/GaragePanel\n"
            // A press lasts a frame: the key is up again before the next one.
            "frames 1\n"
            "key Escape\n"
            "active Canvas/GaragePanel\n"
            "active Canvas/MainMenuPanel\n");
    ASSERT_EQ(answers.size(), 15u);
    EXPECT_EQ(answers[2], "ok true") << "the back key does not leave the tutorial";
    EXPECT_EQ(answers[7], "ok true") << "a class not yet unlocked";
    EXPECT_EQ(answers[9], "ok false") << "the popup closes first";
    EXPECT_EQ(answers[10], "ok true");
    EXPECT_EQ(answers[13], "ok false");
    EXPECT_EQ(answers[14], "ok true");
}

// Music goes from 1 to 0 with one tap and is still 0 after the restart, so the switch to on
// belongs to the very first start only. CurrentCharacter counts from 0: with nothing stored the
// card reads RUSTY, and 2 is the third fighter, MARLOW.
TEST_F(CareerFirstLaunchTest, TheMusicSwitchFlipsMusicAndTheFighterCardReadsTheBrawler) {
    const auto answers =
        Run("pref get Music\n"
            "tap Canvas/EULAPanel/Accept\n"
            "tap Canvas/TutorialCanvas/Skip\n"
            "tap Canvas/MainMenuPanel/Music\n"
            "pref get Music\n"
            "text Canvas/MainMenuPanel/Fighter\n"
            "pref set CurrentCharacter int 2\n"
            "app restart\n"
            "until-scene Menu 10\n"
            "seconds 1.2\n"
            "text Canvas/MainMenuPanel/Fighter\n"
            "pref get Music\n");
    ASSERT_EQ(answers.size(), 12u);
    EXPECT_EQ(answers[0], "ok int 1") << "the first start switches the music on";
    EXPECT_EQ(answers[4], "ok int 0");
    EXPECT_EQ(answers[5], "ok RUSTY");
    EXPECT_EQ(answers[10], "ok MARLOW");
    EXPECT_EQ(answers[11], "ok int 0");
}

// 9 lies past the five portraits, so the picture falls back to the last index, 4, while the name
// has no such fallback. The log level is lowered to "error" because the default of Run,
// "exception", would not ask for the message looked for here.
TEST_F(CareerFirstLaunchTest, AFighterOutsideTheRosterKeepsTheNameAndClampsThePortrait) {
    const auto answers =
        Run("tap Canvas/EULAPanel/Accept\n"
            "tap Canvas/TutorialCanvas/Skip\n"
            "pref set CurrentCharacter int 9\n"
            "app restart\n"
            "until-scene Menu 10\n"
            "seconds 1.2\n"
            "text Canvas/MainMenuPanel/Fighter\n"
            "log\n",
            "error");
    // Only a lower bound, since the log adds as many lines as it holds. The log command is the
    // eighth line, at index 7, and the search for the message starts right after it.
    ASSERT_GE(answers.size(), 8u);
    EXPECT_EQ(answers[6], "ok ") << "the configured (empty) text stays";
    bool clamped = false;
    for (std::size_t i = 8; i < answers.size(); ++i) {
        clamped = clamped || answers[i] ==
                                 "error portraitChanger: \"CurrentCharacter\" 9 is outside the 5 "
                                 "portraits; showing portrait 4.";
    }
    EXPECT_TRUE(clamped);
}

}  // namespace
