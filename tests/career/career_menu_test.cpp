/*
 * Runs the career menu, its season component and the page slider inside a live engine world and
 * checks what the player would see. SetUp writes car and level tables to a temporary directory and
 * registers car templates, a test then stores its starting state in Prefs, and Build creates the
 * components, wires their widgets and runs a frame. After that a test calls menu methods and reads
 * back widgets, Prefs and the log. State the menu should pick up at startup has to be stored
 * before Build; values changed later need a recalculating call such as CalculateAgain or
 * WriteCarGasolineValues.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "career/button_click.h"
#include "career/data_manager.h"
#include "career/menu_management.h"
#include "career/season_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "scenes/game_scene_components.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace career_menu_test {

namespace fs = std::filesystem;
using career::CarClass;
using career::MenuManagement;
using career::ReqCarClass;
using career::SeasonManager;
using engine::GameObject;
using engine::LogType;
using engine::Prefs;
using engine::TransformKind;
using testing_support::Frame;
using testing_support::Frames;

// The scripts of a car template: the garage keeps only the wheel animation.
class WheelDrive final : public engine::Component {};
// The script the garage strips from the car on display; a car that is not on display keeps it.
class Engine final : public engine::Component {};

// Garage index i: class E for 0-1, D for 2-3, C for 4-5, B for 6-7, A for 8-9.
std::string CarTable(int cars) {
    // The comma goes in front of a row unless it is the first, so the array stays valid JSON, and
    // a count of zero gives an empty list.
    std::string rows;
    for (int i = 0; i < cars; ++i) {
        if (!rows.empty()) rows += ",";
        // Doubled braces are how fmt writes literal ones. Price, torque and class all derive from
        // the index: car 6 costs 7000, has a maximum torque of 206 and gets class 4 - 6 / 2 = 1,
        // which is B. An index above 9 would give a negative class.
        rows += fmt::format(
            R"({{"carName": "Car{}", "neededCoinForUnlock": {}, "currentGasolineTankSize": 40,)"
            R"( "MAX_GASOLINE_TANK_SIZE": 80, "minEngineTorque": 100, "maxEngineTorque": {},)"
            R"( "carClass": {}, "carType": 0}})",
            i, 1000 * (i + 1), 200 + i, 4 - i / 2);
    }
    return R"({"cars": [)" + rows + "]}";
}

// The names count from 1, like the numbers on the level buttons, so Level1 to Level50 line up with
// them.
std::string LevelTable() {
    std::string rows;
    for (int n = 1; n <= 50; ++n) {
        if (!rows.empty()) rows += ",";
        rows += fmt::format(R"({{"levelName": "Level{}"}})", n);
    }
    return R"({"levelList": [)" + rows + "]}";
}

// The menu's two components with the widgets the cases read, wired as the menu scene does:
// fifty level buttons (number text, three star places, lock) and five seasons whose classes
// are E, D, C, B, A and whose star requirements are 0, 20, 40, 60, 80.
class CareerMenuTest : public testing_support::LogFixture {
protected:
    // Tests with a second case call TearDown and SetUp again in their body, so this has to work
    // repeatedly on one fixture object.
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        // mkdtemp overwrites the six X characters in place, so the path needs a writable buffer.
        // The resulting directory is unique, which keeps test processes that run side by side from
        // sharing tables.
        std::string pattern = (fs::temp_directory_path() / "brumo-menu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        engine::Resources::SetRoot(root_);
        WriteTables(10);
        for (int i = 0; i < 10; ++i) {
            // The callback fills a new car instance with two scripts and two children; the garage
            // tests check which of them are left on the car on display.
            engine::Templates::Register("CarPrefabs/Car" + std::to_string(i), TransformKind::Plain,
                                        [](GameObject& root) {
                                            root.AddComponent<WheelDrive>();
                                            root.AddComponent<Engine>();
                                            GameObject::Create("ParkSensor", root.transform());
                                            GameObject::Create("ParkOnay", root.transform());
                                        });
        }
    }
    // The base fixture is torn down first, while the resource directory still exists. The
    // error_code form of remove_all reports a failed cleanup through ec instead of throwing out of
    // the teardown.
    void TearDown() override {
        LogFixture::TearDown();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Opening the streams truncates the files, so a second call replaces the tables; a test that
    // wants another car count makes that call before Build. The streams are temporaries and close
    // at the end of their statement, so the contents are on disk before anything reads them.
    void WriteTables(int cars) {
        fs::create_directories(root_ / "DataJsons");
        std::ofstream(root_ / "DataJsons" / "CARDATA.json") << CarTable(cars);
        std::ofstream(root_ / "DataJsons" / "LEVELDATA.json") << LevelTable();
    }

    // Makes a child with a Rect transform and returns its Text, so callers can take the address
    // for a menu field or set the text directly.
    static engine::Text& AddText(const std::string& name, GameObject& parent) {
        return GameObject::Create(name, parent.transform(), TransformKind::Rect)
            .AddComponent<engine::Text>();
    }

    // Builds and starts the menu (one frame).
    void Build() {
        {
            // The guard lives only for this inner block, so it is released before the menu and
            // season objects are created.
            engine::DeferredActivation hold;
            GameObject::Create("DataManager").AddComponent<career::DataManager>();
        }
        GameObject& ui = GameObject::Create("Ui", TransformKind::Rect);
        // The menu starts first: it sorts the owned cars the seasons then ask about.
        menu_ = &GameObject::Create("Menu").AddComponent<MenuManagement>();
        seasons_ = &GameObject::Create("Seasons").AddComponent<SeasonManager>();
        const ReqCarClass classes[] = {ReqCarClass::E, ReqCarClass::D, ReqCarClass::C,
                                       ReqCarClass::B, ReqCarClass::A};
        for (int i = 0; i < 5; ++i) {
            career::Season season;
            season.seasonName = "Season " + std::to_string(i + 1);
            season.requirementStarToUnlock = 20 * i;
            season.reqCarClass = classes[i];
            season.requireStarText = &AddText("Req" + std::to_string(i), ui);
            season.requireCarClassText = &AddText("Class" + std::to_string(i), ui);
            season.seasonStarText = &AddText("Stars" + std::to_string(i), ui);
            season.carDoneImage =
                &GameObject::Create("CarDone", ui.transform(), TransformKind::Rect)
                     .AddComponent<engine::Image>();
            season.starDoneImage =
                &GameObject::Create("StarDone", ui.transform(), TransformKind::Rect)
                     .AddComponent<engine::Image>();
            // Both marks start dim at 0.3, so a test can tell a mark that was raised to 1.0 from
            // one that was left alone.
            season.carDoneImage->color.a = 0.3f;
            season.starDoneImage->color.a = 0.3f;
            seasons_->seasons.push_back(season);
            career::HellSeason hell;
            hell.seasonName = "Hell " + std::to_string(i + 1);
            hell.reqCarClass = classes[i];
            // The bound is exclusive: index 1 gets 11 and so covers levels up to 10, index 4 gets
            // 41 and covers levels up to 40. The first season gets 0 and starts open, since there
            // is no earlier season to finish.
            hell.maxLevelCount = i == 0 ? 0 : 10 * i + 1;
            hell.isOpened = i == 0;
            hell.requireText = &AddText("HellReq" + std::to_string(i), ui);
            seasons_->hellSeasons.push_back(hell);
        }
        seasons_->totalStarText = &AddText("TotalStars", ui);
        seasons_->progressText = &AddText("Progress", ui);
        seasons_->totalLvlText = &AddText("HellLevels", ui);
        seasons_->progressHellText = &AddText("HellProgress", ui);

        menu_->priceText = &AddText("PriceText", ui);
        menu_->carNameText = &AddText("CarName", ui);
        menu_->userCashText = &AddText("Coins", ui);
        menu_->selectedCarGasolineTextGarage = &AddText("Fuel", ui);
        menu_->carFailText = &AddText("CarFailText", ui);
        menu_->rushFailText = &AddText("RushFailText", ui);
        menu_->carLockedText = &AddText("CarLockedText", ui);
        menu_->rushFailPopup = &GameObject::Create("RushFailPopup", ui.transform());
        menu_->carLockedPopup = &GameObject::Create("CarLockedPopup", ui.transform());
        for (const char* name : {"CoinFailPopup", "carFailPopup", "GasolinePurchasedPanel",
                                 "GasolineFiveLiterPurchasePanel"}) {
            GameObject& popup = GameObject::Create(name, ui.transform(), TransformKind::Rect);
            // Only the five-litre panel starts visible, so that the refuel test can see it being
            // closed; the other three start hidden so that their opening can be seen.
            popup.SetActive(std::string(name) == "GasolineFiveLiterPurchasePanel");
        }
        menu_->CoinFailPopup = GameObject::FindByPath("Ui/CoinFailPopup");
        menu_->GasolineFiveLiterPurchasePanel =
            GameObject::FindByPath("Ui/GasolineFiveLiterPurchasePanel");
        menu_->carFailPopup = GameObject::FindByPath("Ui/carFailPopup");
        menu_->GasolinePurchasedPanel = GameObject::FindByPath("Ui/GasolinePurchasedPanel");
        GameObject& frame = GameObject::Create("FuelFrame", ui.transform(), TransformKind::Rect);
        frame.AddComponent<engine::Button>();
        // The buy button sits inside a frame that has a Button of its own. The refill test expects
        // that outer Button to be disabled while a refill is on offer.
        menu_->fuelBuyButtonGarage = &GameObject::Create("FuelBuy", frame.transform());
        menu_->engineSlider =
            &GameObject::Create("EngineSlider", ui.transform(), TransformKind::Rect)
                 .AddComponent<engine::Slider>();
        menu_->fadeGroup = &ui.AddComponent<engine::CanvasGroup>();
        // Starts fully clear. Tests that need a level to open within the StartGame call set this
        // to 1 beforehand, while the fade test leaves it at 0 and steps frames until it is dark.
        menu_->fadeGroup->alpha = 0;
        GameObject& group = GameObject::Create("Group0", ui.transform(), TransformKind::Rect);
        menu_->buttonParentZero = &group.transform();
        for (int n = 1; n <= 50; ++n) {
            GameObject& button = GameObject::Create("Level" + std::to_string(n), group.transform(),
                                                    TransformKind::Rect);
            button.AddComponent<engine::Image>();
            auto& b = button.AddComponent<engine::Button>();
            // The level number is captured by value, so a button keeps its own number after the
            // loop has moved on.
            b.onClick.AddPersistentListener([this, n] { menu_->StartGame(n); });
            button.AddComponent<career::ButtonClick>();
            // The order of the children matters: StarShown takes child 1 as the star holder, so
            // the number has to be created before the stars.
            AddText("Number", button).text = std::to_string(n);
            GameObject& stars =
                GameObject::Create("Stars", button.transform(), TransformKind::Rect);
            for (int k = 0; k < 3; ++k) {
                GameObject::Create("Star", stars.transform(), TransformKind::Rect)
                    .AddComponent<engine::Image>();
            }
            GameObject::Create("BolumLock", button.transform(), TransformKind::Rect);
        }
        // Only the filled star gets a real sprite. The field emptyStarSprite keeps its initial
        // value, so comparing sprites tells a won star from an empty one.
        menu_->starSprite =
            engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), {0, 0, 2, 2});
        // The frame starts the components, and the calls after it collect the buttons and star
        // places created above. The map tests then call ChangeMode to colour and lock what was
        // collected.
        Frame();
        menu_->GetLevelButtonsZero();
        menu_->GetLevelButtonsOne();
        menu_->GetLevelButtonsTwo();
        menu_->GetStarPlaceImages();
    }

    // Owns a car of the class of garage index `index` before the menu starts.
    static void Own(int index) { Prefs::SetInt("CarCar" + std::to_string(index), 1); }

    // The lookup result is dereferenced without a check, so n has to be from 1 to 50 and Build
    // must have run.
    static GameObject& LevelButton(int n) {
        return *GameObject::FindByPath("Ui/Group0/Level" + std::to_string(n));
    }
    // Reads the lock object's own active flag, so the answer does not depend on whether a parent
    // is hidden.
    static bool Locked(int n) {
        return LevelButton(n).transform().Find("BolumLock")->gameObject().activeSelf();
    }
    static career::ButtonType Type(int n) {
        return LevelButton(n).GetComponent<career::ButtonClick>()->buttonType;
    }
    // Levels count from 1 but star places from 0, so the third star of level 1 is StarShown(1, 2).
    static bool StarShown(int n, int place) {
        return LevelButton(n).transform().GetChild(1)->GetChild(place)->gameObject().activeSelf();
    }

    // Usable only after Build, which creates the component behind the instance.
    static career::DataManager& DataManager() { return *career::DataManager::instance(); }

    fs::path root_;
    // Both pointers are set by Build and do not own their components. After a TearDown and SetUp
    // inside a test they point at the previous world until Build runs again.
    SeasonManager* seasons_ = nullptr;
    MenuManagement* menu_ = nullptr;
};

// ---- seasons
// -------------------------------------------------------------------------------------

// Season 3 needs 40 stars and a class C car.
TEST_F(CareerMenuTest, ASeasonOpensByTotalStarsAndCarClass) {
    struct Row {
        int stars;
        bool carWon;  // a C car won as a prize (the reward list counts as well)
        bool opened;
        float starDone;
        float carDone;
        const char* text;
    };
    // The first two rows each meet one condition, and only that condition's mark lights up. With
    // 30 stars the text counts the gap to 40, which is 10. When both conditions are met the season
    // opens and the marks are expected to stay at 0.3.
    const Row rows[] = {
        {45, false, false, 1.0f, 0.3f, "ALL STARS COLLECTED!"},
        {30, true, false, 0.3f, 1.0f, "COLLECT 10 more stars!"},
        {40, true, true, 0.3f, 0.3f, "before"},  // exactly enough: the text stays as it was
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stars);
        // Gives each row a fresh fixture. The framework has already run SetUp once, so tearing
        // down first keeps the calls paired, and the framework's own TearDown closes the last row.
        TearDown();
        SetUp();
        Prefs::SetInt("TotalStarCount", row.stars);
        // Car 4 has class 4 - 4 / 2 = 2, which is C, the class that season 3 asks for.
        if (row.carWon) {
            Own(4);
            Prefs::SetInt("RewardCarCar4", 1);
        }
        Build();
        career::Season& season = seasons_->seasons[2];
        EXPECT_EQ(season.isOpened, row.opened);
        EXPECT_FLOAT_EQ(season.starDoneImage->color.a, row.starDone);
        EXPECT_FLOAT_EQ(season.carDoneImage->color.a, row.carDone);
        // A marker in place of whatever text Build left, so the last row can show that WriteValues
        // did not touch the line.
        season.requireStarText->text = "before";
        season.WriteValues(2);
        EXPECT_EQ(season.requireStarText->text, row.text);
        EXPECT_EQ(season.requireCarClassText->text, "C Class Car!");
    }
}

// With 19 stars the class D car alone is not enough, because the second season asks for 20. One
// more star opens that season and hell mode with it.
TEST_F(CareerMenuTest, HellModeOpensWithTheSecondNormalSeason) {
    Prefs::SetInt("TotalStarCount", 19);
    Own(2);  // class D
    Build();
    EXPECT_FALSE(seasons_->isHellSeasonOpened);
    Prefs::SetInt("TotalStarCount", 20);
    // The seasons were worked out during Build, so the changed star total has to be evaluated
    // again. The same pass also stores the two hell mode flags checked below.
    seasons_->CalculateAgain();
    EXPECT_TRUE(seasons_->seasons[1].isOpened);
    EXPECT_TRUE(seasons_->isHellSeasonOpened);
    EXPECT_EQ(Prefs::GetInt("HMUnlockAnim"), 1);
    EXPECT_EQ(Prefs::GetInt("IsHellTut"), 1);
}

// Hell season 2 (levels below 11 take part) needs the tenth hell level and a class D car; the
// last season (levels below 41) is decided by level 40, where the ranges overlap.
TEST_F(CareerMenuTest, AHellSeasonOpensByHellLevelsFinished) {
    // No hell level is stored as finished and no car is owned, so both conditions of the second
    // hell season fail at first.
    Build();
    career::HellSeason& second = seasons_->hellSeasons[1];
    second.OpenSeason();
    EXPECT_FALSE(second.isOpened);
    // Level 10 takes part in both ranges; the later range's text wins.
    EXPECT_EQ(second.requireText->text, "FINISH ALL LEVELS IN S2!");

    // Finishing level 10 meets the level condition only. The season has to stay closed and log the
    // class it is missing.
    Prefs::SetInt("HellModeLevel10", 1);
    second.OpenSeason();
    EXPECT_FALSE(second.isOpened) << "no class D car";
    EXPECT_TRUE(log_->Contains(LogType::Info, "Hell 2: D Sınıfı araç gerekli açman için"));

    // The class is added straight to the player data, so the class condition is met without owning
    // a car or restarting the menu.
    DataManager().playerData.userOwnedCarClasses.push_back("D");
    second.OpenSeason();
    EXPECT_TRUE(second.isOpened);

    career::HellSeason& last = seasons_->hellSeasons[4];
    DataManager().playerData.userOwnedCarClasses.push_back("A");
    // First levels 30 to 39 are finished without 40, then 40 without the others. Only the second
    // state opens the season, which shows that the highest level of the range overrides the
    // results before it.
    for (int n = 30; n <= 39; ++n) Prefs::SetInt("HellModeLevel" + std::to_string(n), 1);
    last.OpenSeason();
    EXPECT_FALSE(last.isOpened);
    EXPECT_EQ(last.requireText->text, "FINISH ALL LEVELS IN S4!");
    for (int n = 30; n <= 39; ++n) Prefs::SetInt("HellModeLevel" + std::to_string(n), 0);
    Prefs::SetInt("HellModeLevel40", 1);
    last.OpenSeason();
    EXPECT_TRUE(last.isOpened) << "level 40 alone decides the last range";
}

TEST_F(CareerMenuTest, ProgressTotals) {
    // The loop stores levels 0 to 30, which are 31 entries, and the expected 31/50 shows that
    // level 0 counts too.
    for (int n = 0; n < 31; ++n) Prefs::SetInt("HellModeLevel" + std::to_string(n), 1);
    Prefs::SetInt("TotalStarCount", 37);
    Build();
    EXPECT_EQ(seasons_->totalStarText->text, "37/150");
    // 37 of 150 stars is 24.67 percent and is shown as 24, so the value is cut off and not
    // rounded. 31 of 50 levels is exactly 62 percent.
    EXPECT_EQ(seasons_->progressText->text, "%24");
    EXPECT_EQ(seasons_->totalLvlText->text, "31/50");
    EXPECT_EQ(seasons_->progressHellText->text, "%62");
    // Without a star maximum there is nothing to divide by; the percentage has to read 0 in that
    // case.
    for (auto& season : seasons_->seasons) season.maxStar = 0;
    seasons_->CalculateAgain();
    EXPECT_EQ(seasons_->progressText->text, "%0");
}

// ---- the career map
// ------------------------------------------------------------------------------

TEST_F(CareerMenuTest, LevelButtonsArePlayedNextOrLocked) {
    // Levels 1 to 4 are finished, with two stars on level 2 and three on the rest. LastLevel 5
    // makes level 5 the next one to play, and everything from 6 on stays locked.
    for (int n = 1; n <= 4; ++n) {
        Prefs::SetInt("FinishedLevel" + std::to_string(n), 1);
        Prefs::SetInt("LevelScore" + std::to_string(n), n == 2 ? 2 : 3);
    }
    Prefs::SetInt("LastLevel", 5);
    Build();
    menu_->ChangeMode(0);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(Locked(n));
        EXPECT_EQ(Type(n), career::ButtonType::SpecialClick);
        EXPECT_EQ(LevelButton(n).GetComponent<engine::Button>()->colors.normalColor,
                  menu_->SeasonPlayedColor);
    }
    // The star lists count from 0, so entry 1 is level 2: its third place is empty and its second
    // is filled.
    EXPECT_EQ(menu_->starPlaceImageThree[1]->sprite, menu_->emptyStarSprite) << "two stars";
    EXPECT_EQ(menu_->starPlaceImageTwo[1]->sprite, menu_->starSprite);
    EXPECT_FALSE(Locked(5));
    EXPECT_EQ(Type(5), career::ButtonType::SpecialClick);
    EXPECT_EQ(LevelButton(5).GetComponent<engine::Button>()->colors.normalColor,
              menu_->SeasonNextPlayingColor);
    for (int n = 6; n <= 50; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Locked(n));
        EXPECT_EQ(Type(n), career::ButtonType::DeactiveClick);
        // A locked level hides even its first star place, while a finished one shows all three.
        EXPECT_FALSE(StarShown(n, 0));
    }
    EXPECT_TRUE(StarShown(1, 2));
}

// With fifty buttons, a stored 70 is treated as 50, so the last button ends up unlocked and the
// bad value is named in the log.
TEST_F(CareerMenuTest, AStoredLastLevelBeyondTheButtonsIsClampedAndLogged) {
    Prefs::SetInt("LastLevel", 70);
    Build();
    menu_->ChangeMode(0);
    EXPECT_FALSE(Locked(50));
    EXPECT_TRUE(log_->Contains(LogType::Error, "\"LastLevel\" 70 names no level button"));
}

// Level 21 belongs to season 3 (class C); a class B car on display is refused.
TEST_F(CareerMenuTest, ACarOfTheWrongClassIsRefusedForASeason) {
    // Level 21 lies below the stored 30, so progress does not block it and the class check alone
    // causes the refusal.
    Prefs::SetInt("LastLevel", 30);
    Prefs::SetInt("SelectedCar", 6);  // class B
    Build();
    // A dark fade would let the level open within the call. The refusal has to set the fade back
    // to 0 and leave the level unopened.
    menu_->fadeGroup->alpha = 1;
    menu_->StartGame(21);
    EXPECT_TRUE(menu_->carFailPopup->activeSelf());
    EXPECT_EQ(menu_->carFailText->text, "you need C class car for Season 3");
    EXPECT_EQ(menu_->showingClass, static_cast<int>(CarClass::C));
    EXPECT_FLOAT_EQ(menu_->fadeGroup->alpha, 0);
    EXPECT_FALSE(menu_->levelOpened());
    EXPECT_TRUE(
        log_->Contains(LogType::Info, "seçili araçla giremezsin! istenen araç: C sendeki araç: B"));
}

// The fade darkens over frames; the level opens once when it is dark, not on every dark frame.
TEST_F(CareerMenuTest, ALevelStartsOnceAfterTheFade) {
    // Registers the Loading scene with an empty builder, so opening a level has a scene to go to.
    // The chosen level itself is read from AsyncLoad::levelName.
    engine::SceneManager::SetBuildList({{"Loading", [](engine::Scene&) {}, 50}});
    Build();
    menu_->StartGame(2);  // above "LastLevel" (1): nothing
    Frames(30);
    EXPECT_FALSE(menu_->levelOpened());
    menu_->StartGame(1);
    menu_->StartGame(1);  // a second press during the fade starts no second fade
    // The limit of 60 frames ends the loop if the fade never finishes; the assertion after it then
    // reports the failure.
    int frames = 0;
    while (!menu_->levelOpened() && frames < 60) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(menu_->levelOpened());
    EXPECT_EQ(Brumo::AsyncLoad::levelName, "Level1");
    EXPECT_EQ(Prefs::GetInt("SelectedLevel"), 1);
    // Ten more dark frames give a routine that kept running the chance to open the level again.
    // The routine count of 0 and the single "Season One" entry show that it did not.
    Frames(10);
    EXPECT_EQ(engine::World::Get().RunningRoutineCount(), 0u) << "the fade routine has ended";
    EXPECT_TRUE(log_->Contains(LogType::Info, "seçili araçla girebilrisin."));
    EXPECT_EQ(log_->Count(LogType::Info, "Season One"), 1u);
}

// ---- the garage
// ----------------------------------------------------------------------------------

TEST_F(CareerMenuTest, RefuelIsRefusedWithoutCoinsAndOpensTheCoinPopup) {
    Prefs::SetInt("FirstOpen", 1);
    Prefs::SetFloat("PlayerCoin", 4);
    Prefs::SetFloat("GasolineTank0", 40);
    Prefs::SetFloat("CurrentGasoline0", 10);
    Build();
    // The need is tank size less current fuel, 40 - 10 = 30. A litre costs 5 coins, so with 4
    // coins the purchase is refused and neither fuel nor coins change.
    EXPECT_FLOAT_EQ(menu_->CalculatedGasSizeNeed, 30);
    menu_->RefillGasolineOneLiter();
    EXPECT_TRUE(menu_->CoinFailPopup->activeSelf());
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CurrentGasoline0"), 10);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("PlayerCoin"), 4);
    EXPECT_TRUE(log_->Contains(LogType::Info, "User money is not enough for one liter."));

    // Three litres missing at 5 coins: 15 coins fill the tank, without the "purchased" panel.
    Prefs::SetFloat("PlayerCoin", 100);
    Prefs::SetFloat("CurrentGasoline0", 37);
    // Recomputes the missing amount from the changed Prefs, now 40 - 37 = 3. Without this call the
    // purchase would still work from the earlier 30.
    menu_->WriteCarGasolineValues();
    // Only the missing 3 litres are sold, not five: 3 * 5 = 15 coins, which leaves 85.
    menu_->RefillGasolineFiveLiter();
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CurrentGasoline0"), 40);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("PlayerCoin"), 85);
    EXPECT_FALSE(menu_->GasolinePurchasedPanel->activeSelf());
    EXPECT_FALSE(menu_->GasolineFiveLiterPurchasePanel->activeSelf());
    EXPECT_EQ(menu_->userCashText->text, "85");
}

// 39.5 litres of 40 round to the even 40: no refill offered; 38.5 round to 38: 1.5 offered.
TEST_F(CareerMenuTest, TheRefillOfferRoundsHalvesToEven) {
    Prefs::SetFloat("GasolineTank0", 40);
    Prefs::SetFloat("CurrentGasoline0", 39.5f);
    Build();
    EXPECT_FALSE(menu_->fuelBuyButtonGarage->activeSelf());
    // The label shows the rounded fuel, so 39.5 reads as a full tank.
    EXPECT_EQ(menu_->selectedCarGasolineTextGarage->text, "40/40 LT");
    Prefs::SetFloat("CurrentGasoline0", 38.5f);
    // The rounded 38 is below 40, so the refill is offered, yet the missing amount comes from the
    // unrounded value: 40 - 38.5 = 1.5.
    menu_->WriteCarGasolineValues();
    EXPECT_TRUE(menu_->fuelBuyButtonGarage->activeSelf());
    EXPECT_FLOAT_EQ(menu_->CalculatedGasSizeNeed, 1.5f);
    EXPECT_FALSE(GameObject::Find("FuelFrame")->GetComponent<engine::Button>()->enabled());
    Prefs::SetFloat("PlayerCoin", 100);
    menu_->RefillGasolineOneLiter();  // 1.5 missing: one litre is sold
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CurrentGasoline0"), 39.5f);
    EXPECT_FALSE(menu_->fuelBuyButtonGarage->activeSelf()) << "39.5 counts as full again";
    Prefs::SetFloat("CurrentGasoline0", 39.2f);  // 0.8 missing: offered, but no litre is sold
    menu_->WriteCarGasolineValues();
    EXPECT_TRUE(menu_->fuelBuyButtonGarage->activeSelf());
    menu_->RefillGasolineOneLiter();
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CurrentGasoline0"), 39.2f);
    // 95 is the 100 coins less one litre at 5; the second call sold nothing and so cost nothing.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("PlayerCoin"), 95);
}

TEST_F(CareerMenuTest, SteppingThroughTheCarsWrapsAndOwnedCarsShowNoPrice) {
    Own(0);
    Build();
    EXPECT_EQ(menu_->carNameText->text, "Car0");
    // A bool steps through the garage, false back and true forward, so going back from car 0 wraps
    // to car 9. An int argument selects that index directly, so the argument's type decides which
    // overload runs.
    menu_->ChooseCar(false);
    EXPECT_EQ(menu_->selectedCarIndex, 9);
    // The last car costs 1000 * (9 + 1), shown with a thousands separator.
    EXPECT_EQ(menu_->priceText->text, "10,000");
    EXPECT_TRUE(menu_->priceText->gameObject().activeSelf());
    menu_->ChooseCar(true);
    EXPECT_EQ(menu_->selectedCarIndex, 0);
    EXPECT_FALSE(menu_->priceText->gameObject().activeSelf()) << "an owned car shows no price";
    // Gauges: the minimum from car 0 (100 less 30 %), the maximum from the tenth car.
    EXPECT_FLOAT_EQ(menu_->engineSlider->minValue(), 70);
    // The tenth car has index 9 and so a maximum torque of 200 + 9.
    EXPECT_FLOAT_EQ(menu_->engineSlider->maxValue(), 209);
    // Showcased cars lose their sensors.
    GameObject* car = GameObject::Find("Car0");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->transform().Find("ParkSensor"), nullptr);
}

// A stored car index outside the garage, or a table of fewer than ten cars, is clamped and
// logged instead of reading past the lists.
TEST_F(CareerMenuTest, BadGarageIndicesAreClampedAndLogged) {
    // Replaces the ten-car table from SetUp and has to come before Build. The valid indices are
    // then 0 to 2, so the stored 7 becomes 2.
    WriteTables(3);
    Prefs::SetInt("SelectedCar", 7);
    Build();
    EXPECT_EQ(menu_->selectedCarIndex, 2);
    EXPECT_TRUE(log_->Contains(LogType::Error, "\"SelectedCar\" 7 is no garage index (0 to 2)"));
    // Wrapping follows the real number of cars: the step after index 2 leads to 0.
    menu_->ChooseCar(true);
    EXPECT_EQ(menu_->selectedCarIndex, 0);
    EXPECT_FLOAT_EQ(menu_->engineSlider->maxValue(), 202) << "the last car stands in for the tenth";
    EXPECT_TRUE(log_->Contains(LogType::Warning, "fewer than ten"));
    // An index passed directly is refused and not clamped: the selection stays at 0, where
    // clamping would have given 2.
    menu_->ChooseCar(5);
    EXPECT_EQ(menu_->selectedCarIndex, 0);
    EXPECT_TRUE(log_->Contains(LogType::Error, "car index 5 is outside 0 to 2"));
}

// No selected car is stored, so car 0 is on display. It keeps WheelDrive and loses Engine, while
// car 1 still has its Engine.
TEST_F(CareerMenuTest, ShowcasedCarsKeepOnlyTheirWheelAnimation) {
    Build();
    Frame();
    GameObject* shown = GameObject::Find("Car0");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->GetComponent<WheelDrive>(), nullptr);
    EXPECT_EQ(shown->GetComponent<Engine>(), nullptr);
    // Only the car on display was active when the scripts were collected.
    EXPECT_NE(GameObject::FindByPath("Car1")->GetComponent<Engine>(), nullptr);
}

TEST_F(CareerMenuTest, TheLockedCarPopupNamesTheSeasonThatUnlocksTheClass) {
    const struct {
        int car;
        const char* text;
    } rows[] = {{8, "For unlock that car,\n Finish season 4!"},
                {6, "For unlock that car,\n Finish season 3!"},
                {4, "For unlock that car,\n Finish season 2!"},
                {2, "For unlock that car,\n Finish season 1!"},
                {0, "For unlock that car,\n Finish season 1!"}};  // E keeps the last text
    Build();
    // One menu serves all the rows, so their order matters: car 0 comes right after car 2 and is
    // expected to show the text left by it.
    for (const auto& row : rows) {
        menu_->ChooseCar(row.car);
        menu_->OpenCarLockedPopup();
        EXPECT_TRUE(menu_->carLockedPopup->activeSelf());
        EXPECT_EQ(menu_->carLockedText->text, row.text) << row.car;
    }
}

// Hell level 7 opens "Level7"; a level outside the seasons starts without the class check.
TEST_F(CareerMenuTest, HellLevelsAndLevelsOutsideTheSeasons) {
    engine::SceneManager::SetBuildList({{"Loading", [](engine::Scene&) {}, 50}});
    Prefs::SetInt("LastLevelHell", 7);
    Build();
    menu_->fadeGroup->alpha = 1;
    // Mode 1 is hell mode, where the stored LastLevelHell of 7 is what makes level 7 playable.
    menu_->ChangeMode(1);
    menu_->StartGame(7);
    EXPECT_EQ(Brumo::AsyncLoad::levelName, "Level7");
    EXPECT_EQ(Prefs::GetInt("SelectedLevel"), 7);

    // The first half has already opened a level, so the second case starts over with a fresh
    // fixture and menu.
    TearDown();
    SetUp();
    engine::SceneManager::SetBuildList({{"Loading", [](engine::Scene&) {}, 50}});
    Prefs::SetInt("LastLevel", 60);
    Prefs::SetInt("SelectedCar", 9);  // class A: no season below 5 would take it
    Build();
    menu_->fadeGroup->alpha = 1;
    // The stored 60 allows level 55, which lies past the fifty levels of the five seasons, so no
    // class is asked for and the failure popup stays hidden.
    menu_->StartGame(55);
    EXPECT_EQ(Brumo::AsyncLoad::levelName, "Level55");
    EXPECT_FALSE(menu_->carFailPopup->activeSelf());
}

TEST_F(CareerMenuTest, BonusLevelsAndRushMaps) {
    engine::SceneManager::SetBuildList({{"Loading", [](engine::Scene&) {}, 50}});
    Build();
    menu_->StartBonusLevel("_levelTruck");  // not open: nothing
    EXPECT_FALSE(menu_->levelOpened());
    menu_->ChangeMode(1);
    // In hell mode the unlock key has "Hell" appended. That longer name is also stored as the last
    // bonus, while the level to load keeps the plain name.
    Prefs::SetInt("_levelTruckHell", 1);
    menu_->StartBonusLevel("_levelTruck");
    EXPECT_TRUE(menu_->levelOpened());
    // A static member, so the value is shared by all menus and not tied to the one just built.
    EXPECT_TRUE(MenuManagement::isBonus);
    EXPECT_EQ(Prefs::GetInt("SelectedLevel"), 2);
    EXPECT_EQ(Prefs::GetString("LastBonusName"), "_levelTruckHell");
    EXPECT_EQ(Brumo::AsyncLoad::levelName, "_levelTruck");

    TearDown();
    SetUp();
    engine::SceneManager::SetBuildList({{"Loading", [](engine::Scene&) {}, 50}});
    Build();
    // Index 0 is the bus. Without the stored licence the call only shows the popup and logs the
    // refusal.
    menu_->SelectRushModeCar(0);
    EXPECT_TRUE(menu_->rushFailPopup->activeSelf());
    EXPECT_EQ(menu_->rushFailText->text,
              "For unlock bus rush mode, you have to play bus bonus in career mode");
    EXPECT_TRUE(log_->Contains(LogType::Info, "you cant enter bus mode."));
    EXPECT_FALSE(menu_->levelOpened());
    Prefs::SetInt("busLicense", 1);
    // Stores a level other than 0 first, so that the check below can show that starting a rush map
    // resets it.
    Prefs::SetInt("SelectedLevel", 9);
    menu_->SelectRushModeCar(0);
    EXPECT_TRUE(menu_->levelOpened());
    EXPECT_EQ(Prefs::GetInt("SelectedLevel"), 0);
    EXPECT_EQ(Brumo::AsyncLoad::levelName, "infinite_BUS");
}

// A season's unlock animation plays the first time its page is reached after it opened; later
// the lock cover is just hidden.
TEST_F(CareerMenuTest, ASeasonsUnlockAnimationPlaysOnce) {
    // 25 stars and a class D car meet both conditions of the second season, so it is already open
    // when its page is checked.
    Prefs::SetInt("TotalStarCount", 25);
    Own(2);
    Build();
    GameObject& cover = GameObject::Create("Cover", TransformKind::Rect);
    auto& animator = cover.AddComponent<engine::Animator>();
    // Switched off so that the check can see CheckSeason switch it on.
    animator.set_enabled(false);
    seasons_->seasons[1].lockedScreen = &cover;
    seasons_->CheckSeason(1);
    EXPECT_TRUE(animator.enabled());
    EXPECT_EQ(Prefs::GetInt("S1Anim"), 1);
    EXPECT_EQ(Prefs::GetInt("LastSeason"), 1);
    EXPECT_TRUE(cover.activeSelf());
    // 2.5 seconds at 60 frames per second are 150 frames, with two more as a margin for the hiding
    // to take place.
    Frames(static_cast<int>(2.5 * 60) + 2);
    EXPECT_FALSE(cover.activeSelf()) << "hidden 2.5 s later";
    // Restores the cover and the animator to their starting state. S1Anim is now stored as 1, so
    // the second check hides the cover at once and leaves the animator off.
    cover.SetActive(true);
    animator.set_enabled(false);
    seasons_->CheckSeason(1);
    EXPECT_FALSE(animator.enabled());
    EXPECT_FALSE(cover.activeSelf());
}

// The pages start at the stored season, off to the right; a move slides the current page in,
// hiding the arrows for 0.8 s; the last page has no right arrow.
TEST_F(CareerMenuTest, SeasonPagesSlideAndTheArrowsFollow) {
    Prefs::SetInt("LastSeason", 1);
    Build();
    GameObject& pages = GameObject::Create("Pages", TransformKind::Rect);
    for (int i = 0; i < 5; ++i) GameObject::Create("Page", pages.transform(), TransformKind::Rect);
    GameObject& left = GameObject::Create("Left");
    GameObject& right = GameObject::Create("Right");
    auto& stage = pages.AddComponent<career::stageChange>();
    stage.solOk = &left;
    stage.sagOk = &right;
    // Reads the horizontal position of page i afresh on each call, so one helper serves before and
    // after the slide.
    const auto x = [&](int i) {
        return pages.transform().GetChild(i)->gameObject().rectTransform()->anchoredPosition.x;
    };
    // The page before the stored season is parked at -850 on the left, and the season's own page
    // starts at 850 and slides to 0.
    stage.OpenSeason();
    EXPECT_EQ(stage.selectedPage, 1);
    EXPECT_FLOAT_EQ(x(0), -850);
    EXPECT_FLOAT_EQ(x(1), 850);
    Frames(120);
    // The slide only has to come within one unit of the centre. Page 1 has a neighbour on both
    // sides, so both arrows are visible afterwards.
    EXPECT_NEAR(x(1), 0, 1);
    EXPECT_TRUE(left.activeSelf());
    EXPECT_TRUE(right.activeSelf());

    stage.rightMenu();
    EXPECT_EQ(stage.yon, 1);
    Frame();
    EXPECT_FALSE(left.activeSelf());
    EXPECT_FALSE(right.activeSelf());
    // 60 frames are one second, longer than the 0.8 seconds for which the arrows stay hidden.
    Frames(60);
    EXPECT_TRUE(right.activeSelf());
    // From page 2 the three calls lead to 3, then 4, then stay at 4; the last page is a stop and
    // does not wrap like the garage does.
    stage.rightMenu();
    stage.rightMenu();
    stage.rightMenu();  // already on the last page
    EXPECT_EQ(stage.selectedPage, 4);
    Frames(60);
    EXPECT_FALSE(right.activeSelf());
    EXPECT_TRUE(left.activeSelf());
    stage.leftMenu();
    // The field yon holds the direction of the last move, 1 for right and -1 for left.
    EXPECT_EQ(stage.yon, -1);
    EXPECT_EQ(stage.selectedPage, 3);
}

}  // namespace career_menu_test
