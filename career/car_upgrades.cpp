/*
 * Runs the garage shop: buying, winning and selecting cars, and raising the engine, brake and
 * steering of the car on display. The displayed car is the menu's selectedCarIndex, looked up in
 * the data manager's car table, and nearly every method starts from it. Ownership, upgrade steps
 * and upgrade values are stored in the preferences under the car's name, while fuel and the
 * selection are stored by table index, so reordering the table would shift the latter but not the
 * former. The three upgrade lines share one path: Info gathers a line's keys, limits and widgets,
 * and OpenUpgrade, BuyUpgrade and CheckUpgrades work on that record.
 */
#include "career/car_upgrades.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "career/data_manager.h"
#include "career/menu_management.h"
#include "career/season_manager.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/number_format.h"
#include "engine/core/time.h"
#include "engine/io/prefs.h"

namespace career {

namespace {

using engine::GameObject;
using engine::Prefs;

// Like the helpers below, skips an empty reference, so a widget left unwired in the scene is
// simply not updated.
void ShopShow(const engine::Ref<GameObject>& object, bool shown) {
    if (GameObject* go = object.get()) go->SetActive(shown);
}

void ShopButtonText(const engine::Ref<engine::Button>& button, const std::string& text) {
    if (engine::Button* b = button.get()) {
        if (auto* label = b->gameObject().GetComponentInChildren<engine::Text>(true)) {
            label->text = text;
        }
    }
}

void ShopText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (engine::Text* t = text.get()) t->text = value;
}

// The gauge starts at 0 and not at the car's minimum, so a value of 100 with a maximum of 200
// shows as half full. Callers set the range before the value, so that the value is placed on the
// new scale.
void ShopRange(const engine::Ref<engine::Slider>& slider, float max) {
    if (engine::Slider* s = slider.get()) {
        s->set_minValue(0);
        s->set_maxValue(max);
    }
}

void ShopSave() { Brumo::NextFrameCall::SavePrefs(); }

bool ShopOwned(const std::string& name) { return Prefs::GetInt(PurchasedCarKey(name)) == 1; }

}  // namespace

// What one upgrade line needs, gathered for the displayed car. The two keys are prefixes: with the
// car's name appended they give that car's own step count and value. The price comes from this
// component and is the same for every car.
struct CarUpgradesAndPurchase::LineInfo {
    const char* stepKey;
    const char* valueKey;
    float min;
    float max;
    float price;
    engine::Ref<GameObject> panel;
    engine::Ref<engine::Button> button;
    engine::Ref<GameObject> finish;
    engine::Ref<engine::Slider> slider;
};

CarUpgradesAndPurchase::LineInfo CarUpgradesAndPurchase::Info(Line line) {
    const Car* car = CarAt(selectedCarIndex());
    // Stands in when no car is on display, so the limits below are a default car's and no null
    // pointer is read. The limits are copied into the result, which therefore does not depend on
    // this local.
    const Car none;
    const Car& c = car != nullptr ? *car : none;
    switch (line) {
        case Line::Engine:
            return {"EngineUpgradeIndex", "EngineTorque",           c.minEngineTorque,
                    c.maxEngineTorque,    engineUpgradePrice,       engineBuyPanel,
                    engineUpgradeButton,  engineUpgradeFinishImage, engineUpgradeSlider};
        case Line::Brake:
            return {"BrakeUpgradeIndex", "BrakeTorque",           c.minBrakePower,
                    c.maxBrakePower,     brakeUpgradePrice,       brakeBuyPanel,
                    brakeUpgradeButton,  brakeUpgradeFinishImage, brakeUpgradeSlider};
        case Line::Steer:
            // Steer leaves the switch for the return below, which also gives the function a result
            // on every path.
            break;
    }
    return {"SteerUpgradeIndex", "SteerAngle",  c.minSteerAngle,    c.maxSteerAngle,
            steerUpgradePrice,   steerBuyPanel, steerUpgradeButton, steerUpgradeFinishImage,
            steerUpgradeSlider};
}

// References wired in the scene win over the singletons. They must be settled before
// CheckUpgrades, which finds the car through both.
void CarUpgradesAndPurchase::Start() {
    if (dataManager.get() == nullptr) dataManager = DataManager::instance();
    if (menuManagement.get() == nullptr) menuManagement = MenuManagement::instance();
    CheckUpgrades();
    WriteUpgradeValues();
}

int CarUpgradesAndPurchase::selectedCarIndex() const {
    const MenuManagement* menu = menuManagement.get();
    return menu != nullptr ? menu->selectedCarIndex : 0;
}

