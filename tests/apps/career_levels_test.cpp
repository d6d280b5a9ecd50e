/*
 * Checks what finishing a level, a hell level, a bonus level or a rush run writes to the
 * preferences, and which menu panel is then flagged to open. Each test starts on an in-memory
 * store and reads the keys back directly.
 */
#include "content/career_levels.h"

#include <gtest/gtest.h>

#include "career/menu_management.h"
#include "engine/io/prefs.h"
#include "testing/world_fixture.h"

namespace {

using content::StandInLevel;
using engine::Prefs;

class CareerLevelsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
    }
};

// A replay counts only the stars gained; the last level of a season opens its bonus level and
// the next car class.
TEST_F(CareerLevelsTest, ALevelReportsStarsProgressAndFuel) {
    // The selected car's number ends the fuel key, so car 3 burns from CurrentGasoline3.
    Prefs::SetInt("SelectedCar", 3);
    Prefs::SetFloat("CurrentGasoline3", 10);
    StandInLevel::FinishLevel(10, 2);
    StandInLevel::FinishLevel(10, 3);
    // Results of 2, 3 and 1 stars add 2, 1 and 0, so the total is 3 and the best score stays 3.
    StandInLevel::FinishLevel(10, 1);
    EXPECT_EQ(Prefs::GetInt("LevelScore10"), 3);
    EXPECT_EQ(Prefs::GetInt("TotalStarCount"), 3);
    EXPECT_EQ(Prefs::GetInt("FinishedLevel10"), 1);
    EXPECT_EQ(Prefs::GetInt("LastLevel"), 11);
    EXPECT_EQ(Prefs::GetInt("seasonOneBonusValue"), 1);
    EXPECT_EQ(Prefs::GetInt("_levelBus"), 1);
    EXPECT_EQ(Prefs::GetInt("CarClassD"), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CurrentGasoline3"), 0)
        << "three levels of 4 litres, not below 0";
    EXPECT_TRUE(career::MenuManagement::OpenSeasonPanel);

    StandInLevel::FinishLevel(50, 3);
    EXPECT_EQ(Prefs::GetInt("LastLevel"), 50) << "no level after the last";
    StandInLevel::FinishHellLevel(50);
    EXPECT_EQ(Prefs::GetInt("isCompleteHell"), 1);
    EXPECT_EQ(Prefs::GetInt("_levelRomork2Hell"), 1);
    EXPECT_TRUE(career::MenuManagement::OpenHellSeasonPanel);
}

TEST_F(CareerLevelsTest, BonusAndRushResults) {
    StandInLevel::FinishBonus("_levelRomork2");
    EXPECT_EQ(Prefs::GetInt("romorkLicense"), 1);
    // Score and spots keep their own best: 1000 comes from the second run, 14 from the first. The
    // map name's ending, Truck, picks the keys.
    StandInLevel::FinishRush("Infinite_Map_Truck", 900, 14);
    StandInLevel::FinishRush("Infinite_Map_Truck", 1000, 12);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("RushHighScoreTruck"), 1000);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("RushTotalParkSpotTruck"), 14);
    EXPECT_TRUE(career::MenuManagement::OpenRushPanel);
}

}  // namespace
