/*
 * Checks the car and level tables that ship with the game for the relations between rows that
 * other game code relies on. SetUp redirects preferences and resources first and only then adds
 * the DataManager component, and the tests read carData and levelData straight afterwards without
 * a further load call. The tests only read those tables, so a failure points to the table contents
 * or to their loading. Several checks depend on row order, because cars and levels are picked by
 * index.
 */
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "career/data_manager.h"
#include "career/first_start.h"
#include "engine/core/game_object.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "testing/world_fixture.h"

namespace {

using career::Car;
using career::CarClass;
using career::CarType;
using career::DataManager;
using career::LevelCarType;
using career::Levels;

// The game's own resource folder: from the test environment, or next to this source file.
std::filesystem::path ContentRoot() {
    // The null test has to come first, since getenv returns null for an unset variable. A variable
    // set to the empty string counts as unset.
    if (const char* env = std::getenv("BRUMO_TEST_CONTENT"); env != nullptr && *env != '\0') {
        return env;
    }
    // From tests/career the two ".." steps climb to the root that holds content. __FILE__ is the
    // path the compiler was given, so if that was relative, the working directory of the run
    // matters.
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "content" / "Resources";
}

// Keeps the table order, so comparing the result with a list checks names, count and order at
// once.
std::vector<std::string> LevelNames(const std::vector<Levels>& levels) {
    std::vector<std::string> names;
    for (const Levels& level : levels) names.push_back(level.levelName);
    return names;
}

// The tables that ship with the game, loaded by a store as the menu scene would.
class ShippedTablesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The storage and the resource root must be in place before the component exists, or it
        // would start from whatever was set before.
        engine::Prefs::OpenInMemory();
        engine::Resources::SetRoot(ContentRoot());
        // The game object keeps the component; store_ only borrows its address.
        store_ = &engine::GameObject::Create("DataManager").AddComponent<DataManager>();
    }

    [[nodiscard]] const std::vector<Car>& cars() const { return store_->carData.cars; }

    DataManager* store_ = nullptr;
};

TEST_F(ShippedTablesTest, LoadWithoutErrors) {
    EXPECT_EQ(log_->Count(engine::LogType::Error, ""), 0u);
    EXPECT_EQ(log_->Count(engine::LogType::Warning, ""), 0u);
    // Player level data is an optional filled by this call. The ASSERT stops the test before an
    // empty optional is dereferenced.
    store_->LoadPlayerLevelData();
    ASSERT_TRUE(store_->playerLevelData.has_value());
    EXPECT_GT(store_->playerLevelData->targetXP, 0);
}

TEST_F(ShippedTablesTest, CarTableFitsTheGarage) {
    // Length of the unbroken run of Normal cars at the front. The size test comes first, so a
    // table of Normal cars only ends the loop without reading past the end.
    std::size_t normal = 0;
    while (normal < cars().size() && cars()[normal].carType == CarType::Normal) ++normal;
    // An ASSERT, because index 9 is read below as the gauge car.
    ASSERT_GE(normal, 10u) << "the garage reads the tenth car for its gauge maxima";
    std::set<CarType> others;
    for (std::size_t i = normal; i < cars().size(); ++i) {
        // Fails for a Normal car that follows a bus, trailer or truck, for instance Normal, Bus,
        // Normal.
        EXPECT_NE(cars()[i].carType, CarType::Normal) << cars()[i].carName << ": Normal cars first";
        others.insert(cars()[i].carType);
    }
    // Equality of sets demands at least one car of each of the three types and no other type,
    // while several buses are fine.
    EXPECT_EQ(others, (std::set<CarType>{CarType::Bus, CarType::Trailer, CarType::Truck}));

    std::set<CarClass> classes;
    const Car& gauge = cars()[9];
    for (std::size_t i = 0; i < normal; ++i) {
        const Car& car = cars()[i];
        SCOPED_TRACE(car.carName);
        classes.insert(car.carClass);
        EXPECT_GT(car.neededCoinForUnlock, 0);
        // The stored value may sit at the minimum but must stay below the maximum, so a Normal car
        // has room for an upgrade. Both together also give min < max.
        EXPECT_LE(car.minEngineTorque, car.currentEngineTorque);
        EXPECT_LT(car.currentEngineTorque, car.maxEngineTorque);
        EXPECT_LE(car.minBrakePower, car.currentBrakePower);
        EXPECT_LT(car.currentBrakePower, car.maxBrakePower);
        EXPECT_LE(car.minSteerAngle, car.currentSteerAngle);
        EXPECT_LT(car.currentSteerAngle, car.maxSteerAngle);
        // The gauges run from 10 litres and from car 0's minima to car 9's maxima.
        EXPECT_GE(car.currentGasolineTankSize, 10);
        // Not strict, because the gauge car itself runs through this loop and equals its own
        // maxima.
        EXPECT_LE(car.currentGasolineTankSize, gauge.MAX_GASOLINE_TANK_SIZE);
        EXPECT_LE(car.maxEngineTorque, gauge.maxEngineTorque);
        EXPECT_LE(car.maxBrakePower, gauge.maxBrakePower);
        EXPECT_LE(car.maxSteerAngle, gauge.maxSteerAngle);
        EXPECT_GE(car.minEngineTorque, cars()[0].minEngineTorque);
    }
    // Classes are gathered from the Normal cars only, so a class held just by a bus or truck does
    // not count.
    EXPECT_EQ(classes.size(), 5u) << "every class A to E has a car";
    EXPECT_LE(cars()[0].neededCoinForUnlock, career::kStartingCoins)
        << "the first car is bought with the starting coins";
}

