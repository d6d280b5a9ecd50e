/*
 * Tests the career store: loading the car and level tables, keeping the player record, and moving
 * coins, tokens, cars and upgrades. A case writes small JSON tables to a temporary folder, creates
 * a DataManager that reads them as it wakes, then calls PlayerData methods and checks the record,
 * the preference keys and the log. Balances, ownership and level are decided by the preference
 * keys, while the fields in PlayerData follow them, so cases often set a key directly. Tables must
 * be in place before the store is created. Garage index means a car's position in the car table,
 * and many keys and lists depend on it.
 */
#include "career/data_manager.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "career/career_hooks.h"
#include "career/first_start.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/io/texture.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using career::Car;
using career::CarClass;
using career::CarType;
using career::DataManager;
using career::PlayerData;
using engine::LogType;
using engine::Prefs;

// The tank size matters beyond loading: a reward car's fuel key is filled from it, so winning Beta
// stores 42.
struct CarRow {
    const char* name;
    CarClass carClass;
    CarType carType;
    float tank;
};

// Four cars: three Normal ones of classes E, C and A, then a truck.
const CarRow kCars[] = {{"Alpha", CarClass::E, CarType::Normal, 30},
                        {"Beta", CarClass::C, CarType::Normal, 42},
                        {"Gamma", CarClass::A, CarType::Normal, 55},
                        {"Hauler", CarClass::E, CarType::Truck, 80}};

// Doubled braces are literal braces to fmt. A comma goes before every row but the first, and the
// enums are written as their integer values because that is how the table stores them.
std::string CarTable() {
    std::string rows;
    for (const CarRow& car : kCars) {
        if (!rows.empty()) rows += ",";
        rows += fmt::format(
            R"({{"carName": "{}", "neededCoinForUnlock": 1000, "currentGasolineTankSize": {},)"
            R"( "carClass": {}, "carType": {}}})",
            car.name, car.tank, static_cast<int>(car.carClass), static_cast<int>(car.carType));
    }
    return R"({"cars": [)" + rows + "]}";
}

// fmt prints a bool as true or false, which is already valid JSON.
std::string LevelRow(const char* name, bool bonus, bool rush) {
    return fmt::format(R"({{"levelName": "{}", "isBonusLevel": {}, "isRushLevel": {}}})", name,
                       bonus, rush);
}

// Covers all four combinations of the two flags: neither for L1 and L2, bonus only, rush only, and
// both.
std::string LevelTable() {
    return R"({"levelList": [)" + LevelRow("L1", false, false) + "," +
           LevelRow("_levelBus", true, false) + "," + LevelRow("infinite_BUS", false, true) + "," +
           LevelRow("Both", true, true) + "," + LevelRow("L2", false, false) + "]}";
}

// Reducing a list to its names lets a case check content and order in one comparison, with a
// readable message when it fails.
std::vector<std::string> Names(const std::vector<Car>& cars) {
    std::vector<std::string> names;
    for (const Car& car : cars) names.push_back(car.carName);
    return names;
}

std::vector<std::string> Names(const std::vector<career::Levels>& levels) {
    std::vector<std::string> names;
    for (const auto& level : levels) names.push_back(level.levelName);
    return names;
}

std::vector<std::string> RecordNames(const PlayerData& data) {
    std::vector<std::string> names;
    for (const auto& record : data.carAndUpgrades) names.push_back(record.carName);
    return names;
}

// Everything but the name keeps its default, which is also what a fresh customisation record must
// look like; the creation case compares whole records against this.
career::CarAndUpgrades Record(std::string name) {
    career::CarAndUpgrades record;
    record.carName = std::move(name);
    return record;
}

Car NamedCar(std::string name, float tank = 0) {
    Car car;
    car.carName = std::move(name);
    car.currentGasolineTankSize = tank;
    return car;
}

// The order is that of kCars, so a position here is the garage index: Alpha is 0 and Hauler is 3.
const std::vector<std::string> kTableNames = {"Alpha", "Beta", "Gamma", "Hauler"};