SeasonManager* CarUpgradesAndPurchase::seasonManager() const { return SeasonManager::instance(); }

// Gives null for a missing data manager or an index outside the table, and callers test for that.
// The result points into the data manager's table and is not a copy.
const Car* CarUpgradesAndPurchase::CarAt(int index) const {
    const DataManager* store = dataManager.get();
    if (store == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= store->carData.cars.size()) {
        return nullptr;
    }
    return &store->carData.cars[static_cast<std::size_t>(index)];
}

void CarUpgradesAndPurchase::SetBuyText(const std::string& text) {
    ShopButtonText(buyButton, text);
}

// Handles the garage's main button, whose effect depends on the displayed car: an owned car is
// selected, a car of a locked class opens the popup, and any other car is bought if the cash
// suffices. A refused charge changes no ownership, fuel or button here. The gauges are refreshed
// in all of these cases.
void CarUpgradesAndPurchase::PurchaseCar() {
    MenuManagement* menu = menuManagement.get();
    DataManager* store = dataManager.get();
    const int s = selectedCarIndex();
    const Car* car = CarAt(s);
    if (menu == nullptr || store == nullptr || car == nullptr) {
        engine::Log::Error(fmt::format("PurchaseCar: no car at garage index {}.", s));
        return;
    }
    const std::string name = car->carName;
    const float price = car->neededCoinForUnlock;
    // Ownership is tested before the class, so a car won as a prize can be selected even while its
    // class is still locked.
    if (ShopOwned(name)) {
        Prefs::SetInt("SelectedCarIndex", s);
        Prefs::SetInt("SelectedCar", s);
        ShopSave();
        if (menu->isStartFromCarSelection) {
            // Cleared before the level starts, so a later selection in the garage does not start a
            // level again.
            menu->isStartFromCarSelection = false;
            menu->StartGame(menu->_selectedLevel);
        }
        // CheckCar compares the displayed index with usedCar to decide which car is marked as
        // selected.
        usedCar = s;
        ShopShow(choosedCarImage, true);
        SetBuyText("SELECTED");
        ShopShow(nextImage, false);
        ReturnToMenu();
    } else if (Prefs::GetInt("CarClass" + std::string(CarClassName(car->carClass))) != 1) {
        // A car of a class the seasons have not unlocked yet is not for sale.
        menu->OpenCarLockedPopup();
    } else if (store->playerData.LoseCash(price)) {
        store->playerData.BuyCar(s);
        SetBuyText("NEXT");
        menu->UpdateUserUI();
        // A newly bought car starts with the fuel amount from its table entry. The value is stored
        // before WriteCarGasolineValues is called.
        Prefs::SetFloat("CurrentGasoline" + std::to_string(s), car->currentGasolineTankSize);
        ShopSave();
        menu->WriteCarGasolineValues();
        menu->CloseGasolineSliderInGarage(true);
        ShopShow(buyImage, false);
        ShopShow(nextImage, true);
        menu->ClosePriceText();
    }
    CalculateValues(name);
}

// Hands over the car at the given index without a price: the charge is 0 and its result is
// ignored. If the car is already owned, it becomes the stored selection and the garage closes.
void CarUpgradesAndPurchase::PurchaseCar(int index) {
    MenuManagement* menu = menuManagement.get();
    DataManager* store = dataManager.get();
    const Car* car = CarAt(index);
    if (menu == nullptr || store == nullptr || car == nullptr) {
        engine::Log::Error(fmt::format("PurchaseCar: no car at garage index {}.", index));
        return;
    }
    const std::string name = car->carName;
    // Written before the ownership test, so class E is unlocked whichever branch follows, and
    // whatever the class of the car itself.
    Prefs::SetInt("CarClassE", 1);
    ShopSave();
    ShopShow(UnlockedImageCarClass, false);
    if (ShopOwned(name)) {
        Prefs::SetInt("SelectedCarIndex", index);
        ReturnToMenu();
    } else {
        (void)store->playerData.LoseCash(0);
        store->playerData.BuyCar(index);
        SetBuyText("NEXT");
        menu->UpdateUserUI();
        Prefs::SetFloat("CurrentGasoline" + std::to_string(index), car->currentGasolineTankSize);
        menu->WriteCarGasolineValues();
        ShopShow(buyImage, false);
        ShopShow(nextImage, true);
        menu->ClosePriceText();
    }
    // Covers the writes of both branches, the selection as well as the fuel.
    ShopSave();
    CalculateValues(name);
}