// The garage adds a fifth of the range per upgrade step, in float, to the stored float value:
// five steps from the minimum must land on the maximum itself, or the gauge and the level scenes
// see a car that never quite reaches its top value.
TEST_F(ShippedTablesTest, FiveUpgradeStepsReachEachMaximumExactly) {
    // With an empty table the loops below would pass without checking anything.
    ASSERT_FALSE(cars().empty());
    for (const Car& car : cars()) {
        const struct {
            const char* line;
            float min;
            float max;
        } lines[] = {
            {"engine", car.minEngineTorque, car.maxEngineTorque},
            {"brakes", car.minBrakePower, car.maxBrakePower},
            {"steering", car.minSteerAngle, car.maxSteerAngle},
        };
        for (const auto& line : lines) {
            SCOPED_TRACE(car.carName + " " + line.line);
            // With 100 to 200 the step is 20 and the sums 120, 140, 160, 180 and 200 are exact. A
            // fifth that float cannot hold exactly may pick up a rounding error with each
            // addition.
            const float step = (line.max - line.min) / 5;
            float value = line.min;
            for (int i = 0; i < 5; ++i) value = value + step;
            // EXPECT_EQ compares exactly; EXPECT_FLOAT_EQ would let through the small difference
            // this test looks for.
            EXPECT_EQ(value, line.max) << "step by step";
            // One multiplication and one addition round differently from five additions, so both
            // routes are checked.
            EXPECT_EQ(line.min + 5 * step, line.max) << "five steps at once";
        }
    }
}

TEST_F(ShippedTablesTest, CarNamesAreDistinctAndNoneContainsAnother) {
    // Customisation purchases go to the first record whose name contains the car's name.
    for (const Car& a : cars()) {
        // Containment works one way only, so each pair is tried in both orders: "Van" is found in
        // "Van2" but not the reverse.
        for (const Car& b : cars()) {
            // Skips a row by address, not by name, so two rows with the same name still fail.
            if (&a == &b) continue;
            EXPECT_EQ(b.carName.find(a.carName), std::string::npos)
                << '"' << b.carName << "\" contains \"" << a.carName << '"';
        }
        // An empty name is found at position 0 of every other name, so this check tells that cause
        // apart from a real overlap.
        EXPECT_FALSE(a.carName.empty());
    }
}

TEST_F(ShippedTablesTest, LevelTableHasFiftyCareerLevelsAndTheBonusAndRushRows) {
    const career::LevelData& levels = store_->levelData;
    // Also guards the later read of the first level.
    ASSERT_EQ(levels.levelList.size(), 50u);
    for (std::size_t i = 0; i < levels.levelList.size(); ++i) {
        const Levels& level = levels.levelList[i];
        SCOPED_TRACE(level.levelName);
        // The index starts at 0 and the names at 1: index 0 is "Level1" and index 49 is "Level50".
        EXPECT_EQ(level.levelName, "Level" + std::to_string(i + 1)) << "career levels in order";
        // The times are upper limits, so more stars means a smaller number: three stars < two
        // stars < one star.
        EXPECT_LT(level.timeForThreeStar, level.timeForTwoStar);
        EXPECT_LT(level.timeForTwoStar, level.timeForOneStar);
        EXPECT_LT(level.timeForThreeStarHell, level.timeForThreeStar) << "hell mode is harder";
        EXPECT_GE(level.crashCount, 1);
        EXPECT_GT(level.firstWinCoin, level.secondWinCoin);
        // The win limit is compared in this mode only. It lies above the one-star time, so a drive
        // can be slower than one star and still be within the limit.
        if (level.levelMode == career::LevelMode::TimerPark) {
            EXPECT_GT(level.timeForWinTimerPark, level.timeForOneStar);
        }
    }
    EXPECT_FALSE(levels.levelList[0].isLocked);

    EXPECT_EQ(LevelNames(levels.bonusLevels),
              (std::vector<std::string>{"_levelBus", "_levelRomork", "_levelTruck", "_levelBus2",
                                        "_levelRomork2"}));
    // Paired with the bonus names by index, so both lists must keep the same order; "_levelRomork"
    // at index 1 is a Trailer level.
    const LevelCarType bonusTypes[] = {LevelCarType::Bus, LevelCarType::Trailer,
                                       LevelCarType::Truck, LevelCarType::Bus,
                                       LevelCarType::Trailer};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(levels.bonusLevels[i].levelCarType, bonusTypes[i])
            << levels.bonusLevels[i].levelName;
    }
    EXPECT_EQ(LevelNames(levels.rushLevels),
              (std::vector<std::string>{"infinite_BUS", "Infinite_Map_Truck",
                                        "Infinite_Map_Trailer", "Infinite_Map"}));
    for (const Levels& rush : levels.rushLevels) {
        EXPECT_EQ(rush.levelMode, career::LevelMode::RushModePark) << rush.levelName;
    }
}

}  // namespace