// Each case gets its own resource folder holding the small tables above (a case may overwrite
// them before creating the store) and an empty in-memory preference store.
class CareerStoreTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        std::string pattern = (fs::temp_directory_path() / "brumo-career-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable, terminated
        // buffer. Afterwards the string holds the real path, unique to this run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        engine::Resources::SetRoot(root_);
        WriteTable("CARDATA", CarTable());
        WriteTable("LEVELDATA", LevelTable());
        WriteTable("PLAYERLEVELDATA", R"({"levelIndex": 2, "targetXP": 750})");
    }
    void TearDown() override {
        // The world ends before the folder is removed, since the store was fed from it and one
        // case keeps its preference file there.
        LogFixture::TearDown();
        std::error_code ec;
        // With an error code this overload does not throw, so a failed cleanup cannot fail a case.
        fs::remove_all(root_, ec);
    }

    // A clean world, folder and store for the next row of a table of cases.
    void Fresh() {
        // Discards the folder and store that googletest's own SetUp made, or those of the previous
        // row. The last set is removed by the regular TearDown.
        TearDown();
        SetUp();
    }

    void WriteTable(const std::string& name, const std::string& text) {
        fs::create_directories(root_ / "DataJsons");
        // Opening the file truncates it, so a case can replace a default table. The stream closes
        // at the end of the statement, before any store can read it.
        std::ofstream(root_ / "DataJsons" / (name + ".json"), std::ios::binary) << text;
    }
    void RemoveTable(const std::string& name) {
        fs::remove(root_ / "DataJsons" / (name + ".json"));
    }

    // A store on its own object, configured before it wakes, as a scene builder does.
    DataManager& CreateStore(std::vector<std::shared_ptr<engine::Sprite>> sprites = {}) {
        DataManager* store = nullptr;
        {
            // Waking is held back until this block ends, so the sprites are in place when the
            // store loads its cars and hands them out. After the block the store has its tables
            // and can be returned.
            engine::DeferredActivation hold;
            store = &engine::GameObject::Create("DataManager").AddComponent<DataManager>();
            store->carSprites = std::move(sprites);
        }
        return *store;
    }

    // Looks the store up on every call, so it always refers to the current one. A store must
    // exist, as the pointer is not checked.
    static PlayerData& Player() { return DataManager::instance()->playerData; }

    fs::path root_;
};

// ---- creation and tables ------------------------------------------------------------------

TEST_F(CareerStoreTest, CreationLoadsTheTablesAndAFreshPlayerRecord) {
    DataManager& store = CreateStore();
    ASSERT_EQ(DataManager::instance(), &store);
    EXPECT_EQ(Names(store.carData.cars), kTableNames);
    EXPECT_EQ(store.carData.cars[1].carClass, CarClass::C);
    EXPECT_EQ(store.carData.cars[3].carType, CarType::Truck);
    EXPECT_FALSE(store.currentDataFromTXT.empty());

    // A row flagged both bonus and rush lands in both lists and leaves the career list.
    EXPECT_EQ(Names(store.levelData.levelList), (std::vector<std::string>{"L1", "L2"}));
    // Both is in this list and in the rush list, while the career list keeps only L1 and L2 of the
    // five rows.
    EXPECT_EQ(Names(store.levelData.bonusLevels), (std::vector<std::string>{"_levelBus", "Both"}));
    EXPECT_EQ(Names(store.levelData.rushLevels),
              (std::vector<std::string>{"infinite_BUS", "Both"}));
    EXPECT_EQ(store.levelData.levelList[0].crashCount, 1) << "a row without crashCount allows 1";

    // A fresh record: empty lists, zero numbers, one customisation record per car in order.
    PlayerData expected;
    // The rest of the expected record is left at its defaults, so the comparison below also
    // catches any field that loading fills by mistake.
    for (const std::string& name : kTableNames) expected.carAndUpgrades.push_back(Record(name));
    EXPECT_EQ(store.playerData, expected);
    EXPECT_FALSE(Prefs::HasKey("PlayerData")) << "loading writes nothing";

    EXPECT_FALSE(store.playerLevelData.has_value())
        << "the player-level table is not read at start";
    // This table is read only on request; until then the optional stays empty, which differs from
    // a loaded table of zeros.
    store.LoadPlayerLevelData();
    ASSERT_TRUE(store.playerLevelData.has_value());
    EXPECT_EQ(*store.playerLevelData, (career::PlayerLevel{2, 750}));
    EXPECT_EQ(log_->Count(LogType::Error, ""), 0u);
}

TEST_F(CareerStoreTest, TheFirstStorePersistsAndLaterCopiesDestroyThemselves) {
    engine::SceneManager::SetBuildList(
        {{"Menu",
          [](engine::Scene&) {
              // The store sits on a root object of its own: only a root can be made persistent.
              engine::GameObject::Create("Menu");
              engine::GameObject::Create("DataManager").AddComponent<DataManager>();
          },
          1},
         {"Level1", [](engine::Scene&) {}, 1}});
    engine::SceneManager::LoadSceneAsync("Menu");
    // Loading is asynchronous, so a few steps are run for the scene to be built and the store to
    // wake.
    for (int i = 0; i < 3; ++i) engine::World::Get().Step(0.02);
    // The reference turns false when its object is destroyed, so the later checks can detect a
    // lost store without touching freed memory.
    engine::Ref<DataManager> first = DataManager::instance();
    ASSERT_TRUE(first);
    // Marks this store's data: finding the name again after the scene changes shows that the
    // record was kept and not loaded afresh.
    first->playerData.playerName = "Deniz";
    EXPECT_EQ(first->gameObject().scene()->name(), "DontDestroyOnLoad");

    // Leave the menu and come back: the menu scene brings a second store.
    engine::SceneManager::LoadSceneAsync("Level1");
    for (int i = 0; i < 3; ++i) engine::World::Get().Step(0.02);
    ASSERT_TRUE(first) << "the store survives scene changes";
    engine::SceneManager::LoadSceneAsync("Menu");
    for (int i = 0; i < 3; ++i) engine::World::Get().Step(0.02);
    ASSERT_TRUE(first);
    EXPECT_EQ(DataManager::instance(), first.get());
    EXPECT_EQ(DataManager::instance()->playerData.playerName, "Deniz");
    int stores = 0;
    for (engine::GameObject* root : engine::AllRootObjects()) {
        // Passing true includes inactive objects, so a copy that was merely switched off would
        // still be counted.
        stores += static_cast<int>(root->GetComponentsInChildren<DataManager>(true).size());
    }
    EXPECT_EQ(stores, 1) << "the copy destroyed its object";
    int menus = 0;
    // The comparison adds 1 for each root of that name. The first menu went with its scene, so the
    // one found here came with the second load.
    for (engine::GameObject* root : engine::AllRootObjects()) menus += root->name() == "Menu";
    EXPECT_EQ(menus, 1) << "the first menu was not carried along with the store";
    // The menu the copy came with is still there: only the copy's own object went.
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->rootCount(), 1);

    // The step lets the destruction take effect. The store must give up its place as the instance
    // then, or a store created later would treat itself as a copy.
    engine::Destroy(&first->gameObject());
    engine::World::Get().Step(0.02);
    EXPECT_EQ(DataManager::instance(), nullptr);
    DataManager& next = CreateStore();
    EXPECT_EQ(DataManager::instance(), &next) << "a store created later takes over";
}

