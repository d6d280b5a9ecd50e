#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/wall_clock.h"
#include "program_runs.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

constexpr std::int64_t kT0 = 1'800'000'000;

// Two runs of the career build on one preference store: the first spins the wheel twice, which
// starts the hour's cooldown, and quits; the second starts ten minutes later by the wall clock.
class CareerWheelRestartTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    std::vector<std::string> Run(const std::string& script, std::int64_t wall_clock) {
        engine::WallClock::SetOverride(wall_clock);
        return program_runs::RunBuild("career", script, dir_.path() / "prefs.db");
    }

    testing_support::TempDir dir_{"brumo-career-wheel"};
};

TEST_F(CareerWheelRestartTest, TheCooldownRunsOnAfterARestartLessTheTimeClosed) {
    const auto first =
        Run("until-scene Menu 10\nseconds 1.2\n"
            "tap Canvas/EULAPanel/Accept\n"
            "tap Canvas/TutorialCanvas/Skip\n"
            "tap Canvas/MainMenuPanel/LuckyWheel\n"
            "tap Canvas/LuckyWheelPanel/Spin\nseconds 6\n"
            "tap Canvas/RewardPanel/Coin/Claim\n"
            "tap Canvas/LuckyWheelPanel/VideoIcon\n"
            "tap Canvas/LuckyWheelPanel/Spin\nseconds 6\n"
            "pref get SpinCount\n"
            "text Canvas/LuckyWheelPanel/SpinAgainText\n"
            "quit\n",
            kT0);
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first[11], "ok int 2");
    EXPECT_EQ(first[12], "ok 0:59:59");

    const std::string second_script =
        "until-scene Menu 10\nseconds 1.2\n"
        "pref get SpinCount\n"
        "pref get DateTimeNow\n"
        "tap Canvas/MainMenuPanel/LuckyWheel\n"
        "text Canvas/LuckyWheelPanel/SpinAgainText\n"
        "tap Canvas/LuckyWheelPanel/Spin\n"
        "active Canvas/TimerFailPopup\n"
        "quit\n";
    const auto again = Run(second_script, kT0 + 600);
    ASSERT_EQ(again.size(), 9u);
    EXPECT_EQ(again[2], "ok int 2");
    EXPECT_EQ(again[3], "ok string 2027-01-15T08:00:00Z");
    // Ten minutes closed and the seconds of the zero scene and the fade: 0:49:5x.
    EXPECT_THAT(again[5], StartsWith("ok 0:49:5"));
    EXPECT_EQ(again[7], "ok true") << "still cooling down: the spin opens the timer popup";

    // The clock moved back an hour: nothing is added to the cooldown.
    const auto back = Run(second_script, kT0 - 3000);
    ASSERT_EQ(back.size(), 9u);
    EXPECT_THAT(back[5], StartsWith("ok 0:49:5"));
}

}  // namespace
