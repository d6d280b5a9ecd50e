#include "career/data_manager.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/static_reset.h"
#include "engine/io/json_utility.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"

namespace career {

namespace {

engine::Ref<DataManager> g_instance;
const bool kInstanceReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { g_instance.reset(); });

constexpr const char* kLevelTable = "DataJsons/LEVELDATA";
constexpr const char* kPlayerLevelTable = "DataJsons/PLAYERLEVELDATA";

// Numbers that name no member of an enumeration: the JSON mapping takes any integer.
bool ValidCarTable(const CarData& table) {
    bool ok = true;
    for (std::size_t i = 0; i < table.cars.size(); ++i) {
        const Car& car = table.cars[i];
        const int carClass = static_cast<int>(car.carClass);
        const int carType = static_cast<int>(car.carType);
        if (carClass < 0 || carClass > 4) {
            engine::Log::Error(fmt::format(
                "CarData: cars[{}].carClass {} is no car class (0 to 4).", i, carClass));
            ok = false;
        }
        if (carType < 0 || carType > 3) {
            engine::Log::Error(
                fmt::format("CarData: cars[{}].carType {} is no car type (0 to 3).", i, carType));
            ok = false;
        }
    }
    return ok;
}

// Problems that the garage survives but that put keys or pictures on the wrong car.
void WarnAboutCarTable(const CarData& table) {
    std::set<std::string> names;
    bool other_seen = false;
    for (std::size_t i = 0; i < table.cars.size(); ++i) {
        const Car& car = table.cars[i];
        if (!names.insert(car.carName).second) {
            engine::Log::Warning(fmt::format(
                "CarData: the name \"{}\" of cars[{}] is used twice; both share their keys.",
                car.carName, i));
        }
        if (car.carType != CarType::Normal) {
            other_seen = true;
        } else if (other_seen) {
            engine::Log::Warning(fmt::format(
                "CarData: cars[{}] \"{}\" is a Normal car after other vehicles; garage indices "
                "will not match the table.",
                i, car.carName));
        }
    }
}

bool ValidLevelList(const std::vector<Levels>& rows, std::string_view list) {
    bool ok = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int mode = static_cast<int>(rows[i].levelMode);
        const int carType = static_cast<int>(rows[i].levelCarType);
        if (mode < 0 || mode > 3) {
            engine::Log::Error(fmt::format(
                "LevelData: {}[{}].levelMode {} is no level mode (0 to 3).", list, i, mode));
            ok = false;
        }
        if (carType < 0 || carType > 3) {
            engine::Log::Error(
                fmt::format("LevelData: {}[{}].levelCarType {} is no level car type (0 to 3).",
                            list, i, carType));
            ok = false;
        }
    }
    return ok;
}

bool ValidLevelTable(const LevelData& table) {
    const bool levels = ValidLevelList(table.levelList, "levelList");
    const bool bonus = ValidLevelList(table.bonusLevels, "bonusLevels");
    const bool rush = ValidLevelList(table.rushLevels, "rushLevels");
    return levels && bonus && rush;
}

// Reads `text` into `out` when it is a `T` that `valid` (when given) accepts; otherwise logs
// "There is an error while loading <name>.", leaves `out` as it was and answers false.
template <typename T>
bool ReadTable(const std::string& text, const char* name, T& out,
               bool (*valid)(const T&) = nullptr) {
    T parsed;
    if (text.empty() || !engine::JsonUtility::FromJson(text, parsed) ||
        (valid != nullptr && !valid(parsed))) {
        engine::Log::Error(std::string("There is an error while loading ") + name + ".");
        return false;
    }
    out = std::move(parsed);
    return true;
}