TEST_F(CareerStoreTest, BadTablesAreLoggedAndLeaveTheEmptyTable) {
    // A null text removes the file, while an empty one leaves a file with nothing in it; both have
    // to end as a failed load. The message is either the general summary or the detail that must
    // be logged in addition to it.
    struct Row {
        const char* name;
        const char* table;  // CARDATA or LEVELDATA
        const char* text;   // nullptr: the file is missing
        const char* message;
    };
    const Row rows[] = {
        {"empty car table", "CARDATA", "", "There is an error while loading CARDATA."},
        {"missing car table", "CARDATA", nullptr, "There is an error while loading CARDATA."},
        {"car table not JSON", "CARDATA", R"({"cars": [{"carName": "A",)",
         "There is an error while loading CARDATA."},
        {"car field of the wrong type", "CARDATA",
         R"({"cars": [{"carName": "A", "neededCoinForUnlock": "cheap"}]})", "neededCoinForUnlock"},
        {"cars not a list", "CARDATA", R"({"cars": 5})",
         "There is an error while loading CARDATA."},
        {"car class out of range", "CARDATA", R"({"cars": [{"carName": "A", "carClass": 9}]})",
         "carClass 9"},
        {"empty level table", "LEVELDATA", "", "There is an error while loading LEVELDATA."},
        {"level table not JSON", "LEVELDATA", "levels!",
         "There is an error while loading LEVELDATA."},
        {"level flag of the wrong type", "LEVELDATA", R"({"levelList": [{"isBonusLevel": "yes"}]})",
         "isBonusLevel"},
        {"level mode out of range", "LEVELDATA", R"({"levelList": [{"levelMode": -1}]})",
         "levelMode -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Set before the store exists, so that the check at the end shows a failed load leaves
        // saved values alone.
        Prefs::SetFloat("PlayerCoin", 700);
        if (row.text == nullptr) {
            RemoveTable(row.table);
        } else {
            WriteTable(row.table, row.text);
        }
        DataManager& store = CreateStore();
        const bool cars = std::string(row.table) == "CARDATA";
        EXPECT_TRUE(log_->Contains(LogType::Error, row.message));
        const std::string summary =
            std::string("There is an error while loading ") + row.table + ".";
        // Checked for every row, also where the detail names a field: a value of the wrong type
        // rejects the whole table, not just its row.
        EXPECT_TRUE(log_->Contains(LogType::Error, summary));
        if (cars) {
            EXPECT_TRUE(store.carData.cars.empty());
            // Customisation records are made from the car table, so without cars there are none.
            EXPECT_TRUE(store.playerData.carAndUpgrades.empty());
            EXPECT_EQ(store.levelData.levelList.size(), 2u) << "the other table still loads";
        } else {
            EXPECT_EQ(store.levelData, career::LevelData{});
            EXPECT_EQ(store.carData.cars.size(), 4u) << "the other table still loads";
        }
        // The store keeps working on what it has, and the preference store is untouched.
        store.playerData.GetUserOwnedCars();
        EXPECT_FALSE(Prefs::HasKey("PlayerData"));
        EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 700);
    }
}

TEST_F(CareerStoreTest, AnUnreadablePlayerRecordStartsFreshAndKeepsTheStoredText) {
    // The first text is cut off, the next two have a value of the wrong type at the top level and
    // inside a list, and the last two are valid JSON but not objects.
    const char* const texts[] = {"{\"playerName\": \"Ada\"", R"({"playerCoin": "lots"})",
                                 R"({"userOwnedCars": [{"carName": 3}]})", "[1, 2]", "null"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Fresh();
        Prefs::SetString("PlayerData", text);
        Prefs::SetFloat("PlayerCoin", 1200);
        DataManager& store = CreateStore();
        EXPECT_TRUE(log_->Contains(LogType::Error, "\"PlayerData\" could not be read"));
        EXPECT_EQ(store.playerData.playerName, "");
        // The fresh record is still filled from the car table, so it has one customisation entry
        // for each of the four cars.
        EXPECT_EQ(RecordNames(store.playerData), kTableNames);
        EXPECT_EQ(Prefs::GetString("PlayerData"), text) << "the failure overwrites nothing";
        EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 1200);
    }
}

