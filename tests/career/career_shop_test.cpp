/*
 * Builds a small garage, shop and prize wheel in code, drives them through the calls a button or
 * trigger would make, and checks the results in stored preferences, panels and button labels.
 * SetUp prepares in-memory preferences, a temporary data folder and ten car prefabs; BuildGarage
 * then creates the store, menu and shop, and BuildWheel adds the wheel on top of that. Objects are
 * wired first and a frame is run afterwards, so that their start code finds the references filled
 * in. Preferences outlive a world reset, and the cooldown tests use this to imitate quitting and
 * starting again.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "career/car_upgrades.h"
#include "career/data_manager.h"
#include "career/lucky_wheel.h"
#include "career/menu_management.h"
#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/wall_clock.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace career_shop_test {

namespace fs = std::filesystem;
using career::CarUpgradesAndPurchase;
using career::LuckyWheel;
using career::LuckyWheelDetector;
using career::MenuManagement;
using career::TimeManager;
using engine::GameObject;
using engine::Prefs;
using engine::TransformKind;
using testing_support::Frame;
using testing_support::Frames;

// Garage index i: class E for 0-1, D for 2-3, C for 4-5, B for 6-7, A for 8-9. Engine 100 to
// 200, brakes 10 to 60, steering 20 to 45.
std::string CarTable() {
    // Each row depends on the index only through its name, price and class. Index 2 gives Car2, a
    // price of 1000 * 3 = 3000 and class number 4 - 2 / 2 = 3; integer division puts two
    // neighbouring cars in each class. The doubled braces are how fmt writes a literal brace.
    std::string rows;
    for (int i = 0; i < 10; ++i) {
        if (!rows.empty()) rows += ",";
        rows += fmt::format(
            R"({{"carName": "Car{}", "neededCoinForUnlock": {}, "currentGasolineTankSize": 40,)"
            R"( "MAX_GASOLINE_TANK_SIZE": 80, "minEngineTorque": 100, "maxEngineTorque": 200,)"
            R"( "currentEngineTorque": 110, "minBrakePower": 10, "maxBrakePower": 60,)"
            R"( "currentBrakePower": 10, "minSteerAngle": 20, "maxSteerAngle": 45,)"
            R"( "currentSteerAngle": 20, "carClass": {}, "carType": 0}})",
            i, 1000 * (i + 1), 4 - i / 2);
    }
    return R"({"cars": [)" + rows + "]}";
}

// Has no behaviour of its own; it only gives the registered car prefabs a component of this type.
class WheelDrive final : public engine::Component {};

// Holds the garage scene shared by the shop, wheel and cooldown tests. The raw pointers do not own
// anything: they refer to components of objects in the world and stay null until BuildGarage has
// run.
class CareerShopTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name only after the call. That is why root_ is assigned
        // below it.
        std::string pattern = (fs::temp_directory_path() / "brumo-shop-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        engine::Resources::SetRoot(root_);
        fs::create_directories(root_ / "DataJsons");
        // The stream is a temporary that closes at the end of the statement, so the table is
        // complete on disk before a test creates the DataManager.
        std::ofstream(root_ / "DataJsons" / "CARDATA.json") << CarTable();
        std::ofstream(root_ / "DataJsons" / "LEVELDATA.json") << R"({"levelList": []})";
        for (int i = 0; i < 10; ++i) {
            engine::Templates::Register("CarPrefabs/Car" + std::to_string(i), TransformKind::Plain,
                                        [](GameObject& root) { root.AddComponent<WheelDrive>(); });
        }
    }
    void TearDown() override {
        LogFixture::TearDown();
        // The error_code overload reports a failed removal through ec instead of throwing, so a
        // leftover folder cannot fail a test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Popups and panels start inactive, so a later activeSelf() of true shows that the code under
    // test opened them.
    static GameObject& Hidden(const std::string& name) {
        GameObject& go = GameObject::Create(name);
        go.SetActive(false);
        return go;
    }
    // The label is a child object, not part of the button's own object, which is why TextOf looks
    // it up among the children.
    static engine::Button& ButtonWithText(const std::string& name) {
        GameObject& go = GameObject::Create(name, TransformKind::Rect);
        GameObject::Create("Text", go.transform(), TransformKind::Rect)
            .AddComponent<engine::Text>();
        return go.AddComponent<engine::Button>();
    }
    static std::string TextOf(const engine::Ref<engine::Button>& b) {
        return b->gameObject().GetComponentInChildren<engine::Text>(true)->text;
    }

    // The store, the garage menu and the shop (first start: 5000 coins, class E unlocked).
    void BuildGarage() {
        {
            // The hold covers only the creation of the DataManager. The block ends it before the
            // menu and the shop are created.
            engine::DeferredActivation hold;
            GameObject::Create("DataManager").AddComponent<career::DataManager>();
        }
        menu_ = &GameObject::Create("Menu").AddComponent<MenuManagement>();
        menu_->carLockedPopup = &Hidden("CarLockedPopup");
        menu_->carLockedText =
            &GameObject::Create("CarLockedText", TransformKind::Rect).AddComponent<engine::Text>();
        menu_->CoinFailPopup = &Hidden("CoinFailPopup");
        shop_ = &GameObject::Create("Shop").AddComponent<CarUpgradesAndPurchase>();
        shop_->engineUpgradeButton = &ButtonWithText("EngineUpgrade");
        shop_->brakeUpgradeButton = &ButtonWithText("BrakeUpgrade");
        shop_->buyButton = &ButtonWithText("Buy");
        shop_->engineBuyPanel = &Hidden("EngineBuyPanel");
        shop_->brakeBuyPanel = &Hidden("BrakeBuyPanel");
        shop_->engineUpgradeFinishImage = &Hidden("EngineFinish");
        shop_->brakeUpgradeFinishImage = &Hidden("BrakeFinish");
        shop_->UnlockedImageCarClass = &Hidden("ClassLocked");
        // Runs only after the fields above are set, so the shop's first frame sees its buttons and
        // panels.
        Frame();
        ASSERT_NE(career::DataManager::instance(), nullptr);
    }
    // Coins are stored as a float. The tests can still compare them with EXPECT_EQ because the
    // whole amounts used here are represented exactly.
    static float Coins() { return Prefs::GetFloat("PlayerCoin"); }

    fs::path root_;
    MenuManagement* menu_ = nullptr;
    CarUpgradesAndPurchase* shop_ = nullptr;
};

// ---- upgrades -------------------------------------------------------------------------------

TEST_F(CareerShopTest, FiveEngineStepsReachTheMaximumAndASixthOpensNothing) {
    BuildGarage();
    // Written after the garage is built, because the first start grants its own 5000 coins and the
    // test needs exactly five prices.
    Prefs::SetFloat("PlayerCoin", 25000);
    Prefs::DeleteKey("EngineTorqueCar0");  // no stored value: the first step starts at the minimum
    // A step is a fifth of the range between minimum and maximum: (200 - 100) / 5 = 20. With no
    // stored value the first purchase gives 100 + 20 = 120 and the fifth gives 200.
    const float expected[] = {120, 140, 160, 180, 200};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        // Upgrade only opens the confirmation panel; Buy takes the coins, stores the new value and
        // index, and closes the panel again.
        shop_->UpgradeEngineTorque();
        EXPECT_TRUE(shop_->engineBuyPanel->activeSelf());
        shop_->BuyEngineUpgrade();
        EXPECT_FALSE(shop_->engineBuyPanel->activeSelf());
        EXPECT_FLOAT_EQ(Prefs::GetFloat("EngineTorqueCar0"), expected[step]);
        EXPECT_EQ(Prefs::GetInt("EngineUpgradeIndexCar0"), step + 1);
    }
    EXPECT_EQ(Prefs::GetFloat("EngineTorqueCar0"), 200.0f) << "exactly the maximum";
    EXPECT_EQ(Coins(), 0.0f) << "five steps of 5000";
    EXPECT_EQ(TextOf(shop_->engineUpgradeButton), "");
    EXPECT_TRUE(shop_->engineUpgradeFinishImage->activeSelf());
    shop_->UpgradeEngineTorque();
    EXPECT_FALSE(shop_->engineBuyPanel->activeSelf()) << "the line is at its last step";
    // The balance was 0 after five steps, so a refusal then could have been for lack of coins.
    // With one full price available, only the step limit can explain that index and balance stay
    // unchanged.
    Prefs::SetFloat("PlayerCoin", 5000);
    shop_->BuyEngineUpgrade();
    EXPECT_EQ(Prefs::GetInt("EngineUpgradeIndexCar0"), 5);
    EXPECT_EQ(Coins(), 5000.0f) << "nothing is sold past the last step";
}

TEST_F(CareerShopTest, StepsFromTheBaseValueAndEveryLineReachesItsMaximum) {
    BuildGarage();
    // Three lines of five steps at 5000 each cost 75000, so the final balance of 0 shows that all
    // fifteen purchases were charged.
    Prefs::SetFloat("PlayerCoin", 75000);
    shop_->CalculateValues("Car0");  // writes the base values: engine 110, brakes 10, steering 20
    EXPECT_EQ(Prefs::GetFloat("EngineTorqueCar0"), 110.0f);
    for (int i = 0; i < 5; ++i) {
        shop_->BuyEngineUpgrade();
        shop_->BuyBrakeUpgrade();
        shop_->BuySteerUpgrade();
    }
    // The step size comes from the range and not from the distance left to the maximum: 110 + 5 *
    // 20 = 210. Brakes go from 10 in steps of (60 - 10) / 5 = 10 to 60, and steering from 20 in
    // steps of (45 - 20) / 5 = 5 to 45.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("EngineTorqueCar0"), 210) << "from the base, in fifths";
    EXPECT_EQ(Prefs::GetFloat("BrakeTorqueCar0"), 60.0f);
    EXPECT_EQ(Prefs::GetFloat("SteerAngleCar0"), 45.0f);
    EXPECT_EQ(Coins(), 0.0f);
}

TEST_F(CareerShopTest, AnUpgradeWithoutCoinsIsRefused) {
    BuildGarage();
    // One coin short of the price, the closest balance that must still be refused.
    Prefs::SetFloat("PlayerCoin", 4999);
    Prefs::DeleteKey("EngineTorqueCar0");
    shop_->UpgradeEngineTorque();
    shop_->BuyEngineUpgrade();
    EXPECT_EQ(Prefs::GetInt("EngineUpgradeIndexCar0"), 0);
    // The key was deleted above and a missing float reads as 0, so this shows that the refused
    // purchase stored no torque.
    EXPECT_EQ(Prefs::GetFloat("EngineTorqueCar0"), 0.0f);
    EXPECT_EQ(Coins(), 4999.0f);
    EXPECT_TRUE(menu_->CoinFailPopup->activeSelf());
    EXPECT_TRUE(shop_->engineBuyPanel->activeSelf()) << "the panel stays open";

    // Exactly the price is enough and leaves nothing.
    Prefs::SetFloat("PlayerCoin", 5000);
    // Buying works without opening the brake panel first. The "+" label afterwards means that the
    // line still has steps to sell, while a finished line has an empty label.
    shop_->BuyBrakeUpgrade();
    EXPECT_EQ(Prefs::GetInt("BrakeUpgradeIndexCar0"), 1);
    EXPECT_EQ(Coins(), 0.0f);
    EXPECT_EQ(TextOf(shop_->brakeUpgradeButton), "+");
}

// ---- buying cars ----------------------------------------------------------------------------

TEST_F(CareerShopTest, ALockedClassCarIsRefusedWithTheLockedCarPopup) {
    BuildGarage();
    Prefs::SetFloat("PlayerCoin", 100000);
    menu_->ChooseCar(2);  // class D, locked on a first start
    // Makes sure the class really is locked, since otherwise the refusal below would prove
    // nothing. Only the value 1 counts as unlocked or owned, so the checks compare against 1 and
    // not against 0.
    ASSERT_NE(Prefs::GetInt("CarClassD"), 1);
    shop_->PurchaseCar();
    EXPECT_NE(Prefs::GetInt("CarCar2"), 1);
    EXPECT_EQ(Coins(), 100000.0f);
    EXPECT_TRUE(menu_->carLockedPopup->activeSelf());
    EXPECT_EQ(menu_->carLockedText->text, "For unlock that car,\n Finish season 1!");

    // Once the class is unlocked the same car is sold for its price.
    Prefs::SetInt("CarClassD", 1);
    shop_->PurchaseCar();
    EXPECT_EQ(Prefs::GetInt("CarCar2"), 1);
    // Car2 costs 1000 * (2 + 1) = 3000, which leaves 97000 of the 100000 coins. The earlier
    // refused attempt must not have cost anything for this to hold.
    EXPECT_EQ(Coins(), 97000.0f);
    EXPECT_EQ(TextOf(shop_->buyButton), "NEXT");
    // Ownership is stored under "Car" plus the car's name, but the fuel level under the bare
    // garage index. The 40 is the table's current tank size, not its maximum of 80.
    EXPECT_EQ(Prefs::GetFloat("CurrentGasoline2"), 40.0f) << "a full tank";
}

TEST_F(CareerShopTest, CheckCarOfALockedClassShowsTheLock) {
    BuildGarage();
    // Garage index 4 is a class C car, which a first start leaves locked.
    menu_->ChooseCar(4);
    shop_->CheckCar();
    EXPECT_EQ(TextOf(shop_->buyButton), " ");
    EXPECT_TRUE(shop_->UnlockedImageCarClass->activeSelf());
}

TEST_F(CareerShopTest, APrizeListInAnotherOrderFillsTheTankUnderTheGarageIndex) {
    BuildGarage();
    const auto& table = career::DataManager::instance()->carData.cars;
    // Position 1 of this list holds garage car 3. Filling the tank by list position would write
    // CurrentGasoline1, and filling it by garage index writes CurrentGasoline3, so the two can be
    // told apart below.
    const std::vector<career::Car> prizes = {table[7], table[3]};
    menu_->selectedCarIndex = 1;
    shop_->GiveCarReward(1, prizes[1].carClass, prizes);
    EXPECT_EQ(Prefs::GetInt("CarCar3"), 1);
    EXPECT_EQ(Prefs::GetInt("RewardCarCar3"), 1);
    EXPECT_EQ(Prefs::GetFloat("CurrentGasoline3"), 40.0f);
    EXPECT_EQ(Prefs::GetFloat("GasolineTank3"), 40.0f);
    EXPECT_FALSE(Prefs::HasKey("CurrentGasoline1"));
    EXPECT_EQ(menu_->selectedCarIndex, 1) << "the car on display is restored";
}

// ---- the wheel ------------------------------------------------------------------------------

TEST(LuckyWheelOdds, SegmentTwoIsRareAndTheOthersShareTheRest) {
    // A fixed seed repeats the same draws on every run, so the tolerances below cannot fail by
    // chance from one run to the next.
    engine::Random::InitState(7);
    constexpr int kDraws = 200000;
    // Segments are numbered from 1 to 8, so slot 0 stays unused. The ASSERT checks in the loop
    // stop the test before an out-of-range segment could index past the array.
    int counts[9] = {};
    for (int i = 0; i < kDraws; ++i) {
        const int a = LuckyWheel::ChooseSegment();
        ASSERT_GE(a, 1);
        ASSERT_LE(a, 8);
        ++counts[a];
    }
    // Segment 2 has a probability of 5 / 71, about 0.070. The remaining 66 / 71 is split evenly
    // over seven segments, which gives 66 / 497, about 0.133, for each of them.
    EXPECT_NEAR(counts[2] / double(kDraws), 5.0 / 71, 0.003);
    for (int a = 1; a <= 8; ++a) {
        if (a != 2) {
            EXPECT_NEAR(counts[a] / double(kDraws), 66.0 / 497, 0.004) << a;
        }
    }
}

TEST(LuckyWheelText, CountdownShowsHoursModulo24) {
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. In the next case 25 hours wrap around to
    // 1, and in the last one the half second is cut off, not rounded up to a full hour.
    EXPECT_EQ(LuckyWheel::CountdownText(3725), "1:02:05");
    EXPECT_EQ(LuckyWheel::CountdownText(25 * 3600 + 61), "1:01:01");
    EXPECT_EQ(LuckyWheel::CountdownText(3599.5f), "0:59:59");
}

// Eight segments of coin prizes ("100" to "800", "5000" at segment 0 is a car prize's fallback)
// on a wheel whose clip turns it; pegs between them; the pointer above.
class WheelTest : public CareerShopTest {
protected:
    // With car_segment set, segment 3 carries a car prize in place of its 300 coins; the other
    // segments are the same in both layouts.
    void BuildWheel(bool car_segment) {
        BuildGarage();
        GameObject& clock = GameObject::Create("TimeManager");
        time_ = &clock.AddComponent<TimeManager>();
        GameObject& wheel_object = GameObject::Create("WheelRoot");
        wheel_ = &wheel_object.AddComponent<LuckyWheel>();
        GameObject& turning = GameObject::Create("Wheel", wheel_object.transform());
        auto& wheel_animator = turning.AddComponent<engine::Animator>();
        wheel_animator.rotationPerSecond = 700;
        wheel_animator.set_enabled(false);
        wheel_->wheel_Animator = &wheel_animator;
        GameObject& image = GameObject::Create("WheelImage", turning.transform());
        wheel_->wheelImage = &image.transform();
        constexpr float kPi = 3.14159265f;
        for (int k = 0; k < 8; ++k) {
            // Segment 0 is worth 800 because segment 8 and segment 0 are the same place on the
            // wheel; segment k from 1 to 7 is worth 100 * k.
            const std::string name =
                car_segment && k == 3 ? "Car" : std::to_string(100 * (k == 0 ? 8 : k));
            career::Rewards prize;
            prize.rewardName = name;
            prize.rewardType = name == "Car" ? career::RewardType::Car : career::RewardType::Coin;
            prize.rewardAmount = name == "Car" ? 0 : std::stoi(name);
            wheel_->rewards.push_back(prize);
            // The negative angle places the segments clockwise from the top at radius 1. Segment 0
            // lies at 23.5 degrees, about (0.40, 0.92), and segment 2 at 113.5 degrees. Pegs sit
            // at whole multiples of 45 degrees, so each box lies close to the middle between two
            // pegs.
            const float segment = -(static_cast<float>(k) * 45 + 23.5f) * kPi / 180;
            GameObject& box = GameObject::Create(name, image.transform());
            box.transform().localPosition = {-std::sin(segment), std::cos(segment), 0};
            box.AddComponent<engine::BoxCollider2D>().size = {0.2f, 0.2f};
            box.SetActive(false);
            wheel_->rewardColliders.emplace_back(box.GetComponent<engine::BoxCollider2D>());
            const float peg = -static_cast<float>(k) * 45 * kPi / 180;
            GameObject& dot = GameObject::Create("dot" + std::to_string(k), image.transform());
            dot.transform().localPosition = {-std::sin(peg), std::cos(peg), 0};
            dot.AddComponent<engine::BoxCollider2D>().size = {0.1f, 0.1f};
        }
        // Appended after the eight segments, so it has index 8 in rewards and no matching entry in
        // rewardColliders. The pointer can therefore never land on it.
        career::Rewards fallback;
        fallback.rewardName = "5000";
        fallback.rewardAmount = 5000;
        wheel_->rewards.push_back(fallback);
        GameObject& pointer = GameObject::Create("Pointer", wheel_object.transform());
        // The same point as peg 0 on the unturned wheel, so pegs and prize boxes pass through the
        // pointer's trigger as the wheel turns.
        pointer.transform().localPosition = {0, 1, 0};
        auto& trigger = pointer.AddComponent<engine::BoxCollider2D>();
        trigger.isTrigger = true;
        trigger.size = {0.1f, 0.1f};
        wheel_->imlec_Animator = &pointer.AddComponent<engine::Animator>();
        detector_ = &pointer.AddComponent<LuckyWheelDetector>();
        detector_->carUpgrades = shop_;
        detector_->rewardPanel = &Hidden("RewardPanel");
        detector_->coinRewardPanel = &Hidden("CoinRewardPanel");
        detector_->carRewardPanel = &Hidden("CarRewardPanel");
        detector_->coinRewardText =
            &GameObject::Create("CoinText", TransformKind::Rect).AddComponent<engine::Text>();
        detector_->carRewardText =
            &GameObject::Create("CarText", TransformKind::Rect).AddComponent<engine::Text>();
        wheel_->spinAgainText =
            &GameObject::Create("SpinAgain", TransformKind::Rect).AddComponent<engine::Text>();
        Frame();
    }
    // Spins and waits until the wheel has stopped (5.4 s of slowing down).
    void Spin() {
        wheel_->SpinButton();
        ASSERT_TRUE(wheel_->isStart);
        // 360 frames at 60 per second are 6 seconds, a little more than the slowing down takes.
        Frames(60 * 6);
        ASSERT_FALSE(wheel_->isStart);
    }

    TimeManager* time_ = nullptr;
    LuckyWheel* wheel_ = nullptr;
    LuckyWheelDetector* detector_ = nullptr;
};

TEST_F(WheelTest, TheSegmentUnderThePointerIsPaidOnlyOnClaim) {
    BuildWheel(false);
    const float before = Coins();
    engine::Random::InitState(3);
    Spin();
    // The chosen segment runs from 1 to 8, while the prizes were built from 0 to 7. Segment 8
    // becomes 0 and is worth 800; segment 3 stays 3 and is worth 300. Deriving the prize this way
    // keeps the test independent of what the seed happens to draw.
    const int segment = wheel_->chosenSegment % 8;
    const int prize = 100 * (segment == 0 ? 8 : segment);
    EXPECT_TRUE(detector_->rewardPanel->activeSelf());
    EXPECT_TRUE(detector_->coinRewardPanel->activeSelf());
    EXPECT_EQ(detector_->coinRewardText->text, fmt::format("You earned {} C !", prize));
    EXPECT_EQ(Coins(), before) << "nothing is paid before the claim";
    EXPECT_FALSE(wheel_->isButtonPressed);
    detector_->GetRewardCoin();
    EXPECT_EQ(Coins(), before + static_cast<float>(prize));
    // The panel's claim can be pressed again, so a second call must leave the balance as it is.
    detector_->GetRewardCoin();
    EXPECT_EQ(Coins(), before + static_cast<float>(prize)) << "paid once";
    EXPECT_EQ(Prefs::GetInt("SpinCount"), 1);
    EXPECT_FALSE(wheel_->isCanSpin);

    // Refused while the count is 1; the second spin starts the hour.
    wheel_->SpinButton();
    EXPECT_FALSE(wheel_->isStart);
    // Lifts the refusal, so that Spin, which asserts that the wheel starts, can run a second time.
    wheel_->RewardedSpin();
    Spin();
    EXPECT_EQ(Prefs::GetInt("SpinCount"), 2);
    EXPECT_TRUE(wheel_->isTimerStartForNextSpin);
    EXPECT_TRUE(time_->isLuckyWheelTimerStarted);
    Frame();
    // This text requires at least 3599 but less than 3600 seconds on the timer, so the hour must
    // have begun near the end of the second spin and not when its button was pressed.
    EXPECT_EQ(wheel_->spinAgainText->text, "0:59:59");
}

TEST_F(WheelTest, ACarSegmentWithEveryCarBoughtPaysTheCoinPrize) {
    BuildWheel(true);
    for (const career::Car& car : detector_->availableCars()) {
        Prefs::SetInt("Car" + car.carName, 1);  // all bought during this visit
    }
    // The detector still believes that a car can be won, although every car in its list has just
    // been marked as owned. The trigger call below has to notice this by itself.
    ASSERT_TRUE(detector_->isCarAvailable);
    wheel_->isButtonPressed = true;
    engine::BoxCollider2D* car_segment = wheel_->rewardColliders[3].get();
    ASSERT_EQ(car_segment->gameObject().name(), "Car");
    // Called directly, without a spin, so the test does not depend on where the wheel stops. A
    // CarIndex of -1 stands for no car, and the amount comes from the fallback prize.
    detector_->OnTriggerEnter2D(*car_segment);
    EXPECT_EQ(detector_->CarIndex, -1);
    EXPECT_EQ(detector_->Amount, 5000.0f);
    EXPECT_TRUE(detector_->coinRewardPanel->activeSelf());
    EXPECT_FALSE(detector_->isCarAvailable);
}

TEST_F(WheelTest, ACarPrizeAlreadyBoughtIsNeverGivenTwice) {
    // Set before the scene is built, so class D is already unlocked when the wheel's objects
    // start.
    Prefs::SetInt("CarClassD", 1);
    BuildWheel(true);
    auto& cars = detector_->availableCars();
    // One car left to win besides the ones the player is about to buy.
    ASSERT_GE(cars.size(), 2u);
    // Starts at 1 so that only the first car stays unowned. The size check above guarantees that
    // the last index, used for CarIndex below, is an owned car and not that first one.
    for (std::size_t i = 1; i < cars.size(); ++i) Prefs::SetInt("Car" + cars[i].carName, 1);
    // A copy, because cars refers to the detector's own list and the claim below empties it.
    const std::string left = cars[0].carName;
    detector_->CarIndex = static_cast<int>(cars.size()) - 1;  // a car bought during the run
    detector_->GetRewardCar();
    EXPECT_EQ(Prefs::GetInt("RewardCar" + left), 1) << "the car not yet owned instead";
    EXPECT_TRUE(detector_->availableCars().empty());
    EXPECT_FALSE(detector_->isCarAvailable);

    // With none left the claim pays the wheel's coin prize.
    const float before = Coins();
    // Index 0 looks valid but the list is empty, so the claim must check the list before using the
    // index.
    detector_->CarIndex = 0;
    detector_->GetRewardCar();
    EXPECT_EQ(Coins(), before + 5000);
    EXPECT_EQ(detector_->CarIndex, -1);

    // The developer key with no car left is ignored.
    engine::Input::InjectKeyPress(engine::KeyCode::G);
    // The injected key press is handled during a frame; without one the check below would pass
    // without testing anything.
    Frame();
    EXPECT_EQ(detector_->CarIndex, -1);
}

// ---- the cooldown clock ---------------------------------------------------------------------

constexpr std::int64_t kT0 = 1'800'000'000;  // 2027-01-15T08:00:00Z

class CooldownTest : public CareerShopTest {
protected:
    // The frame lets the new TimeManager start and read its stored state, but also counts as one
    // tick, so a restored timer is already 1/60 second lower when this returns.
    TimeManager& StartClock() {
        TimeManager& clock = GameObject::Create("TimeManager").AddComponent<TimeManager>();
        Frame();
        return clock;
    }
};

TEST_F(CooldownTest, RestartSubtractsTheTimeClosedButNeverMoreThanIsLeftOrLessThanNothing) {
    // In each case the timer stands at 3600 when the game quits. Five minutes give 3600 - 300 =
    // 3300; a negative difference counts as no time at all and leaves 3600; 7200 seconds exceed
    // what is left and give 0.
    struct Case {
        const char* name;
        std::int64_t closed_for;  // wall-clock seconds between the quit and the start
        float left;
    };
    const Case cases[] = {
        {"five minutes closed", 300, 3300},
        {"clock moved back a day", -86400, 3600},
        {"clock moved forward two hours", 7200, 0},
        {"a new time zone changes nothing: the instant is UTC", 0, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both the world and the preferences, so no case sees a timer or spin count from
        // the one before.
        engine::World::Get().Reset();
        Prefs::DeleteAll();
        engine::WallClock::SetOverride(kT0);
        {
            TimeManager& clock = StartClock();
            clock.InitLuckyWheelTimer(3600, true);  // the second spin starts the hour
            // The timer is started without a wheel here, so the spin count that a second spin
            // would leave behind is written by hand.
            Prefs::SetInt("SpinCount", 2);
            engine::World::Get().SendApplicationQuit();
        }
        EXPECT_EQ(Prefs::GetString("DateTimeNow"), "2027-01-15T08:00:00Z");
        // Only the world is reset this time. The preferences stay and are what the next
        // TimeManager restores from.
        engine::World::Get().Reset();
        engine::WallClock::SetOverride(kT0 + c.closed_for);
        TimeManager& clock = StartClock();
        EXPECT_TRUE(clock.isLuckyWheelTimerStarted);
        EXPECT_NEAR(clock.luckyWheelTimer, c.left - 1.0f / 60, 1e-3);
    }
}

TEST_F(CooldownTest, APauseStoresTheClockAndSavesIt) {
    engine::WallClock::SetOverride(kT0);
    TimeManager& clock = StartClock();
    clock.InitLuckyWheelTimer(3600, true);
    Prefs::SetInt("SpinCount", 2);
    Frames(60);
    // Leaves no unsaved changes, so the check after the pause shows that the pause itself wrote
    // something.
    Prefs::Save();
    engine::WallClock::SetOverride(kT0 + 60);
    engine::World::Get().SendApplicationPause(true);
    // The running timer follows frames, not the wall clock: 60 frames take off one second although
    // the clock was moved by 60. The tolerance absorbs the rounding of sixty small float
    // subtractions.
    EXPECT_NEAR(Prefs::GetFloat("SpinTimer"), 3599, 0.05);
    EXPECT_EQ(Prefs::GetString("DateTimeNow"), "2027-01-15T08:01:00Z");
    EXPECT_FALSE(Prefs::GetString("ExpectedResult").empty());
    EXPECT_TRUE(Prefs::HasUnsavedChanges());
    Frame();
    EXPECT_FALSE(Prefs::HasUnsavedChanges()) << "saved on the next frame";

    // Killed in the background: the next start counts from the pause.
    engine::World::Get().Reset();
    engine::WallClock::SetOverride(kT0 + 660);
    TimeManager& again = StartClock();
    // The wall clock moved by 660 - 60 = 600 seconds since the pause, and 3599 - 600 = 2999; the
    // frame in StartClock takes off one more tick.
    EXPECT_NEAR(again.luckyWheelTimer, 2999 - 1.0f / 60, 0.05);
}

TEST_F(CooldownTest, NoClockIsStoredOutsideACooldown) {
    engine::WallClock::SetOverride(kT0);
    StartClock();
    engine::World::Get().SendApplicationQuit();
    EXPECT_FALSE(Prefs::HasKey("ExpectedResult"));
    // So a later second spin starts a full hour.
    engine::World::Get().Reset();
    // 5000 seconds are longer than the whole cooldown, so a clock stored by the earlier quit would
    // have used up the hour.
    engine::WallClock::SetOverride(kT0 + 5000);
    TimeManager& clock = StartClock();
    clock.InitLuckyWheelTimer(3600, true);
    // Exact equality holds because no frame runs between starting the timer and reading it.
    EXPECT_EQ(clock.luckyWheelTimer, 3600.0f);
}

TEST(UtcInstants, RoundTripAndRejectLocalText) {
    EXPECT_EQ(TimeManager::InstantText(kT0), "2027-01-15T08:00:00Z");
    EXPECT_EQ(TimeManager::ParseInstant("2027-01-15T08:00:00Z"), kT0);
    // Text without a UTC marker names no definite instant, so it is rejected instead of being read
    // in some time zone. The empty string gives no instant either.
    EXPECT_EQ(TimeManager::ParseInstant("1/15/2027 9:00:00 AM"), std::nullopt);
    EXPECT_EQ(TimeManager::ParseInstant(""), std::nullopt);
}

}  // namespace career_shop_test
