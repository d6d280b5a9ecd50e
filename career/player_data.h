#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "career/career_records.h"
#include "engine/core/math.h"
#include "engine/io/json_utility.h"

namespace career {

// The player's record. The authoritative player state lives in individual preference keys; this
// record is a cache that is read at start, and its operations keep both in step.
//
// Every operation that writes a key (coins, tokens, ownership, rewards, customisation, level)
// asks for one save of the preference store on the next frame.
//
// The operations that need the car table take it from `DataManager::instance()`; without a live
// store they log an error and change nothing. Main thread only (they use the preference store).
struct PlayerData {
    std::string playerName;
    float playerCoin = 0;
    float playerToken = 0;
    float playerCurrentExp = 0;
    float targetExp = 0;
    int playerLevel = 0;
    // Copies of car-table rows. A car is "in" a list when a row of the same carName is there.
    std::vector<Car> userOwnedCars;
    // The lucky wheel works on this list itself, not on a copy.
    std::vector<Car> userNotOwnedCars;
    // One class name per owned car per call of GetUserOwnedCars (duplicates by design: only
    // membership is ever asked of these lists).
    std::vector<std::string> userOwnedCarClasses;
    std::vector<std::string> userOwnedCarClassesFromReward;
    // One record per row of the car table, in table order.
    std::vector<CarAndUpgrades> carAndUpgrades;

    // Sorts the car table into owned and not-owned cars (no duplicates) and appends the class
    // names of the owned ones. A car bought later in the same run stays in userNotOwnedCars.
    void GetUserOwnedCars();
    // playerCoin = float key "PlayerCoin".
    void GetUserCoin();
    // Marks the car at garage index `carIndex` as bought with coins; the caller charges the price
    // (LoseCash). An index outside the car table is logged and ignored.
    void BuyCar(int carIndex);
    // Marks car[carIndex] as owned and won as a reward and fills its tank under its garage index.
    // `car` may be any list of cars (the lucky wheel's prizes), also userNotOwnedCars itself.
    void BuyCarFromReward(int carIndex, const std::vector<Car>& car);
    // Appends one record per row of the car table, carrying only the car's name.
    void InitiateCarUpgradeList();
    // Advances the player level when enough experience is collected ("PlayerLevel").
    void CalculatePlayerLevel();

    void PurchaseFrontSensor(std::string_view carName);
    void PurchaseRearSensor(std::string_view carName);
    // Each records the bought item on the first record whose carName contains `CarName` as a
    // substring; Color, Rim and Caliper also write "CarColor", "CarRim", "CarCaliper" + CarName,
    // also when no record matched. Sticker writes no key.
    void PurchaseColor(int ColorIndex, engine::Color CurrentColor, engine::Color EmissionColor,
                       std::string_view CarName);
    void PurchaseRim(int RimIndex, std::string_view CarName);
    void PurchaseSticker(int StickerIndex, std::string_view CarName);
    void PurchaseCaliper(int CaliperIndex, std::string_view CarName);

    // Adds to "PlayerCoin" / "PlayerToken" and the cached balance; a coin gain plays the menu's
    // coin sound when the sound manager exists. A non-finite amount is logged and ignored.
    void GainCoin(float coinAmount);
    void GainToken(float tokenAmount);
    // Takes `amount` coins when the balance allows (a price equal to the balance is allowed) and
    // asks the garage to redraw; otherwise opens the garage's coin-fail popup and returns false.
    // A negative or non-finite amount is logged and refused without the popup.
    bool LoseCash(float amount);

    bool operator==(const PlayerData&) const = default;
};
BRUMO_JSON_RECORD(PlayerData, playerName, playerCoin, playerToken, playerCurrentExp, targetExp,
                  playerLevel, userOwnedCars, userNotOwnedCars, userOwnedCarClasses,
                  userOwnedCarClassesFromReward, carAndUpgrades)

}  // namespace career