TEST_F(CareerStoreTest, SavedPlayerRecordReadsBackEqual) {
    DataManager& store = CreateStore();
    PlayerData& player = store.playerData;
    // LoseCash checks the stored balance, so the key has to be set first; taking 1000 leaves 4000.
    Prefs::SetFloat("PlayerCoin", 5000);
    // The quotes in the name must be escaped on saving and restored on loading.
    player.playerName = "Deniz \"the driver\"";
    player.playerCurrentExp = 12.5f;
    // Values such as 0.1 have no exact binary form, so the exact comparison at the end holds only
    // if enough digits are written.
    player.targetExp = 0.1f;
    player.playerLevel = 3;
    ASSERT_TRUE(player.LoseCash(1000));
    player.BuyCar(1);
    player.GainToken(0.3f);
    player.PurchaseColor(2, {0.1f, 0.2f, 0.3f, 1}, {1, 0.5f, 0.25f, 0.7f}, "Beta");
    player.PurchaseRim(4, "Gamma");
    player.PurchaseSticker(1, "Alpha");
    player.GetUserOwnedCars();
    const PlayerData saved = player;

    store.SavePlayerData();
    // player refers to the store's own record, so this empties it; what is compared afterwards can
    // only have come from storage.
    player = PlayerData{};
    store.LoadPlayerData();
    EXPECT_EQ(store.playerData, saved);
    EXPECT_EQ(log_->Count(LogType::Error, ""), 0u);
}

// The garage looks customisation records up by garage index: an older record (cars added since,
// or another order) is merged by name into car-table order; a record of a car no longer in the
// table is kept after them.
TEST_F(CareerStoreTest, AnOlderRecordIsMergedIntoCarTableOrder) {
    Prefs::SetString("PlayerData", R"({"playerName": "Old", "carAndUpgrades": [)"
                                   R"({"carName": "Gamma", "rimIndex": [1]},)"
                                   R"({"carName": "Retired", "rimIndex": [4]},)"
                                   R"({"carName": "Beta", "rimIndex": [2]}]})");
    DataManager& store = CreateStore();
    EXPECT_EQ(store.playerData.playerName, "Old");
    EXPECT_EQ(RecordNames(store.playerData),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Hauler", "Retired"}));
    // Gamma's rim 1 moves from the first place to index 2, Beta's rim 2 moves to index 1, and
    // Retired's rim 4 goes to the end. Alpha and Hauler had no record and get an empty one.
    const std::vector<std::vector<int>> rims = {{}, {2}, {1}, {}, {4}};
    for (std::size_t i = 0; i < rims.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.playerData.carAndUpgrades[i].rimIndex, rims[i]);
    }
    // Runs over the cars and not the records, because the retired record at the end has no car to
    // match.
    for (std::size_t i = 0; i < store.carData.cars.size(); ++i) {
        EXPECT_EQ(store.playerData.carAndUpgrades[i].carName, store.carData.cars[i].carName);
    }
}

TEST_F(CareerStoreTest, SpritesGoToCarsByGarageIndex) {
    auto texture = std::make_shared<engine::Texture2D>(4, 4);
    // Each call makes a separate sprite, so comparing pointers shows which one a car received.
    auto sprite = [&] { return engine::Sprite::Create(texture, {0, 0, 4, 4}); };
    struct Row {
        std::size_t sprites;
        std::size_t pictured;
        bool warns;
    };
    // With two sprites, Gamma and Hauler stay without a picture and nothing is logged; with six,
    // the first four are used and the surplus causes a warning.
    for (const Row row : {Row{0, 0, false}, Row{2, 2, false}, Row{4, 4, false}, Row{6, 4, true}}) {
        SCOPED_TRACE(row.sprites);
        Fresh();
        std::vector<std::shared_ptr<engine::Sprite>> sprites;
        for (std::size_t i = 0; i < row.sprites; ++i) sprites.push_back(sprite());
        // CreateStore takes the list by value, so this one stays intact for the comparison.
        DataManager& store = CreateStore(sprites);
        for (std::size_t i = 0; i < store.carData.cars.size(); ++i) {
            SCOPED_TRACE(i);
            if (i < row.pictured) {
                EXPECT_EQ(store.carData.cars[i].carSprite, sprites[i]);
            } else {
                EXPECT_EQ(store.carData.cars[i].carSprite, nullptr);
            }
        }
        EXPECT_EQ(log_->Contains(LogType::Warning, "extra sprites are not used"), row.warns);
    }
}

// ---- first start ----------------------------------------------------------------------------

