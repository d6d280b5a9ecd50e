/*
 * Turns purchases, rewards, coin changes and level changes into preference-key writes and keeps
 * the in-memory record in step with them. Ownership operations check the index and the car table
 * first, then write their keys, ask for a save and update the cached lists. Balances are read back
 * from their keys before they are changed, so the stored value wins over the cached field. A coin
 * change reaches the menu through hooks, after the new balance is written. The customisation
 * operations look up records that InitiateCarUpgradeList has to create beforehand; without a match
 * the cache stays as it is.
 */
#include "career/player_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "career/career_hooks.h"
#include "career/data_manager.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/io/prefs.h"

namespace career {

namespace {

using engine::Prefs;
using engine::Log::Error;

// Career state lives only in preference keys: every write is followed by one save on the next
// frame (however many writes the frame makes), so a purchase survives the app being killed.
void SaveNextFrame() { Brumo::NextFrameCall::SavePrefs(); }

// Compares carName alone, so a copy already in the list is not refreshed when other fields of the
// table row have changed since.
bool Contains(const std::vector<Car>& list, const Car& car) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Car& c) { return c.carName == car.carName; });
}

// The car table of the live store, or null (logged) when no store is awake.
const std::vector<Car>* CarTable(std::string_view operation) {
    DataManager* store = DataManager::instance();
    if (store == nullptr) {
        Error(fmt::format(
            "{}: no DataManager is loaded, so there is no car table; nothing changed.", operation));
        return nullptr;
    }
    // The pointer leads into the live store's own table, so callers use it within one operation
    // and do not keep it.
    return &store->carData.cars;
}

// Copied before the call so that a hook that clears itself does not destroy the running callable.
void Call(const std::function<void()>& hook) {
    if (std::function<void()> copy = hook) copy();
}

// The first match in list order wins: with records "GT Coupe" and "GT" in that order, asking for
// "GT" returns "GT Coupe". An empty name matches the first record. The pointer is good only until
// the vector grows.
CarAndUpgrades* FirstRecordContaining(std::vector<CarAndUpgrades>& records,
                                      std::string_view carName) {
    for (CarAndUpgrades& record : records) {
        if (record.carName.find(carName) != std::string::npos) return &record;
    }
    return nullptr;
}

// NaN has to be stopped before the balance tests: "<" and ">" are both false for it, so LoseCash
// would take it for an affordable price and store NaN as the new balance. Infinities are refused
// too.
bool ValidAmount(float amount, std::string_view operation) {
    if (std::isfinite(amount)) return true;
    Error(fmt::format("{}: the amount {} is not a number of coins; nothing changed.", operation,
                      amount));
    return false;
}

}  // namespace

void PlayerData::GetUserOwnedCars() {
    const std::vector<Car>* cars = CarTable("GetUserOwnedCars");
    if (cars == nullptr) return;
    for (const Car& car : *cars) {
        if (Prefs::GetInt(PurchasedCarKey(car.carName)) != 1) {
            if (!Contains(userNotOwnedCars, car)) userNotOwnedCars.push_back(car);
            continue;
        }
        if (!Contains(userOwnedCars, car)) userOwnedCars.push_back(car);
        // The reward key picks the list that gets the class name: 0 means bought with coins, 1
        // means won as a reward, and another value adds the name to neither list.
        const int reward = Prefs::GetInt(RewardCarKey(car.carName));
        if (reward == 0) {
            userOwnedCarClasses.emplace_back(CarClassName(car.carClass));
        } else if (reward == 1) {
            engine::Log::Info("kuleden dönen var");
            userOwnedCarClassesFromReward.emplace_back(CarClassName(car.carClass));
        }
    }
}

void PlayerData::GetUserCoin() { playerCoin = Prefs::GetFloat("PlayerCoin"); }

void PlayerData::BuyCar(int carIndex) {
    const std::vector<Car>* cars = CarTable("BuyCar");
    if (cars == nullptr) return;
    if (carIndex < 0 || static_cast<std::size_t>(carIndex) >= cars->size()) {
        Error(fmt::format("BuyCar: garage index {} is outside the car table ({} cars).", carIndex,
                          cars->size()));
        return;
    }
    // The name comes from the table itself: a customisation list read from an older record may
    // not line up with the table.
    const Car& car = (*cars)[static_cast<std::size_t>(carIndex)];
    Prefs::SetInt(PurchasedCarKey(car.carName), 1);
    engine::Log::Info("Purchased");
    // Buying also selects the car. The selection is stored as a garage index, so it depends on the
    // order of the car table.
    Prefs::SetInt("SelectedCarIndex", carIndex);
    SaveNextFrame();
    // Appended directly, so that a season asking for this class finds it without another
    // GetUserOwnedCars pass.
    userOwnedCarClasses.emplace_back(CarClassName(car.carClass));
    if (!Contains(userOwnedCars, car)) userOwnedCars.push_back(car);
}