// Grants a prize car. The index counts within the list passed in, which need not match the garage
// table, so the car is afterwards found there by name. For example, a prize at index 0 of the list
// may be car 6 of the garage, and its fuel is then stored under 6. The class argument is not read.
void CarUpgradesAndPurchase::GiveCarReward(int index, CarClass, const std::vector<Car>& car) {
    MenuManagement* menu = menuManagement.get();
    DataManager* store = dataManager.get();
    if (menu == nullptr || store == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= car.size()) {
        engine::Log::Error(fmt::format("GiveCarReward: no prize car at {}.", index));
        return;
    }
    // A copy: the list may be the player's own, which the grant below may change.
    const Car won = car[static_cast<std::size_t>(index)];
    ShopShow(UnlockedImageCarClass, false);
    store->playerData.BuyCarFromReward(index, car);
    menu->UpdateUserUI();
    const auto& cars = store->carData.cars;
    int g = -1;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (cars[i].carName == won.carName) {
            g = static_cast<int>(i);
            break;
        }
    }
    // The grant has already been made at this point; only the fuel and gauge values are left out,
    // because they need a table index.
    if (g < 0) {
        engine::Log::Error(fmt::format("GiveCarReward: {} is not in the car table.", won.carName));
        return;
    }
    // CalculateValues takes its base figures from the displayed car, so the prize car is put on
    // display for the calls below and the player's own choice is restored at the end. Returning
    // early between the two would leave the garage on the wrong car.
    const int remembered = menu->selectedCarIndex;
    menu->selectedCarIndex = g;
    Prefs::SetFloat("CurrentGasoline" + std::to_string(g), won.currentGasolineTankSize);
    Prefs::SetFloat("GasolineTank" + std::to_string(g), won.currentGasolineTankSize);
    ShopSave();
    menu->WriteCarGasolineValues();
    CalculateValues(won.carName);
    menu->selectedCarIndex = remembered;
}

// Sets the button text, images and fuel slider for the displayed car. In an unlocked class the car
// is shown as selected, owned or for sale. In a locked class only a prize car is offered, and any
// other car gets the lock image and a blank button.
void CarUpgradesAndPurchase::CheckCar() {
    MenuManagement* menu = menuManagement.get();
    const int s = selectedCarIndex();
    const Car* car = CarAt(s);
    if (menu == nullptr || car == nullptr) return;
    const bool owned = ShopOwned(car->carName);
    const auto next = [&] {
        SetBuyText("NEXT");
        ShopShow(buyImage, false);
        ShopShow(nextImage, true);
        menu->ClosePriceText();
    };
    if (Prefs::GetInt("CarClass" + std::string(CarClassName(car->carClass))) == 1) {
        ShopShow(UnlockedImageCarClass, false);
        const auto buy = [&] {
            SetBuyText("BUY");
            menu->CloseGasolineSliderInGarage(false);
            ShopShow(buyImage, true);
            ShopShow(nextImage, false);
        };
        // This first pass also matters for the selected car, which returns early below: it decides
        // whether the fuel slider is shown, and the block for the selected car does not touch
        // that.
        if (owned) {
            SetBuyText("NEXT");
            menu->CloseGasolineSliderInGarage(true);
            ShopShow(buyImage, false);
            ShopShow(nextImage, true);
            menu->ClosePriceText();
        } else {
            buy();
        }
        if (usedCar == s) {
            ShopShow(choosedCarImage, true);
            SetBuyText("SELECTED");
            ShopShow(nextImage, false);
            ShopShow(buyImage, false);
            return;
        }
        ShopShow(choosedCarImage, false);
        if (!owned) {
            buy();
            return;
        }
        next();
        return;
    }
    // The class is locked here, so the reward key alone decides whether the car can be used.
    if (Prefs::GetInt(RewardCarKey(car->carName)) != 1) {
        SetBuyText(" ");
        ShopShow(UnlockedImageCarClass, true);
        ShopShow(choosedCarImage, false);
        menu->CloseGasolineSliderInGarage(false);
        ShopShow(buyImage, false);
        ShopShow(nextImage, false);
        return;
    }
    ShopShow(UnlockedImageCarClass, false);
    ShopShow(choosedCarImage, false);
    next();
}

void CarUpgradesAndPurchase::UseCar() {
    Prefs::SetInt("SelectedCarIndex", selectedCarIndex());
    ShopSave();
}