TEST_F(CareerStoreTest, FirstStartWritesTheDefaultsOnce) {
    CreateStore();
    // Starts at a value that no balance takes here, so a hook that never ran cannot pass for one
    // that saw the coins.
    float coins_at_redraw = -1;
    int redraws = 0;
    career::Hooks().UpdateUserUI = [&] {
        ++redraws;
        coins_at_redraw = Prefs::GetFloat("PlayerCoin");
    };

    EXPECT_TRUE(career::WriteFirstStartDefaults());
    EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 5000);
    EXPECT_EQ(Prefs::GetInt("FirstOpen"), 1);
    EXPECT_EQ(Prefs::GetInt("Music"), 1);
    EXPECT_EQ(Prefs::GetInt("Effects"), 1);
    EXPECT_EQ(Prefs::GetInt("CameraIndex"), 2);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(coins_at_redraw, 5000) << "the balance is redrawn after the coins are written";
    // The two lists are filled by this call from the ownership keys. None is set, so all four cars
    // land in the list of those not owned.
    Player().GetUserOwnedCars();
    EXPECT_TRUE(Player().userOwnedCars.empty()) << "no car is owned after the first start";
    EXPECT_EQ(Player().userNotOwnedCars.size(), 4u);

    // The player spends coins and turns the music off; the next start keeps all of it.
    Prefs::SetFloat("PlayerCoin", 1234);
    Prefs::SetInt("Music", 0);
    Prefs::SetInt("CameraIndex", 1);
    // A repeat must leave both the changed values and the untouched Effects key as they are, and
    // must not redraw.
    EXPECT_FALSE(career::WriteFirstStartDefaults());
    EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 1234);
    EXPECT_EQ(Prefs::GetInt("Music"), 0);
    EXPECT_EQ(Prefs::GetInt("Effects"), 1);
    EXPECT_EQ(Prefs::GetInt("CameraIndex"), 1);
    EXPECT_EQ(redraws, 1);
}

// ---- coins and tokens -----------------------------------------------------------------------

TEST_F(CareerStoreTest, LoseCashTakesCoinsOnlyWhenTheBalanceAllows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // There are three outcomes: the amount is taken and the balance redrawn, it is refused with a
    // popup because the balance is too low, or an invalid amount is refused with neither.
    struct Row {
        const char* name;
        float balance;
        float amount;
        bool taken;
        float after;
        int popups;
        int redraws;
    };
    const Row rows[] = {
        {"exactly the balance", 5000, 5000, true, 0, 0, 1},
        {"less than the balance", 5000, 1250.5f, true, 3749.5f, 0, 1},
        {"just over the balance", 5000, 5000.5f, false, 5000, 1, 0},
        {"free with nothing", 0, 0, true, 0, 0, 1},
        {"free with a negative balance", -10, 0, false, -10, 1, 0},
        {"negative price", 100, -50, false, 100, 0, 0},
        {"not a number", 100, nan, false, 100, 0, 0},
    };
    CreateStore();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int popups = 0;
        int redraws = 0;
        career::Hooks().OpenCoinFailPopup = [&] { ++popups; };
        career::Hooks().UpdateUserUI = [&] { ++redraws; };
        // The balance is set through the key alone, so each row also shows that a leftover
        // playerCoin from the row before is not used.
        Prefs::SetFloat("PlayerCoin", row.balance);
        EXPECT_EQ(Player().LoseCash(row.amount), row.taken);
        EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), row.after);
        EXPECT_EQ(popups, row.popups);
        EXPECT_EQ(redraws, row.redraws);
        // The cached balance is compared only where the call got as far as a popup or a redraw;
        // for a negative price or not-a-number no claim is made about the cache.
        if (row.popups + row.redraws > 0) {
            EXPECT_EQ(Player().playerCoin, row.after);
        }
    }
    // Without a garage the hooks are empty and LoseCash still answers.
    career::Hooks() = {};
    // From a balance of 10, asking for 20 is refused without a popup to open, and asking for 10 is
    // still allowed because it is exactly the balance.
    Prefs::SetFloat("PlayerCoin", 10);
    EXPECT_FALSE(Player().LoseCash(20));
    EXPECT_TRUE(Player().LoseCash(10));
}

TEST_F(CareerStoreTest, GainsAddToTheStoredBalances) {
    CreateStore();
    Prefs::SetFloat("PlayerCoin", 100);
    Player().playerCoin = 99999;  // stale cache: the key is what counts
    Player().GainCoin(250);       // no sound manager yet
    int sounds = 0;
    // Installed between two equal gains: both must reach the balance, 100 + 250 + 250 = 600, but
    // only the second can be heard.
    career::Hooks().PlayGainCoin = [&] { ++sounds; };
    Player().GainCoin(250);
    EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 600);
    EXPECT_EQ(Player().playerCoin, 600);
    EXPECT_EQ(sounds, 1);

    Prefs::SetFloat("PlayerToken", 2);
    Player().GainToken(3);
    EXPECT_EQ(Prefs::GetFloat("PlayerToken"), 5);
    EXPECT_EQ(Player().playerToken, 5);
    EXPECT_EQ(sounds, 1) << "tokens make no coin sound";

    // An infinite or not-a-number gain would spoil the balance for good, since no later addition
    // could bring it back. Each is refused with one error, leaving 600 coins and 5 tokens.
    Player().GainCoin(std::numeric_limits<float>::infinity());
    Player().GainToken(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Prefs::GetFloat("PlayerCoin"), 600);
    EXPECT_EQ(Prefs::GetFloat("PlayerToken"), 5);
    EXPECT_EQ(log_->Count(LogType::Error, "nothing changed"), 2u);
}