// A record saved before the car table grew (or changed order) lacks or misplaces customisation
// records, and the garage looks them up by garage index: put each car's own record (a fresh one
// when missing) at its table position. Records of cars no longer in the table stay, after them.
void MergeCustomisationRecords(std::vector<CarAndUpgrades>& records, const std::vector<Car>& cars) {
    std::vector<CarAndUpgrades> merged;
    merged.reserve(std::max(records.size(), cars.size()));
    std::vector<bool> taken(records.size(), false);
    for (const Car& car : cars) {
        std::size_t i = 0;
        while (i < records.size() && (taken[i] || records[i].carName != car.carName)) ++i;
        if (i < records.size()) {
            taken[i] = true;
            merged.push_back(std::move(records[i]));
        } else {
            CarAndUpgrades fresh;
            fresh.carName = car.carName;
            merged.push_back(std::move(fresh));
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!taken[i]) merged.push_back(std::move(records[i]));
    }
    records = std::move(merged);
}

}  // namespace

DataManager* DataManager::instance() {
    DataManager* store = g_instance.get();
    // A store already on its way out no longer counts, so a copy created in the same frame takes
    // over instead of destroying itself as well.
    return store != nullptr && !store->IsDestroying() ? store : nullptr;
}

void DataManager::Awake() {
    (void)kInstanceReset;
    if (instance() != nullptr) {
        // A second store (the menu scene loaded again) goes; the first one lives on.
        engine::Destroy(&gameObject());
        return;
    }
    engine::DontDestroyOnLoad(gameObject());
    g_instance = this;
    LoadCarData();
    LoadLevelData();
    LoadPlayerData();
    AssignCarSprites();
}

void DataManager::OnDestroy() {
    if (g_instance.get() == this) g_instance.reset();
}

void DataManager::LoadCarData() {
    currentDataFromTXT = engine::Resources::LoadText(carDataAsset).value_or("");
    CarData parsed;
    if (!ReadTable(currentDataFromTXT, "CARDATA", parsed, ValidCarTable)) return;
    WarnAboutCarTable(parsed);
    carData = std::move(parsed);
}

void DataManager::LoadLevelData() {
    ReadTable(engine::Resources::LoadText(kLevelTable).value_or(""), "LEVELDATA", levelData,
              ValidLevelTable);
    // Bonus and rush rows leave the career list; a row with both flags lands in both lists.
    std::vector<Levels> careerLevels;
    for (Levels& row : levelData.levelList) {
        if (row.isBonusLevel) levelData.bonusLevels.push_back(row);
        if (row.isRushLevel) levelData.rushLevels.push_back(row);
        if (!row.isBonusLevel && !row.isRushLevel) careerLevels.push_back(std::move(row));
    }
    levelData.levelList = std::move(careerLevels);
}

void DataManager::LoadPlayerLevelData() {
    PlayerLevel parsed;
    if (ReadTable(engine::Resources::LoadText(kPlayerLevelTable).value_or(""), "PLAYERLEVELDATA",
                  parsed)) {
        playerLevelData = std::move(parsed);
    }
}

void DataManager::LoadPlayerData() {
    const std::string text = engine::Prefs::GetString("PlayerData");
    PlayerData parsed;
    const bool stored = !text.empty();
    if (!stored || !engine::JsonUtility::FromJson(text, parsed)) {
        // The stored text stays as it is; only a later SavePlayerData replaces it.
        if (stored) {
            engine::Log::Error(
                "The stored \"PlayerData\" could not be read; starting with a fresh player "
                "record.");
        }
        playerData = PlayerData{};
        playerData.InitiateCarUpgradeList();
        return;
    }
    MergeCustomisationRecords(parsed.carAndUpgrades, carData.cars);
    playerData = std::move(parsed);
}

void DataManager::SavePlayerData() {
    engine::Prefs::SetString("PlayerData", engine::JsonUtility::ToJson(playerData));
    Brumo::NextFrameCall::SavePrefs();
}

void DataManager::AssignCarSprites() {
    if (carSprites.size() > carData.cars.size()) {
        engine::Log::Warning(fmt::format(
            "DataManager has {} car sprites for {} cars; the extra sprites are not used.",
            carSprites.size(), carData.cars.size()));
    }
    const std::size_t n = std::min(carSprites.size(), carData.cars.size());
    for (std::size_t i = 0; i < n; ++i) carData.cars[i].carSprite = carSprites[i];
}

}  // namespace career