// Leaves the garage with a valid selection: an owned car on display is stored as the choice,
// otherwise the menu goes back to the stored one. Dropping the flag keeps a later car selection
// from starting the level that was pending.
void CarUpgradesAndPurchase::GoBack() {
    MenuManagement* menu = menuManagement.get();
    if (menu == nullptr) return;
    const Car* car = CarAt(selectedCarIndex());
    if (car != nullptr && ShopOwned(car->carName)) {
        Prefs::SetInt("SelectedCarIndex", selectedCarIndex());
        ShopSave();
    } else {
        menu->ChooseCar(Prefs::GetInt("SelectedCarIndex"));
    }
    menu->isStartFromCarSelection = false;
}

void CarUpgradesAndPurchase::ReturnToMenu() {
    ShopShow(garagePanel, false);
    ShopShow(menuPanel, true);
}

// Opens the line's purchase panel while its step is 4 or lower. At step 5 the line is complete and
// the panel stays closed.
void CarUpgradesAndPurchase::OpenUpgrade(Line line) {
    const Car* car = CarAt(selectedCarIndex());
    if (car == nullptr) return;
    const LineInfo info = Info(line);
    if (Prefs::GetInt(info.stepKey + car->carName) <= 4) ShopShow(info.panel, true);
}

void CarUpgradesAndPurchase::UpgradeEngineTorque() { OpenUpgrade(Line::Engine); }
void CarUpgradesAndPurchase::UpgradeBrakePower() { OpenUpgrade(Line::Brake); }
void CarUpgradesAndPurchase::UpgradeSteerAngle() { OpenUpgrade(Line::Steer); }
void CarUpgradesAndPurchase::BuyEngineUpgrade() { BuyUpgrade(Line::Engine); }
void CarUpgradesAndPurchase::BuyBrakeUpgrade() { BuyUpgrade(Line::Brake); }
void CarUpgradesAndPurchase::BuySteerUpgrade() { BuyUpgrade(Line::Steer); }

// Buys one step of a line for the displayed car: charges the price, raises the stored value by a
// fifth of the car's range, moves the gauge and counts the step. The button is then redrawn from
// the stored step. If the line is already complete, nothing is charged and only the button is
// refreshed.
void CarUpgradesAndPurchase::BuyUpgrade(Line line) {
    DataManager* store = dataManager.get();
    const Car* car = CarAt(selectedCarIndex());
    if (store == nullptr || car == nullptr) {
        engine::Log::Error("BuyUpgrade: no car on display.");
        return;
    }
    const std::string name = car->carName;
    const LineInfo info = Info(line);
    const std::string step_key = info.stepKey + name;
    const std::string value_key = info.valueKey + name;
    const int k = Prefs::GetInt(step_key);
    bool bought = false;
    if (k <= 4) {
        bought = store->playerData.LoseCash(info.price);
        if (bought) {
            float v = Prefs::GetFloat(value_key);
            // A stored 0 counts as no value yet, and the line then starts from the car's minimum.
            if (v == 0) {
                Prefs::SetFloat(value_key, info.min);
                v = Prefs::GetFloat(value_key);
            }
            ShopRange(info.slider, info.max);
            // Five steps span the range. With a minimum of 100 and a maximum of 200, a line
            // starting at the minimum goes to 120 on the first purchase and to 200 on the fifth.
            // The field holds the new value of whichever line was bought, not only the steering.
            currSteerAngle = v + (info.max - info.min) / 5;
            // The gauge is animated separately; the preference below receives the full new value
            // at once and does not wait for it.
            if (info.slider.get() != nullptr) StartCoroutine(Lerp(info.slider, currSteerAngle));
            Prefs::SetFloat(value_key, currSteerAngle);
            ShopShow(info.panel, false);
            Prefs::SetInt(step_key, k + 1);
            ShopSave();
            if (MenuManagement* menu = menuManagement.get()) menu->UpdateUserUI();
        }
    }
    // The engine line leaves its button as it was when the charge was refused.
    if (line == Line::Engine && k <= 4 && !bought) return;
    // Read again because the purchase above may have raised it: buying at step 4 stores 5, and the
    // button changes to its finished look straight away.
    const bool last = Prefs::GetInt(step_key) == 5;
    if (last) {
        ShopButtonText(info.button, "");
        ShopShow(info.finish, true);
    } else if (line != Line::Engine) {
        ShopButtonText(info.button, "+");
        ShopShow(info.finish, false);
    }
}