// ---- saves --------------------------------------------------------------------------------------

// A purchase must survive the app being killed after it: each write is saved on the next frame.
TEST_F(CareerStoreTest, CareerWritesAreSavedOnTheNextFrame) {
    // Replaces the in-memory store of SetUp with one backed by a file, so that saving has a real
    // target.
    ASSERT_TRUE(Prefs::OpenFile((root_ / "prefs.db").string()));
    CreateStore();
    Prefs::SetFloat("PlayerCoin", 5000);
    // Leaves nothing unsaved before the first row, so a pending change seen in the loop comes from
    // the row's own write.
    ASSERT_TRUE(Prefs::Save());
    // The rows share one store and run in this order without a reset, so their effects add up. The
    // first start can succeed only once, and the later rows spend from the coins it writes.
    const struct {
        const char* name;
        std::function<void()> write;
    } rows[] = {
        {"first start", [] { EXPECT_TRUE(career::WriteFirstStartDefaults()); }},
        {"buy", [] { Player().BuyCar(1); }},
        {"reward",
         [] { Player().BuyCarFromReward(0, {DataManager::instance()->carData.cars[2]}); }},
        {"coins", [] { Player().GainCoin(10); }},
        {"tokens", [] { Player().GainToken(1); }},
        {"spend", [] { EXPECT_TRUE(Player().LoseCash(100)); }},
        {"sensor", [] { Player().PurchaseFrontSensor("Alpha"); }},
        {"paint", [] { Player().PurchaseColor(1, {}, {}, "Alpha"); }},
        {"level", [] { Player().CalculatePlayerLevel(); }},
        {"a frame of many writes",
         [] {
             // Several kinds of write in one frame must all be covered by the single save that
             // follows.
             Player().BuyCar(0);
             Player().GainCoin(5);
             Player().GainToken(5);
             EXPECT_TRUE(Player().LoseCash(5));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.write();
        EXPECT_TRUE(Prefs::HasUnsavedChanges()) << "saved at the next frame, not at once";
        // One step stands for the next frame; nothing calls Save here, so the change flag can
        // clear only if the write arranged its own save.
        engine::World::Get().Step(1.0 / 60);
        EXPECT_FALSE(Prefs::HasUnsavedChanges());
    }
    EXPECT_EQ(log_->Count(LogType::Error, ""), 0u);
}

// ---- owned cars -----------------------------------------------------------------------------

TEST_F(CareerStoreTest, OwnedCarsAreSortedOnceAndClassNamesAppendedEveryCall) {
    CreateStore();
    // Ownership needs exactly 1 in the car's key, and a second key tells how it was obtained:
    // absent means bought, 1 means won. Gamma's 2 fits neither, so it is owned but adds no class
    // name.
    Prefs::SetInt("CarAlpha", 1);  // bought with coins
    Prefs::SetInt("CarBeta", 1);   // won as a reward
    Prefs::SetInt("RewardCarBeta", 1);
    Prefs::SetInt("CarGamma", 1);  // a reward value that means neither
    Prefs::SetInt("RewardCarGamma", 2);
    Prefs::SetInt("CarHauler", 2);  // only 1 means owned

    Player().GetUserOwnedCars();
    // The second call shows the difference: the car lists do not grow, while the class names are
    // appended again, giving E twice and C twice.
    Player().GetUserOwnedCars();
    EXPECT_EQ(Names(Player().userOwnedCars), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(Names(Player().userNotOwnedCars), std::vector<std::string>{"Hauler"});
    EXPECT_EQ(Player().userOwnedCarClasses, (std::vector<std::string>{"E", "E"}));
    EXPECT_EQ(Player().userOwnedCarClassesFromReward, (std::vector<std::string>{"C", "C"}));
    EXPECT_EQ(log_->Count(LogType::Info, "kuleden dönen var"), 2u);

    // A car bought later in the same run joins the owned list and stays in the other one.
    Player().BuyCar(3);
    Player().GetUserOwnedCars();
    EXPECT_EQ(Names(Player().userNotOwnedCars), std::vector<std::string>{"Hauler"});
    EXPECT_EQ(Names(Player().userOwnedCars),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Hauler"}));
}

TEST_F(CareerStoreTest, BuyCarMarksTheCarAtItsGarageIndex) {
    CreateStore();
    // The car key is built from the name at that index, while the selection stores the index
    // itself.
    Player().BuyCar(2);
    EXPECT_EQ(Prefs::GetInt("CarGamma"), 1);
    EXPECT_EQ(Prefs::GetInt("SelectedCarIndex"), 2);
    EXPECT_TRUE(log_->Contains(LogType::Info, "Purchased"));
    // No call to GetUserOwnedCars is made here, so BuyCar must have refreshed the lists on its
    // own.
    EXPECT_EQ(Player().userOwnedCarClasses, std::vector<std::string>{"A"});
    EXPECT_EQ(Names(Player().userOwnedCars), std::vector<std::string>{"Gamma"});
    EXPECT_TRUE(Player().carAndUpgrades[2].isPurchased());
    EXPECT_FALSE(Player().carAndUpgrades[1].isPurchased());

    // Valid indexes are 0 to 3, so these are one below, the first one past the end, and one far
    // outside.
    for (const int bad : {-1, 4, 99}) {
        SCOPED_TRACE(bad);
        // The purchase above logged the same word, which would otherwise be found by the check
        // that nothing was bought.
        log_->Clear();
        Player().BuyCar(bad);
        EXPECT_TRUE(log_->Contains(LogType::Error, "outside the car table"));
        EXPECT_FALSE(log_->Contains(LogType::Info, "Purchased"));
        // A refused purchase must not move the selection, which still points at Gamma.
        EXPECT_EQ(Prefs::GetInt("SelectedCarIndex"), 2);
    }
}

TEST_F(CareerStoreTest, RewardCarFuelGoesUnderTheGarageIndex) {
    DataManager& store = CreateStore();
    // A prize list in another order than the table: position 0 is Gamma, garage index 2.
    const std::vector<Car> prizes = {store.carData.cars[2], store.carData.cars[0]};
    // The first argument is a position in the list passed in, not a garage index. The car found
    // there is looked up by name, so Gamma's full tank of 55 is stored under index 2.
    Player().BuyCarFromReward(0, prizes);
    EXPECT_EQ(Prefs::GetInt("CarGamma"), 1);
    EXPECT_EQ(Prefs::GetInt("RewardCarGamma"), 1);
    EXPECT_EQ(Prefs::GetFloat("CurrentGasoline2"), 55);
    EXPECT_FALSE(Prefs::HasKey("CurrentGasoline0"));
    EXPECT_EQ(Names(Player().userOwnedCars), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(Player().userOwnedCarClassesFromReward, std::vector<std::string>{"A"});
    // A car that was won adds its class to the reward list alone.
    EXPECT_TRUE(Player().userOwnedCarClasses.empty());

    // The lucky wheel passes the not-owned list itself, which the call appends to.
    std::vector<Car>& wheel = Player().userNotOwnedCars;
    ASSERT_EQ(Names(wheel), (std::vector<std::string>{"Alpha", "Beta", "Hauler"}));
    // The argument is the very list that the call changes. Appending to a vector can move its
    // elements, so the method must not go on using a reference into it afterwards. Position 1 is
    // Beta, whose garage index is also 1.
    Player().BuyCarFromReward(1, wheel);
    EXPECT_EQ(Prefs::GetFloat("CurrentGasoline1"), 42);
    EXPECT_EQ(Names(Player().userOwnedCars), (std::vector<std::string>{"Gamma", "Beta"}));

    Player().BuyCarFromReward(0, {NamedCar("Stranger", 10)});
    EXPECT_TRUE(log_->Contains(LogType::Warning, "\"Stranger\" is not in the car table"));
    // A failed lookup must not be turned into part of a key, so no fuel is stored for a car the
    // table does not know.
    EXPECT_FALSE(Prefs::HasKey("CurrentGasoline-1"));

    // A list of two cars has the positions 0 and 1, so 2 is the first one outside.
    Player().BuyCarFromReward(2, prizes);
    EXPECT_TRUE(log_->Contains(LogType::Error, "outside the list of 2 cars"));
}

TEST_F(CareerStoreTest, OperationsWithoutAStoreAreLoggedAndChangeNothing) {
    // A record can exist by itself, but these four operations need the car table, which they reach
    // through the current store. Each must log its own error and return before writing anything.
    PlayerData player;
    player.GetUserOwnedCars();
    player.BuyCar(0);
    player.InitiateCarUpgradeList();
    player.BuyCarFromReward(0, {NamedCar("Alpha")});
    EXPECT_EQ(player, PlayerData{});
    EXPECT_EQ(log_->Count(LogType::Error, "no DataManager is loaded"), 4u);
    EXPECT_FALSE(Prefs::HasKey("CarAlpha"));
}

// ---- customisation --------------------------------------------------------------------------

TEST_F(CareerStoreTest, PurchasesGoToTheFirstRecordContainingTheName) {
    using career::CarAndUpgrades;
    const engine::Color red{1, 0, 0, 1};
    const engine::Color glow{0.5f, 0.5f, 1, 0.25f};
    struct Row {
        // The two functions let one loop test all four kinds of purchase: the first makes it, the
        // second picks the index list it should have changed.
        const char* name;
        std::function<void(PlayerData&, int, const char*)> buy;
        // Returns a reference, so the lambdas below must return one too; by value, the result
        // would refer to a copy that is already gone.
        std::function<const std::vector<int>&(const CarAndUpgrades&)> list;
        const char* key;  // "" when the purchase writes no key
    };
    const Row rows[] = {
        {"color", [&](PlayerData& p, int i, const char* n) { p.PurchaseColor(i, red, glow, n); },
         [](const CarAndUpgrades& r) -> const auto& {return r.colorIndex;
}
, "CarColor"
}  // namespace
, {"rim", [](PlayerData& p, int i, const char* n) { p.PurchaseRim(i, n); },
   [](const CarAndUpgrades& r) -> const auto& {return r.rimIndex;
}
, "CarRim"
}
, {"caliper", [](PlayerData& p, int i, const char* n) { p.PurchaseCaliper(i, n); },
   [](const CarAndUpgrades& r) -> const auto& {return r.caliperIndex;
}
, "CarCaliper"
}
, {"sticker", [](PlayerData& p, int i, const char* n) { p.PurchaseSticker(i, n); },
   [](const CarAndUpgrades& r) -> const auto& {return r.stickerIndex;
}
, ""
}
,
}
;
for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The keys are shared by all rows, so they are cleared to keep one row's writes from
    // satisfying the next.
    Prefs::DeleteAll();
    // No store is created in this case: these purchases work on the record's own list and the
    // keys.
    PlayerData player;
    // The order matters, because the search takes the first record whose name contains the text,
    // not the one that equals it.
    player.carAndUpgrades = {Record("BigAlpha"), Record("Alpha")};
    row.buy(player, 3, "Alpha");
    // A second purchase is appended to the list, while the key holds only the latest index, so the
    // list reads 3, 5 and the key 5.
    row.buy(player, 5, "Alpha");
    EXPECT_EQ(row.list(player.carAndUpgrades[0]), (std::vector<int>{3, 5}))
        << "\"BigAlpha\" contains \"Alpha\" and comes first";
    EXPECT_TRUE(row.list(player.carAndUpgrades[1]).empty());
    row.buy(player, 7, "Zeta");  // no record matches
    EXPECT_EQ(row.list(player.carAndUpgrades[0]).size(), 2u);
    // An empty prefix marks the sticker row, which must leave no key behind.
    if (*row.key != '\0') {
        EXPECT_EQ(Prefs::GetInt(std::string(row.key) + "Alpha"), 5);
        EXPECT_EQ(Prefs::GetInt(std::string(row.key) + "Zeta"), 7)
            << "the key is written also when no record matched";
    } else {
        EXPECT_FALSE(Prefs::HasKey("CarStickerAlpha"));
    }
}
PlayerData player;
player.carAndUpgrades = {Record("Alpha")};
// Paint and glow go to two separate lists, and different colours are used so that a swap would be
// noticed.
player.PurchaseColor(1, red, glow, "Alpha");
EXPECT_EQ(player.carAndUpgrades[0].currentColor, std::vector<engine::Color>{red});
EXPECT_EQ(player.carAndUpgrades[0].currentEmissionColor, std::vector<engine::Color>{glow});
}

TEST_F(CareerStoreTest, SensorsAndOwnershipAreReadFromTheKeys) {
    PlayerData player;
    player.carAndUpgrades = {Record("Alpha")};
    // One constant reference serves all the checks: its answers change after each purchase, so
    // they are read from the keys each time and not stored in the record.
    const career::CarAndUpgrades& record = player.carAndUpgrades[0];
    EXPECT_FALSE(record.isFrontSensorPurchased());
    player.PurchaseFrontSensor("Alpha");
    EXPECT_TRUE(record.isFrontSensorPurchased());
    // Checked between the two purchases, to show that the front and rear sensors have separate
    // keys.
    EXPECT_FALSE(record.isRearSensorPurchased());
    player.PurchaseRearSensor("Alpha");
    EXPECT_TRUE(record.isRearSensorPurchased());
    Prefs::SetInt("CarAlpha", 2);
    EXPECT_FALSE(record.isPurchased()) << "only 1 means owned";
    Prefs::SetInt("CarAlpha", 1);
    EXPECT_TRUE(record.isPurchased());
}

TEST_F(CareerStoreTest, PlayerLevelAdvancesWhenEnoughExperienceIsCollected) {
    struct Row {
        float exp;
        float target;
        int level_after;
        float exp_after;
    };
    // Reaching the target exactly is enough. Experience restarts at 0 and does not carry over, so
    // 150 of 100 also leaves 0; with 99 neither the level nor the experience changes.
    for (const Row row : {Row{100, 100, 4, 0}, Row{150, 100, 4, 0}, Row{99, 100, 3, 99}}) {
        SCOPED_TRACE(row.exp);
        // Key and cache disagree on purpose: starting from 3 gives level 4, while starting from
        // the cached 40 would give 41.
        Prefs::SetInt("PlayerLevel", 3);
        PlayerData player;
        player.playerLevel = 40;  // the key, not the cache, is the starting point
        player.playerCurrentExp = row.exp;
        player.targetExp = row.target;
        player.CalculatePlayerLevel();
        EXPECT_EQ(player.playerLevel, row.level_after);
        EXPECT_EQ(player.playerCurrentExp, row.exp_after);
        // The key is compared as well, because the next calculation starts from it.
        EXPECT_EQ(Prefs::GetInt("PlayerLevel"), row.level_after);
    }
}

}  // namespace
