#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/templates.h"
#include "engine/io/json_utility.h"
#include "engine/io/texture.h"

// The car career's plain records: the rows of the shipped car, level and player-level tables and
// the per-car customisation record. Their JSON form is the engine's record mapping; fields that
// hold engine objects (sprites, templates) are left out of the text and filled in at load.
namespace career {

// The preference keys of a car: set to 1 once it is bought ("Car<name>"), and once it was won
// rather than bought ("RewardCar<name>").
[[nodiscard]] inline std::string PurchasedCarKey(std::string_view car_name) {
    return "Car" + std::string(car_name);
}
[[nodiscard]] inline std::string RewardCarKey(std::string_view car_name) {
    return "RewardCar" + std::string(car_name);
}

enum class CarClass : int { A = 0, B = 1, C = 2, D = 3, E = 4 };

// "A" to "E"; the text form used in preference keys and the class lists. "" for a value that is
// no class (a table row with a bad number).
[[nodiscard]] std::string_view CarClassName(CarClass carClass);

// Only Normal cars are shown in the garage; the table lists them first.
enum class CarType : int { Normal = 0, Bus = 1, Trailer = 2, Truck = 3 };

// One row of the car table. Its position in the table is its garage index.
struct Car {
    std::string carName;
    bool isBought = false;  // carried by the table; ownership comes from the key "Car" + name
    float neededXPForUnlock = 0;
    float neededCoinForUnlock = 0;
    float currentEngineTorque = 0;
    float minEngineTorque = 0;
    float maxEngineTorque = 0;
    float currentBrakePower = 0;
    float minBrakePower = 0;
    float maxBrakePower = 0;
    float currentSteerAngle = 0;
    float minSteerAngle = 0;
    float maxSteerAngle = 0;
    float currentGasolineTankSize = 0;
    float gasolineReduceValue = 0;
    float MAX_GASOLINE_TANK_SIZE = 0;
    int carRushBonusMultiplier = 0;
    CarClass carClass = CarClass::A;
    CarType carType = CarType::Normal;
    // Assigned from the store's sprite list by garage index; null when the list is shorter.
    std::shared_ptr<engine::Sprite> carSprite;

    bool operator==(const Car&) const = default;
};
BRUMO_JSON_RECORD(Car, carName, isBought, neededXPForUnlock, neededCoinForUnlock,
                  currentEngineTorque, minEngineTorque, maxEngineTorque, currentBrakePower,
                  minBrakePower, maxBrakePower, currentSteerAngle, minSteerAngle, maxSteerAngle,
                  currentGasolineTankSize, gasolineReduceValue, MAX_GASOLINE_TANK_SIZE,
                  carRushBonusMultiplier, carClass, carType)

struct CarData {
    std::vector<Car> cars;

    bool operator==(const CarData&) const = default;
};
BRUMO_JSON_RECORD(CarData, cars)

enum class LevelMode : int { NormalPark = 0, TimerPark = 1, HellModePark = 2, RushModePark = 3 };

enum class LevelCarType : int { Normal = 0, Bus = 1, Trailer = 2, Truck = 3 };

// One row of the level table. The menu reads only the two flags; the rest is the contract with
// the level scenes.
struct Levels {
    std::string levelName;
    engine::TemplatePtr levelPrefab;
    LevelMode levelMode = LevelMode::NormalPark;
    float timeForOneStar = 0;
    float timeForTwoStar = 0;
    float timeForThreeStar = 0;
    float timeForWinTimerPark = 0;
    float timeForOneStarHell = 0;
    float timeForTwoStarHell = 0;
    float timeForThreeStarHell = 0;
    int inGameParkSpots = 0;
    bool isLocked = false;
    bool isFirstPlay = false;
    float neededXPForUnlock = 0;
    engine::TemplatePtr carObject;
    float firstWinCoin = 0;
    float firstWinXP = 0;
    float firstWinToken = 0;
    float secondWinCoin = 0;
    float secondWinXP = 0;
    float secondWinToken = 0;
    int crashCount = 1;
    LevelCarType levelCarType = LevelCarType::Normal;
    bool isBonusLevel = false;
    bool isRushLevel = false;

    bool operator==(const Levels&) const = default;
};
BRUMO_JSON_RECORD(Levels, levelName, levelMode, timeForOneStar, timeForTwoStar, timeForThreeStar,
                  timeForWinTimerPark, timeForOneStarHell, timeForTwoStarHell, timeForThreeStarHell,
                  inGameParkSpots, isLocked, isFirstPlay, neededXPForUnlock, firstWinCoin,
                  firstWinXP, firstWinToken, secondWinCoin, secondWinXP, secondWinToken, crashCount,
                  levelCarType, isBonusLevel, isRushLevel)

// After loading, levelList holds the career levels only; bonus and rush rows are moved out.
struct LevelData {
    std::vector<Levels> levelList;
    std::vector<Levels> bonusLevels;
    std::vector<Levels> rushLevels;

    bool operator==(const LevelData&) const = default;
};
BRUMO_JSON_RECORD(LevelData, levelList, bonusLevels, rushLevels)

struct PlayerLevel {
    int levelIndex = 0;
    float targetXP = 0;

    bool operator==(const PlayerLevel&) const = default;
};
BRUMO_JSON_RECORD(PlayerLevel, levelIndex, targetXP)

// The customisation of one car. The upgrade levels here are not maintained by the menu; the live
// ones are preference keys. The three queries read the preference store at the moment of asking.
struct CarAndUpgrades {
    std::string carName;
    std::vector<int> colorIndex;
    std::vector<int> rimIndex;
    std::vector<int> stickerIndex;
    std::vector<int> caliperIndex;
    int engineIndex = 0;
    int brakeIndex = 0;
    int controlIndex = 0;
    std::vector<engine::Color> currentColor;
    std::vector<engine::Color> currentEmissionColor;

    // "Car" + carName holds 1.
    [[nodiscard]] bool isPurchased() const;
    // "FrontSensor" + carName / "RearSensor" + carName holds 1.
    [[nodiscard]] bool isFrontSensorPurchased() const;
    [[nodiscard]] bool isRearSensorPurchased() const;

    bool operator==(const CarAndUpgrades&) const = default;
};
BRUMO_JSON_RECORD(CarAndUpgrades, carName, colorIndex, rimIndex, stickerIndex, caliperIndex,
                  engineIndex, brakeIndex, controlIndex, currentColor, currentEmissionColor)

}  // namespace career