// Moves the gauge towards the target by a share of the remaining gap on each pass, so the steps
// get smaller. If deltaTime times lerpTime is 0.1, a gauge at 100 with target 120 goes to 102 and
// then to 103.8. Both arguments are taken by value because the routine goes on after its caller
// has returned.
engine::Routine CarUpgradesAndPurchase::Lerp(engine::Ref<engine::Slider> slider, float target) {
    while (true) {
        // Looked up on each pass, since the slider may be destroyed during the wait.
        engine::Slider* s = slider.get();
        if (s == nullptr || s->value() > target) co_return;
        s->set_value(s->value() + (target - s->value()) * engine::Time::deltaTime() * lerpTime);
        co_yield engine::WaitForSeconds{lerpSeconds};
    }
}

// Opens or closes one purchase panel by number: 0 engine, 1 brake, 2 steering. Other numbers are
// ignored.
void CarUpgradesAndPurchase::Panels(bool isOpen, int panelID) {
    switch (panelID) {
        case 0:
            ShopShow(engineBuyPanel, isOpen);
            break;
        case 1:
            ShopShow(brakeBuyPanel, isOpen);
            break;
        case 2:
            ShopShow(steerBuyPanel, isOpen);
            break;
        default:
            break;
    }
}

// Redraws the three lines for the displayed car from their stored steps. Step 5 gives the finished
// image and an empty button, any other step gives a plus sign and the price.
void CarUpgradesAndPurchase::CheckUpgrades() {
    const Car* car = CarAt(selectedCarIndex());
    if (car == nullptr) return;
    const std::array<std::pair<Line, engine::Ref<engine::Text>>, 3> lines = {
        {{Line::Engine, engineUpgradePriceText},
         {Line::Brake, brakeUpgradePriceText},
         {Line::Steer, controlUpgradePriceText}}};
    for (const auto& [line, price_text] : lines) {
        const LineInfo info = Info(line);
        if (Prefs::GetInt(info.stepKey + car->carName) == 5) {
            ShopButtonText(info.button, "");
            ShopShow(info.finish, true);
            ShopText(price_text, "MAX. LEVEL");
        } else {
            ShopButtonText(info.button, "+");
            ShopShow(info.finish, false);
            ShopText(price_text, engine::FormatFloat(info.price) + " C");
        }
    }
}

void CarUpgradesAndPurchase::WriteUpgradeValues() {
    // Rounds to whole coins, so 1500.4 is written as "1500 C".
    const auto f0 = [](float price) { return fmt::format("{:.0f} C", price); };
    ShopButtonText(buyEngineUpgradeButton, f0(engineUpgradePrice));
    ShopButtonText(buyBrakeUpgradeButton, f0(brakeUpgradePrice));
    ShopButtonText(buySteerUpgradeButton, f0(steerUpgradePrice));
    ShopText(engineUpgradePriceText, f0(engineUpgradePrice));
    ShopText(brakeUpgradePriceText, f0(brakeUpgradePrice));
    ShopText(controlUpgradePriceText, f0(steerUpgradePrice));
}

// Puts the stored upgrade values of the named car on the three gauges. The base figures come from
// the displayed car, so the name passed in should be that car's, as the callers here arrange.
void CarUpgradesAndPurchase::CalculateValues(const std::string& CarName) {
    const Car* shown = CarAt(selectedCarIndex());
    // The maxima of the car at index 9 scale the gauges for every car, so fill levels can be
    // compared from one car to the next.
    const Car* tenth = CarAt(9);
    const struct {
        const char* key;
        engine::Ref<engine::Slider> slider;
        float max;
        float base;
    } lines[] = {
        {"EngineTorque", engineUpgradeSlider, tenth ? tenth->maxEngineTorque : 0,
         shown ? shown->currentEngineTorque : 0},
        {"BrakeTorque", brakeUpgradeSlider, tenth ? tenth->maxBrakePower : 0,
         shown ? shown->currentBrakePower : 0},
        {"SteerAngle", steerUpgradeSlider, tenth ? tenth->maxSteerAngle : 0,
         shown ? shown->currentSteerAngle : 0},
    };
    if (tenth == nullptr) {
        engine::Log::Warning(
            "CalculateValues: the car table has fewer than ten cars; the "
            "upgrade gauges keep their range.");
    }
    for (const auto& line : lines) {
        const float stored = Prefs::GetFloat(line.key + CarName);
        if (tenth != nullptr) ShopRange(line.slider, line.max);
        // A stored 0 means the car has no value for this line yet. The gauge then shows the base
        // figure, which is also stored, so that BuyUpgrade adds its next step to it.
        if (stored != 0) {
            if (engine::Slider* s = line.slider.get()) s->set_value(stored);
        } else {
            if (engine::Slider* s = line.slider.get()) s->set_value(line.base);
            Prefs::SetFloat(line.key + CarName, line.base);
            ShopSave();
        }
    }
}

}  // namespace career