void PlayerData::BuyCarFromReward(int carIndex, const std::vector<Car>& car) {
    if (carIndex < 0 || static_cast<std::size_t>(carIndex) >= car.size()) {
        Error(fmt::format("BuyCarFromReward: index {} is outside the list of {} cars.", carIndex,
                          car.size()));
        return;
    }
    const std::vector<Car>* cars = CarTable("BuyCarFromReward");
    if (cars == nullptr) return;
    // A copy: `car` may be one of this record's own lists, which the steps below append to.
    const Car won = car[static_cast<std::size_t>(carIndex)];
    // Both keys must be set before GetUserOwnedCars runs at the end: the first makes it count the
    // car as owned, the second sends the class name to the reward list.
    Prefs::SetInt(PurchasedCarKey(won.carName), 1);
    Prefs::SetInt(RewardCarKey(won.carName), 1);
    SaveNextFrame();
    // Positions in the prize list are not garage indices; the fuel keys use the table position.
    const auto row = std::find_if(cars->begin(), cars->end(),
                                  [&](const Car& c) { return c.carName == won.carName; });
    if (row != cars->end()) {
        // The distance from the first row is the garage index, so a car in the fourth row fills
        // "CurrentGasoline3".
        Prefs::SetFloat("CurrentGasoline" + std::to_string(row - cars->begin()),
                        won.currentGasolineTankSize);
    } else {
        engine::Log::Warning(fmt::format(
            "BuyCarFromReward: \"{}\" is not in the car table; no fuel was written.", won.carName));
    }
    if (!Contains(userOwnedCars, won)) userOwnedCars.push_back(won);
    // For a car in the table, this pass adds the class name, which is why none is appended above.
    // It also appends the names of the other owned cars once more.
    GetUserOwnedCars();
}

// Run this once on an empty list to keep one record per table row. It appends without looking for
// existing records, so a second run would double the list, and lookups would still stop at the
// first set.
void PlayerData::InitiateCarUpgradeList() {
    const std::vector<Car>* cars = CarTable("InitiateCarUpgradeList");
    if (cars == nullptr) return;
    for (const Car& car : *cars) {
        CarAndUpgrades record;
        record.carName = car.carName;
        carAndUpgrades.push_back(std::move(record));
    }
}

// The stored level replaces the cached one before the test. One call raises it by one at most and
// drops surplus experience: at level 3 with 130 of 100 collected, the result is level 4 with 0
// experience.
void PlayerData::CalculatePlayerLevel() {
    playerLevel = Prefs::GetInt("PlayerLevel");
    if (playerCurrentExp >= targetExp) {
        ++playerLevel;
        playerCurrentExp = 0;
    }
    Prefs::SetInt("PlayerLevel", playerLevel);
    SaveNextFrame();
}

// The sensors are plain owned flags in the key store; no upgrade record is touched.
void PlayerData::PurchaseFrontSensor(std::string_view carName) {
    Prefs::SetInt("FrontSensor" + std::string(carName), 1);
    SaveNextFrame();
}

void PlayerData::PurchaseRearSensor(std::string_view carName) {
    Prefs::SetInt("RearSensor" + std::string(carName), 1);
    SaveNextFrame();
}

void PlayerData::PurchaseColor(int ColorIndex, engine::Color CurrentColor,
                               engine::Color EmissionColor, std::string_view CarName) {
    // The three lists grow together, so the same position in each describes one purchase and the
    // last entry is the latest.
    if (CarAndUpgrades* record = FirstRecordContaining(carAndUpgrades, CarName)) {
        record->colorIndex.push_back(ColorIndex);
        record->currentColor.push_back(CurrentColor);
        record->currentEmissionColor.push_back(EmissionColor);
    }
    // The key uses the name exactly as passed, not the carName of the matched record, so readers
    // must build it from the same text.
    Prefs::SetInt("CarColor" + std::string(CarName), ColorIndex);
    SaveNextFrame();
}

void PlayerData::PurchaseRim(int RimIndex, std::string_view CarName) {
    if (CarAndUpgrades* record = FirstRecordContaining(carAndUpgrades, CarName)) {
        record->rimIndex.push_back(RimIndex);
    }
    Prefs::SetInt("CarRim" + std::string(CarName), RimIndex);
    SaveNextFrame();
}

void PlayerData::PurchaseSticker(int StickerIndex, std::string_view CarName) {
    if (CarAndUpgrades* record = FirstRecordContaining(carAndUpgrades, CarName)) {
        record->stickerIndex.push_back(StickerIndex);
    }
}

void PlayerData::PurchaseCaliper(int CaliperIndex, std::string_view CarName) {
    if (CarAndUpgrades* record = FirstRecordContaining(carAndUpgrades, CarName)) {
        record->caliperIndex.push_back(CaliperIndex);
    }
    Prefs::SetInt("CarCaliper" + std::string(CarName), CaliperIndex);
    SaveNextFrame();
}

void PlayerData::GainCoin(float coinAmount) {
    if (!ValidAmount(coinAmount, "GainCoin")) return;
    playerCoin = Prefs::GetFloat("PlayerCoin") + coinAmount;
    Prefs::SetFloat("PlayerCoin", playerCoin);
    SaveNextFrame();
    // Called last, so the hook already sees the new balance in both the key and the field.
    Call(Hooks().PlayGainCoin);
}

void PlayerData::GainToken(float tokenAmount) {
    if (!ValidAmount(tokenAmount, "GainToken")) return;
    playerToken = Prefs::GetFloat("PlayerToken") + tokenAmount;
    Prefs::SetFloat("PlayerToken", playerToken);
    SaveNextFrame();
}

bool PlayerData::LoseCash(float amount) {
    if (!ValidAmount(amount, "LoseCash")) return false;
    if (amount < 0) {
        // Taking a negative price would pay the player; that is a caller's mistake, not a sale.
        Error(fmt::format("LoseCash: the price {} is negative; nothing changed.", amount));
        return false;
    }
    // The cached balance is refreshed even when the purchase is then refused. With 500 coins, a
    // price of 500 passes and leaves 0, while 501 opens the popup and leaves the key alone.
    playerCoin = Prefs::GetFloat("PlayerCoin");
    if (amount > playerCoin) {
        Call(Hooks().OpenCoinFailPopup);
        return false;
    }
    playerCoin -= amount;
    Prefs::SetFloat("PlayerCoin", playerCoin);
    SaveNextFrame();
    Call(Hooks().UpdateUserUI);
    return true;
}

}  // namespace career
