// The career menu controller.
// [shared]   instance, store writes, small helpers
// [garage]   start sequence, showcased cars, display refresh, fuel, popups, navigation
// [map]      level buttons, modes, level start, bonus and rush maps, return from a level

#include "career/menu_management.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/button_click.h"
#include "career/career_hooks.h"
#include "career/first_start.h"
#include "career/legal_consent.h"
#include "career/season_manager.h"
#include "core/next_frame_call.h"
#include "engine/core/component_name.h"
#include "engine/core/log.h"
#include "engine/core/number_format.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"
#include "scenes/game_scene_components.h"

namespace career {

// ---------------------------------------------------------------------------------------------
// [shared]

namespace {

using engine::GameObject;
using engine::Prefs;

// Filled by Awake and emptied by OnDestroy or by the reset below, so instance() can return null
// and its callers have to check for that.
engine::Ref<MenuManagement> g_menu;
// Exists for the side effect of its initialiser, which registers the reset function; its value is
// not read. The static members outlive a single menu object, so without the reset a bonus flag or
// a pending panel request would carry over.
[[maybe_unused]] const bool kMenuReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] {
        g_menu.reset();
        MenuManagement::isBonus = false;
        MenuManagement::selectedLevelMode = RushLevelMode::Bus;
        MenuManagement::OpenSeasonPanel = false;
        MenuManagement::OpenHellSeasonPanel = false;
        MenuManagement::OpenRushPanel = false;
    });

// Every career write is saved on the next frame, so a killed app keeps it.
void WriteInt(const std::string& key, int value) {
    Prefs::SetInt(key, value);
    Brumo::NextFrameCall::SavePrefs();
}
void WriteFloat(const std::string& key, float value) {
    Prefs::SetFloat(key, value);
    Brumo::NextFrameCall::SavePrefs();
}
void WriteString(const std::string& key, const std::string& value) {
    Prefs::SetString(key, value);
    Brumo::NextFrameCall::SavePrefs();
}

// Does nothing for an empty reference, so scenes may leave optional panels and images unassigned.
// The callers rely on this and do not check first.
void SetActive(const engine::Ref<GameObject>& object, bool active) {
    if (GameObject* go = object.get()) go->SetActive(active);
}

// For component references this switches the whole object that carries the component, not just the
// component. A reference to a GameObject takes the plain overload above, because a non-template
// function wins over a template on an equal match.
template <typename T>
void SetActive(const engine::Ref<T>& component, bool active) {
    if (T* c = component.get()) c->gameObject().SetActive(active);
}

void SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (engine::Text* t = text.get()) t->text = value;
}

void SetAlpha(engine::Graphic* graphic, float alpha) {
    if (graphic != nullptr) graphic->color.a = alpha;
}

void SetSlider(const engine::Ref<engine::Slider>& slider, float min, float max, float value) {
    engine::Slider* s = slider.get();
    if (s == nullptr) return;
    // Both limits are set before the value, so the new value is never set against the range of the
    // car shown before.
    s->set_minValue(min);
    s->set_maxValue(max);
    s->set_value(value);
}

// Nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
float RoundHalfEven(float value) {
    // The rest is measured from the floor and is therefore never negative, which makes halves work
    // below zero too: -2.5 gives floor -3 and rest 0.5, and since -3 is odd the result is -2.
    const float lower = std::floor(value);
    const float rest = value - lower;
    if (rest > 0.5f) return lower + 1;
    if (rest < 0.5f) return lower;
    return std::fmod(lower, 2.0f) == 0 ? lower : lower + 1;
}

// x truncated towards zero, as the price texts show it.
long long Truncated(float value) {
    if (!std::isfinite(value)) return 0;
    // Converting a float outside the range of long long is undefined, so the value is first
    // limited to a bound just inside that range; infinities and NaN have already become 0.
    // Ordinary values only lose their fraction: 12.9 gives 12 and -12.9 gives -12.
    const double limit = 9.0e18;
    return static_cast<long long>(
        std::trunc(std::clamp(static_cast<double>(value), -limit, limit)));
}

std::string IntText(long long value) { return std::to_string(value); }

// Cars are compared by name alone, so two table entries with the same carName count as the same
// car when ownership is checked.
bool IsOwned(const std::vector<Car>& cars, const Car& car) {
    return std::any_of(cars.begin(), cars.end(),
                       [&](const Car& c) { return c.carName == car.carName; });
}

// The number text of a level button (its first child) and its type marker.
engine::Text* ButtonText(const engine::Button& button) {
    const engine::Transform& t = button.gameObject().transform();
    if (t.childCount() == 0) return nullptr;
    return t.GetChild(0)->gameObject().GetComponent<engine::Text>();
}

void SetButtonType(engine::Button& button, ButtonType type) {
    if (auto* marker = button.gameObject().GetComponent<ButtonClick>()) marker->buttonType = type;
}

// The lock picture is looked up by its object name, so renaming "BolumLock" in the scene would
// leave the lock as it is, with no log entry.
void ShowLock(engine::Button& button, bool shown) {
    if (engine::Transform* lock = button.gameObject().transform().Find("BolumLock")) {
        lock->gameObject().SetActive(shown);
    }
}

// A bonus button is recognised only by "Bonus" in its object name, with that exact capital. The
// star lists and the colour reset leave such buttons out, so a rename in the scene changes how
// they are treated.
bool IsBonusButton(const engine::Button& button) {
    return button.gameObject().name().find("Bonus") != std::string::npos;
}

void SetTextColor(engine::Button& button, engine::Color color) {
    if (engine::Text* text = ButtonText(button)) text->color = color;
}

const char* const kSeasonNames[] = {"Season One", "Season Two", "Season Three", "Season Four",
                                    "Season Five"};

// "SelectedLevel" of a bonus level, by its scene name; -1 for another name.
int BonusLevelNumber(const std::string& name) {
    static const std::array<const char*, 5> kNames = {"_levelBus", "_levelRomork", "_levelTruck",
                                                      "_levelBus2", "_levelRomork2"};
    // The position in the list is the number stored as "SelectedLevel": "_levelBus" gives 0 and
    // "_levelTruck" gives 2. Reordering the names would change what the stored numbers mean.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

MenuManagement* MenuManagement::instance() { return g_menu.get(); }

void MenuManagement::Awake() {
    // The first controller to wake stays registered for as long as its reference is live; a second
    // one does not replace it.
    if (g_menu.get() == nullptr) g_menu = this;
    // The hooks outlive this object's methods, so they capture a Ref and test it on each call
    // instead of keeping a bare this pointer.
    engine::Ref<MenuManagement> self(this);
    Hooks().UpdateUserUI = [self] {
        if (MenuManagement* menu = self.get()) menu->UpdateUserUI();
    };
    Hooks().OpenCoinFailPopup = [self] {
        if (MenuManagement* menu = self.get()) menu->OpenCoinFailPopup();
    };
}

void MenuManagement::OnDestroy() {
    // Only the registered controller clears the instance and the hooks. Another copy being
    // destroyed must not take them away from the one that is still in use.
    if (g_menu.get() == this) {
        g_menu.reset();
        Hooks().UpdateUserUI = nullptr;
        Hooks().OpenCoinFailPopup = nullptr;
    }
}

// Common bounds check for indices that come from preferences, scene events or enum values. It logs
// a failure under the given label and returns false, and the callers then leave without changing
// anything.
bool MenuManagement::InRange(int index, std::size_t size, const char* what) const {
    if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
    // The size is made signed before 1 is subtracted, so an empty list is reported as "0 to -1"
    // and not as a huge unsigned number.
    engine::Log::Error(fmt::format("MenuManagement: {} {} is outside 0 to {}; ignored.", what,
                                   index, static_cast<long long>(size) - 1));
    return false;
}

// Looks up the full car table and returns null for a missing store or a bad index. The garage uses
// the same index for spawnedCars, which holds Normal cars only, so the two agree only while the
// Normal cars come first in the table. The pointer leads into the store's vector and must not be
// kept across a change to it.
const Car* MenuManagement::CarAt(int index) const {
    const DataManager* store = dataManager.get();
    if (store == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= store->carData.cars.size()) {
        return nullptr;
    }
    return &store->carData.cars[static_cast<std::size_t>(index)];
}

// The gauges take their maxima from the tenth car; a shorter table gives its last car.
const Car* MenuManagement::GaugeCar() const {
    const DataManager* store = dataManager.get();
    if (store == nullptr || store->carData.cars.empty()) return nullptr;
    const auto& cars = store->carData.cars;
    if (cars.size() >= 10) return &cars[9];
    engine::Log::Warning(
        fmt::format("MenuManagement: the car table has {} cars, fewer than ten; the gauges take "
                    "their maxima from the last car.",
                    cars.size()));
    return &cars.back();
}

// ---------------------------------------------------------------------------------------------
// [garage]

void MenuManagement::Start() {
    // A consent record the service never answered goes out again, once per run.
    (void)ConsentRecord::ResendPending();
    // Has to come before SpawnAllCars, which reads the car table through this member and would
    // show nothing without it.
    dataManager = DataManager::instance();
    if (dataManager.get() == nullptr) {
        engine::Log::Error("MenuManagement: no car data store is awake; the garage stays empty.");
    }
    SpawnAllCars();
    engine::Ref<MenuManagement> self(this);
    if (engine::Button* left = leftButton.get()) {
        left->onClick.Add([self] {
            if (MenuManagement* menu = self.get()) menu->ChooseCar(false);
        });
    }
    if (engine::Button* right = rightButton.get()) {
        right->onClick.Add([self] {
            if (MenuManagement* menu = self.get()) menu->ChooseCar(true);
        });
    }
    seasonManager = SeasonManager::instance();
    // Starts the menu behind a full cover; Update then lowers the alpha until the menu is visible.
    if (engine::CanvasGroup* fade = menuFadePanel.get()) fade->alpha = 1;
    // StartGame refuses levels above "LastLevel", so the value 0 of a new profile would block
    // level 1. Raising it to 1 makes the first level playable in both seasons.
    if (Prefs::GetInt("LastLevel") == 0) WriteInt("LastLevel", 1);
    if (Prefs::GetInt("LastLevelHell") == 0) WriteInt("LastLevelHell", 1);
    CheckIfIsFirstOpen();
    // The owned cars are read after the first-start defaults have been written and before any
    // panel opens, because ShowCarData searches this list to decide whether the price is shown.
    if (DataManager* store = dataManager.get()) store->playerData.GetUserOwnedCars();
    UpdateUserUI();
    // "OpenGarage" is a request that works once. It is set back to 0 here, so the next visit to
    // the menu starts on the main panel again.
    if (Prefs::GetInt("OpenGarage") == 1) {
        GoBackFromSelectPanel();
        WriteInt("OpenGarage", 0);
        OpenCarSelectPanelFromSeasonFinish(Prefs::GetInt("ShowingCarClass"));
    }
    WriteRushHighScores();
    CheckIsBonusModeOpened();
    // Reads 0 both when consent was refused and when nothing was ever stored. The panel may
    // already be open from CheckIfIsFirstOpen; showing it twice changes nothing.
    if (Prefs::GetInt("Consent") == 0) ShowEULAPanel();
    // Runs late because it invokes the menu's buttons and uses seasonManager, both of which depend
    // on the steps above.
    OpenRelatedModesOnReturn();
    userName = Prefs::GetString("UserName");
    SetText(userNameInMenu, userName);
    SetText(userNameInDriverLicense, userName);
    // The flag is static and survives the scene change, so a bonus level started earlier would
    // still count as running if it were not cleared here.
    isBonus = false;
}

void MenuManagement::CheckIfIsFirstOpen() {
    if (WriteFirstStartDefaults()) {
        ShowEULAPanel();
    } else if (Hooks().SwitchTutorialOff) {
        Hooks().SwitchTutorialOff();
    }
}

// Builds one hidden object for each Normal car, in table order, then shows the stored choice.
// "SelectedCar" is read before the store is checked, so selectedCarIndex is set even when there is
// no car data.
void MenuManagement::SpawnAllCars() {
    selectedCarIndex = Prefs::GetInt("SelectedCar");
    const DataManager* store = dataManager.get();
    if (store == nullptr) return;
    for (const Car& car : store->carData.cars) {
        if (car.carType != CarType::Normal) continue;
        const std::string path = "CarPrefabs/" + car.carName;
        GameObject* spawned = nullptr;
        if (const engine::TemplatePtr source = engine::Templates::Load(path)) {
            spawned = &engine::Instantiate(*source);
        } else {
            // An empty stand-in keeps the garage indices in line with the car table.
            engine::Log::Error("MenuManagement: no car template " + path + "; showing nothing.");
            spawned = &GameObject::Create(car.carName);
        }
        if (const engine::Transform* spot = spawnPoint.get()) {
            spawned->transform().set_position(spot->position());
            spawned->transform().localRotation = spot->localRotation;
        }
        spawned->set_name(car.carName);
        // The parking parts of a car are not wanted in the garage. A template that lacks one of
        // them is accepted without a log entry.
        for (const char* child : {"ParkSensor", "ParkOnay"}) {
            if (engine::Transform* part = spawned->transform().Find(child)) {
                if (std::string_view(child) == "ParkSensor") part->gameObject().SetActive(false);
                engine::Destroy(&part->gameObject());
            }
        }
        spawnedCars.emplace_back(spawned);
        // Each car starts hidden; exactly one is switched on below, once the index has been
        // checked.
        spawned->SetActive(false);
    }
    if (spawnedCars.empty()) {
        engine::Log::Error("MenuManagement: the car table has no Normal car to show.");
        return;
    }
    const int last = static_cast<int>(spawnedCars.size()) - 1;
    // The list is not empty here, so the clamp range is valid. With 12 garage cars a stored 20
    // shows car 11. The corrected index stays in memory and is not written back to "SelectedCar"
    // at this point.
    if (selectedCarIndex < 0 || selectedCarIndex > last) {
        engine::Log::Error(fmt::format(
            "MenuManagement: \"SelectedCar\" {} is no garage index (0 to {}); showing car {}.",
            selectedCarIndex, last, std::clamp(selectedCarIndex, 0, last)));
        selectedCarIndex = std::clamp(selectedCarIndex, 0, last);
    }
    SetActive(spawnedCars[static_cast<std::size_t>(selectedCarIndex)], true);
    // The short form leaves out the gauges and the price's visibility. Start reads the owned cars
    // only after this call, so an ownership test would run too early here.
    ShowCarData(selectedCarIndex, false);
    // Runs after the chosen car has been switched on, because the collection step skips inactive
    // objects.
    DisableAllBehaviours();
}

// Refreshes everything that depends on the displayed car. The fuel part works from
// selectedCarIndex and not from the parameter, so callers must update that member first, as both
// ChooseCar methods do.
void MenuManagement::ShowCarData(int index, bool full) {
    const Car* car = CarAt(index);
    if (car == nullptr) return;
    if (full) {
        // Neither pointer can be null: the car at index was found, so the table has at least one
        // entry for both lookups.
        const Car* first = CarAt(0);
        const Car* top = GaugeCar();
        // Lowers the left end of a gauge to 70 percent of the first car's minimum, so that the
        // weakest car still shows a filled part. A minimum of 100 gives a gauge that starts at 70.
        const auto low = [](float m) { return m + m * -0.3f; };
        SetSlider(engineSlider, low(first->minEngineTorque), top->maxEngineTorque,
                  car->currentEngineTorque);
        SetSlider(brakeSlider, low(first->minBrakePower), top->maxBrakePower,
                  car->currentBrakePower);
        SetSlider(controlSlider, low(first->minSteerAngle), top->maxSteerAngle,
                  car->currentSteerAngle);
        SetSlider(gasTankSlider, 10, top->MAX_GASOLINE_TANK_SIZE, car->currentGasolineTankSize);
    }
    SetText(carNameText, car->carName);
    SetText(priceText, engine::FormatGrouped(car->neededCoinForUnlock));
    // All shadows go off before one goes on, so this works whichever car was shown before. The
    // shadow list may be shorter than the garage; a car beyond its end simply has no shadow.
    for (const auto& shadow : carShadow) SetActive(shadow, false);
    if (static_cast<std::size_t>(index) < carShadow.size()) {
        SetActive(carShadow[static_cast<std::size_t>(index)], true);
    }
    WriteCarGasolineValues();
    ResetColor();
    // Called after the fuel refresh and independent of it: the class row marks the class of the
    // displayed car and clears the mark of the previous one.
    OpenClass(car->carClass);
    if (full) {
        // The price is hidden for cars the player already owns. Without a data store the car
        // counts as not owned.
        const bool owned =
            dataManager.get() != nullptr && IsOwned(dataManager->playerData.userOwnedCars, *car);
        SetActive(priceText, !owned);
    }
}

// Shows a car by its index, while the overload below steps to a neighbour. The argument type picks
// between them: passing 1 selects car 1, passing true moves one car on.
void MenuManagement::ChooseCar(int index) {
    if (!InRange(index, spawnedCars.size(), "car index")) return;
    selectedCarIndex = index;
    // Hides all cars and not just the previous one, so the result is right even if another method
    // changed which car is visible.
    for (const auto& car : spawnedCars) SetActive(car, false);
    SetActive(spawnedCars[static_cast<std::size_t>(index)], true);
    ShowCarData(index, true);
}

void MenuManagement::ChooseCar(bool isIncrease) {
    const int n = static_cast<int>(spawnedCars.size());
    if (n == 0) return;
    if (selectedCarIndex >= 0 && selectedCarIndex < n) {
        SetActive(spawnedCars[static_cast<std::size_t>(selectedCarIndex)], false);
    }
    // Steps in a ring. With 5 cars, going on from 4 leads to 0 and going back from 0 leads to 4.
    // The >= and <= comparisons also bring an index outside the list back into it.
    if (isIncrease) {
        selectedCarIndex = selectedCarIndex >= n - 1 ? 0 : selectedCarIndex + 1;
    } else {
        selectedCarIndex = selectedCarIndex <= 0 ? n - 1 : selectedCarIndex - 1;
    }
    SetActive(spawnedCars[static_cast<std::size_t>(selectedCarIndex)], true);
    ShowCarData(selectedCarIndex, true);
    isStartFromCarSelection = false;
}

namespace {

// Walks an object and its children and gathers the components that are not the engine's own. An
// inactive object is skipped with everything below it, as are components already being destroyed.
// "WheelDrive" is kept by its class name, so renaming that class would get it removed from garage
// cars.
void CollectScripts(GameObject& object, std::vector<engine::Ref<engine::Component>>& out) {
    if (!object.activeInHierarchy()) return;
    for (const auto& component : object.components()) {
        if (component->IsDestroying() || engine::IsEngineComponent(*component)) continue;
        if (engine::ComponentClassName(*component) == "WheelDrive") continue;
        out.emplace_back(component.get());
    }
    const engine::Transform& t = object.transform();
    for (int i = 0; i < t.childCount(); ++i) CollectScripts(t.GetChild(i)->gameObject(), out);
}

}  // namespace

void MenuManagement::DisableAllBehaviours() {
    // Collects everything first and destroys afterwards, so the component lists are not changed
    // while they are being walked. References that have become empty in the meantime are skipped.
    for (const auto& car : spawnedCars) {
        if (GameObject* go = car.get()) CollectScripts(*go, allBehaviours);
    }
    for (const auto& behaviour : allBehaviours) {
        if (engine::Component* c = behaviour.get()) engine::Destroy(c);
    }
}

void MenuManagement::ResetColor() {
    for (const auto& image : classList) {
        if (engine::Image* i = image.get()) i->color = classImageDefaultColor;
    }
}

void MenuManagement::OpenClass(CarClass carClass) {
    ResetColor();
    // The enum value is used directly as a position, so the images in classList must stand in the
    // order of CarClass.
    const int index = static_cast<int>(carClass);
    if (!InRange(index, classList.size(), "class image")) return;
    if (engine::Image* image = classList[static_cast<std::size_t>(index)].get()) {
        image->color = classImageSelectedColor;
    }
}

void MenuManagement::UpdateUserUI() {
    // The hook set in Awake can call this before Start has filled dataManager, so the store is
    // looked up directly in that case.
    DataManager* store = dataManager.get() != nullptr ? dataManager.get() : DataManager::instance();
    if (store == nullptr) return;
    // The balance is read anew before it is shown, so callers only need to call this method after
    // a purchase or a reward.
    store->playerData.GetUserCoin();
    SetText(userCashText, engine::FormatGrouped(store->playerData.playerCoin));
}

// Fuel and tank size are stored per car under its garage index, such as "CurrentGasoline3" and
// "GasolineTank3". Both sliders and both texts are drawn from these values, and the refill offer
// is worked out last. The refill methods call this after each change so that the need and price
// match the new level.
void MenuManagement::WriteCarGasolineValues() {
    const std::string index = std::to_string(selectedCarIndex);
    currentCarGasolineSize = Prefs::GetFloat("CurrentGasoline" + index);
    carGasolineDepotSize = Prefs::GetFloat("GasolineTank" + index);
    SetSlider(gasolineSliderCurrentCarGarage, 0, carGasolineDepotSize, currentCarGasolineSize);
    SetSlider(gasolineSliderCurrentCarMenu, 0, carGasolineDepotSize, currentCarGasolineSize);
    const std::string text = engine::FormatFixed(currentCarGasolineSize, 0) + "/" +
                             engine::FormatFloat(carGasolineDepotSize) + " LT";
    SetText(selectedCarGasolineTextGarage, text);
    SetText(selectedCarGasolineTextMenu, text);
    CalculateGasolineByCar(currentCarGasolineSize, carGasolineDepotSize);
}

void MenuManagement::CalculateGasolineByCar(float currentGas, float depotSize) {
    // The offer depends on the rounded level, so a nearly full tank counts as full. With a tank of
    // 50, a level of 49.6 rounds to 50 and nothing is offered; 49.4 rounds to 49, and the need is
    // then taken from the exact level, about 0.6 litres.
    const float rounded = RoundHalfEven(currentGas);
    const bool offer = depotSize > rounded;
    if (offer) {
        CalculatedGasSizeNeed = depotSize - currentGas;
        CalculatedGasPrice = CalculatedGasSizeNeed * gasolineOneLiterPrice;
    }
    for (const auto* refill : {&fuelBuyButtonGarage, &fuelBuyButtonMenu}) {
        GameObject* button = refill->get();
        if (button == nullptr) continue;
        button->SetActive(offer);
        if (engine::Transform* parent = button->transform().parent()) {
            if (auto* parent_button = parent->gameObject().GetComponent<engine::Button>()) {
                // The buy button and the button around it are never usable together: while fuel is
                // on offer the parent is disabled, and with a full tank the parent takes the
                // clicks.
                parent_button->set_enabled(!offer);
            }
        }
    }
}

void MenuManagement::RefillGasolineOneLiter() {
    // Less than one litre of room means a whole litre would overfill the tank, so nothing is sold.
    if (CalculatedGasSizeNeed < 1) return;
    DataManager* store = dataManager.get();
    if (store == nullptr) return;
    // The payment comes before the fuel. When LoseCash refuses, the method leaves with the level
    // and the panels unchanged.
    if (!store->playerData.LoseCash(gasolineOneLiterPrice)) {
        engine::Log::Info("User money is not enough for one liter.");
        return;
    }
    // The level is read again from the preferences under the displayed car's index, so the
    // purchase goes to the car on screen.
    const std::string key = "CurrentGasoline" + std::to_string(selectedCarIndex);
    WriteFloat(key, Prefs::GetFloat(key) + 1);
    SetActive(GasolineOneLiterPurchasePanel, false);
    SetActive(GasolinePurchasedPanel, true);
    UpdateUserUI();
    WriteCarGasolineValues();
}

void MenuManagement::RefillGasolineFiveLiter() {
    DataManager* store = dataManager.get();
    if (store == nullptr) return;
    const std::string key = "CurrentGasoline" + std::to_string(selectedCarIndex);
    // With at least 5 litres of room the full portion is sold. Otherwise the sale covers just the
    // remaining need: at 10 coins a litre and a need of 3.5, the player pays 35 and the tank ends
    // up full.
    if (CalculatedGasSizeNeed >= 5) {
        if (!store->playerData.LoseCash(gasolineOneLiterPrice * 5)) {
            engine::Log::Info("User money is not enough for five liter");
            return;
        }
        WriteFloat(key, Prefs::GetFloat(key) + 5);
        SetActive(GasolineFiveLiterPurchasePanel, false);
        SetActive(GasolinePurchasedPanel, true);
    } else {
        if (!store->playerData.LoseCash(CalculatedGasSizeNeed * gasolineOneLiterPrice)) {
            engine::Log::Info("Price is not enough");
            return;
        }
        WriteFloat(key, Prefs::GetFloat(key) + CalculatedGasSizeNeed);
        SetActive(GasolineFiveLiterPurchasePanel, false);
    }
    UpdateUserUI();
    WriteCarGasolineValues();
}

void MenuManagement::RefillGasolineFullWithPrice() {
    DataManager* store = dataManager.get();
    if (store == nullptr) return;
    // Price and need come from the last CalculateGasolineByCar run, so they belong together and to
    // the displayed car. With a need of 12.5 litres at 10 coins a litre, 125 coins are taken.
    if (!store->playerData.LoseCash(CalculatedGasPrice)) {
        engine::Log::Info("User money is not enough for full liter.");
        return;
    }
    const std::string key = "CurrentGasoline" + std::to_string(selectedCarIndex);
    WriteFloat(key, Prefs::GetFloat(key) + CalculatedGasSizeNeed);
    SetActive(GasolineFullLiterPurchasePanel, false);
    SetActive(GasolinePurchasedPanel, true);
    UpdateUserUI();
    WriteCarGasolineValues();
}

// Fills the tank without taking coins: the level is set straight to the stored tank size, so the
// result does not depend on the calculated need.
void MenuManagement::RefillGasolineFull() {
    const std::string index = std::to_string(selectedCarIndex);
    WriteFloat("CurrentGasoline" + index, Prefs::GetFloat("GasolineTank" + index));
    SetActive(gasolinePopupMenu, false);
    UpdateUserUI();
    WriteCarGasolineValues();
}

void MenuManagement::WritePriceOneLiter() {
    const std::string price = IntText(Truncated(gasolineOneLiterPrice));
    SetText(oneLiterPriceText, price + " C");
    SetText(oneLiterPriceTextMenu, "1 L= " + price + " C");
}

void MenuManagement::WritePriceFiveLiter() {
    const long long price = Truncated(gasolineOneLiterPrice);
    // Uses the same limit of 5 litres as RefillGasolineFiveLiter, so the text offers the amount
    // that would be sold. With a need of 3.5 at 10 coins a litre, the texts read "35 C" and "3.5
    // L= 35 C".
    if (CalculatedGasSizeNeed >= 5) {
        SetText(fiveLiterPriceText, IntText(price * 5) + " C");
        SetText(fiveLiterPriceTextMenu, "5 L= " + IntText(price * 5) + " C");
        return;
    }
    const std::string cost = engine::FormatFloat(CalculatedGasSizeNeed * static_cast<float>(price));
    SetText(fiveLiterPriceText, cost + " C");
    SetText(fiveLiterPriceTextMenu,
            engine::FormatFloat(CalculatedGasSizeNeed) + " L= " + cost + " C");
}

void MenuManagement::WritePriceFullLiter() {
    const std::string text = IntText(Truncated(CalculatedGasPrice)) + " C";
    SetText(fullLiterPriceText, text);
    SetText(fullLiterPriceTextMenu, text);
}

void MenuManagement::ClosePriceText() { SetActive(priceText, false); }

void MenuManagement::CloseGasolineSliderInGarage(bool Active) {
    SetActive(garageGasolineSlider, Active);
}

void MenuManagement::OpenCoinFailPopup() { SetActive(CoinFailPopup, true); }
void MenuManagement::OpenTimerFailPopup() { SetActive(TimerFailPopup, true); }
void MenuManagement::ShowGainedCoinPopup() { SetActive(coinGainedPopup, true); }

void MenuManagement::OpenCarLockedPopup() {
    // The popup opens before the car is looked up, so it appears even without car data and then
    // keeps the text it had.
    SetActive(carLockedPopup, true);
    const Car* car = CarAt(selectedCarIndex);
    if (car == nullptr) return;
    // Each class opens with the end of one season, from D after season 1 up to A after season 4.
    // Class E has no such condition, so its case leaves the text alone.
    switch (car->carClass) {
        case CarClass::A:
            SetText(carLockedText, "For unlock that car,\n Finish season 4!");
            break;
        case CarClass::B:
            SetText(carLockedText, "For unlock that car,\n Finish season 3!");
            break;
        case CarClass::C:
            SetText(carLockedText, "For unlock that car,\n Finish season 2!");
            break;
        case CarClass::D:
            SetText(carLockedText, "For unlock that car,\n Finish season 1!");
            break;
        case CarClass::E:
            break;
    }
}

// Hides the displayed car and its shadow while leaving selectedCarIndex as it is, so that
// OpenCarWhenLuckyWheelIsClosed can bring the same pair back. Changing the selection in between
// would bring back a different car.
void MenuManagement::CloseCarWhenLuckyWheelIsOpen() {
    if (!InRange(selectedCarIndex, spawnedCars.size(), "car index")) return;
    const auto i = static_cast<std::size_t>(selectedCarIndex);
    if (i < carShadow.size()) SetActive(carShadow[i], false);
    SetActive(spawnedCars[i], false);
}

void MenuManagement::OpenCarWhenLuckyWheelIsClosed() {
    if (!InRange(selectedCarIndex, spawnedCars.size(), "car index")) return;
    const auto i = static_cast<std::size_t>(selectedCarIndex);
    if (i < carShadow.size()) SetActive(carShadow[i], true);
    SetActive(spawnedCars[i], true);
}

void MenuManagement::GoBackFromSelectPanel() {
    SetActive(CarrierPanel, false);
    CameraFOVAdjuster(false);
    SetActive(MainMenuPanel, true);
}

void MenuManagement::CameraFOVAdjuster(bool isClose) {
    engine::Camera* camera = cameraObject.get();
    if (camera == nullptr) return;
    // In the closed state the field of view is zero and the far plane sits almost at the camera,
    // so the garage is not drawn even though its objects stay active. The open state restores
    // fixed values, so other settings made on the camera are not kept.
    camera->fieldOfView = isClose ? 0.0f : 17.0f;
    camera->farClipPlane = isClose ? 0.01f : 1000.0f;
    if (auto* animator = camera->gameObject().GetComponent<engine::Animator>()) {
        animator->set_enabled(!isClose);
    }
}

void MenuManagement::OpenCarSelectPanelFromSeasonFinish(int showClass) {
    SetActive(GaragePanel, true);
    SetActive(MainMenuPanel, false);
    OpenCarByClass(showClass);
    // StartGame reads this alpha as its progress towards dark, so it goes back to 0 whenever a
    // panel opens instead of a level.
    if (engine::CanvasGroup* fade = fadeGroup.get()) fade->alpha = 0;
}

void MenuManagement::OpenCarSelectPanelFromNonMatchClass() {
    // showingClass was set by StartGame when it refused the car, so this is meant to follow that
    // refusal.
    OpenCarSelectPanelFromSeasonFinish(showingClass);
    isStartFromCarSelection = true;
}

void MenuManagement::OpenCarByClass(int /*index*/) { orderedCars = spawnedCars; }

void MenuManagement::OnEditEnd(const engine::Text& field) {
    SetText(userNameInMenu, field.text);
    SetText(userNameInDriverLicense, field.text);
    SetText(littlePlayerText, field.text);
}

// Finds the gauges and texts by object name. A missing object or component leaves an empty
// reference, which SetSlider and SetText ignore, so a renamed object shows up only as a gauge or
// text that no longer changes.
void MenuManagement::InitializeUI() {
    const auto slider = [](const char* name) -> engine::Ref<engine::Slider> {
        GameObject* go = GameObject::Find(name);
        return go != nullptr ? go->GetComponent<engine::Slider>() : nullptr;
    };
    const auto text = [](const char* name) -> engine::Ref<engine::Text> {
        GameObject* go = GameObject::Find(name);
        return go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
    };
    engineSlider = slider("EngineSlider");
    brakeSlider = slider("BrakeSlider");
    controlSlider = slider("ControlSlider");
    gasTankSlider = slider("GasTankSlider");
    priceText = text("PriceText");
    carNameText = text("CarName");
}

void MenuManagement::Update() {
    if (engine::CanvasGroup* fade = menuFadePanel.get(); fade != nullptr && fade->alpha > 0) {
        // Fades by one unit of alpha per second, so the cover that Start set to 1 is gone after
        // about a second whatever the frame rate. The lower bound keeps the last step from going
        // below 0.
        fade->alpha = std::max(0.0f, fade->alpha - engine::Time::deltaTime());
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::X)) {
        DisagreeEula();
    }
    if (engine::Input::GetKey(engine::KeyCode::L)) {
        const std::string key = "CurrentGasoline" + std::to_string(selectedCarIndex);
        const float fuel = Prefs::GetFloat(key);
        if (fuel > 0) {
            WriteFloat(key, fuel - 0.5f);
            WriteCarGasolineValues();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// [map]

namespace {

void AppendButtons(const engine::Ref<engine::Transform>& parent,
                   std::vector<engine::Ref<engine::Button>>& out) {
    const engine::Transform* t = parent.get();
    if (t == nullptr) return;
    for (int i = 0; i < t->childCount(); ++i) {
        // A child without a Button still adds an empty entry, so positions in the list keep
        // matching the order of the children. This is why the users of levelButtons test each
        // entry for null.
        out.emplace_back(t->GetChild(i)->gameObject().GetComponent<engine::Button>());
    }
}

}  // namespace

// The only one of the three that clears the list. It has to run first, followed by One and then
// Two, because the position in the combined list is the level number minus one.
void MenuManagement::GetLevelButtonsZero() {
    levelButtons.clear();
    AppendButtons(buttonParentZero, levelButtons);
}
void MenuManagement::GetLevelButtonsOne() { AppendButtons(buttonParentOne, levelButtons); }
void MenuManagement::GetLevelButtonsTwo() { AppendButtons(buttonParentTwo, levelButtons); }

void MenuManagement::GetStarPlaceImages() {
    for (const auto& ref : levelButtons) {
        const engine::Button* button = ref.get();
        // Bonus and missing buttons get no star entry, although they do take a place in
        // levelButtons. Star entry k therefore belongs to button k only while the career buttons
        // come before all of these.
        if (button == nullptr || IsBonusButton(*button)) continue;
        const engine::Transform& t = button->gameObject().transform();
        // The star places are the children of a button's second child; the first child is the
        // number text.
        const engine::Transform* places = t.childCount() > 1 ? t.GetChild(1) : nullptr;
        const auto place = [places](int i) -> engine::Ref<engine::Image> {
            if (places == nullptr || places->childCount() <= i) return nullptr;
            return places->GetChild(i)->gameObject().GetComponent<engine::Image>();
        };
        // All three lists grow together, with an empty reference for a missing place, so one index
        // fits them all. They are not cleared here, so this should run once, after the level
        // buttons have been collected.
        starPlaceImageOne.push_back(place(0));
        starPlaceImageTwo.push_back(place(1));
        starPlaceImageThree.push_back(place(2));
    }
}

// Returns how many career levels can be drawn: the table's count, limited by the buttons. With 60
// levels and 50 buttons the answer is 50. The loops that index levelButtons with k depend on this
// limit.
int MenuManagement::CareerLevelCount() const {
    const DataManager* store = dataManager.get();
    const int levels = store != nullptr ? static_cast<int>(store->levelData.levelList.size()) : 0;
    const int buttons = static_cast<int>(levelButtons.size());
    if (levels > buttons) {
        engine::Log::Error(fmt::format(
            "MenuManagement: {} career levels but {} level buttons; the rest are not drawn.",
            levels, buttons));
        return buttons;
    }
    return levels;
}

void MenuManagement::ChangeMode(int GameModeIndex) {
    if (GameModeIndex < 0 || GameModeIndex > 2) {
        engine::Log::Error(fmt::format("MenuManagement: no game mode {}.", GameModeIndex));
        return;
    }
    gameModes = static_cast<CurrentGameMode>(GameModeIndex);
    // Rush has no level map of its own here, so it goes straight to loading and the map below is
    // not redrawn. The empty name tells OpenLoading to keep the scene that SelectRushModeCar has
    // already chosen.
    if (gameModes == CurrentGameMode::Rush) {
        engine::Log::Info("You try to open rush mode.");
        OpenLoading("");
        WriteInt("SelectedLevel", static_cast<int>(selectedLevelMode));
        WriteInt("SelectedCar", selectedCarIndex);
        return;
    }
    const bool normal = gameModes == CurrentGameMode::Season;
    for (const auto& image : StarImageSeason) SetActive(image, normal);
    for (const auto& text : SeasonStarText) SetActive(text, normal);
    for (const auto& ref : levelButtons) {
        engine::Button* button = ref.get();
        if (button == nullptr || button->gameObject().transform().childCount() == 0) continue;
        if (auto* rect =
                button->gameObject().transform().GetChild(0)->gameObject().rectTransform()) {
            // The season map shows stars on its buttons, so the number moves up by 10 there; on
            // the hell map it returns to the centre position.
            rect->anchoredPosition = normal ? engine::Vector2{0, 10} : engine::Vector2{0, 0};
        }
    }
    for (std::size_t i = 0; i < careerSeasonImage.size(); ++i) {
        SetActive(careerSeasonImage[i], normal);
        // The loop follows the career list, so a shorter hell list is allowed; hell images beyond
        // the career list's length are not touched.
        if (i < hellSeasonImage.size()) SetActive(hellSeasonImage[i], !normal);
    }
    // The order matters: the level states only add earned stars and do not clear old ones, so the
    // colours and stars of the other mode have to be reset before they are drawn.
    ResetColors();
    ResetStars();
    if (normal) {
        GetLevelsForButtons();
    } else {
        GetLevelsForButtonsHell();
    }
}

// Expects an index below levelButtons.size() and does not check it. The caller stays within
// CareerLevelCount, which guarantees that.
void MenuManagement::RemoveRuntimeListeners(int button) {
    if (engine::Button* b = levelButtons[static_cast<std::size_t>(button)].get()) {
        b->onClick.RemoveAllListeners();
    }
}

void MenuManagement::ResetColors() {
    const int m = CareerLevelCount();
    for (int k = 0; k < m; ++k) {
        // Comes before the bonus test, so bonus buttons inside the range lose their listeners too
        // while keeping their colours.
        RemoveRuntimeListeners(k);
        engine::Button* button = levelButtons[static_cast<std::size_t>(k)].get();
        if (button == nullptr || IsBonusButton(*button)) continue;
        button->colors.normalColor = notPlayedColor;
        button->colors.highlightedColor = highlightedColorNotPlayed;
        SetAlpha(ButtonText(*button), 0.15f);
    }
}

void MenuManagement::ResetStars() {
    // The last level keeps its stars here; the level states redraw them anyway.
    const int m = CareerLevelCount();
    for (int k = 0; k < m - 1; ++k) {
        for (auto* list : {&starPlaceImageOne, &starPlaceImageTwo, &starPlaceImageThree}) {
            // A star list can be shorter than the level count, since bonus buttons have no entry;
            // positions without an entry are skipped.
            if (static_cast<std::size_t>(k) >= list->size()) continue;
            if (engine::Image* image = (*list)[static_cast<std::size_t>(k)].get()) {
                image->sprite = emptyStarSprite;
            }
        }
    }
}

// Marks a finished level. Like the two methods below it works on levelButtons[k] without a range
// check, so k must be below CareerLevelCount.
void MenuManagement::SetLevelButtonPlayed(int k, engine::Color color) {
    engine::Button* button = levelButtons[static_cast<std::size_t>(k)].get();
    if (button == nullptr) return;
    button->colors.normalColor = color;
    SetButtonType(*button, ButtonType::SpecialClick);
    SetTextColor(*button, engine::Color::black());
    ShowLock(*button, false);
}

void MenuManagement::SetLevelButtonLocked(int k, engine::Color color, bool hideStars) {
    engine::Button* button = levelButtons[static_cast<std::size_t>(k)].get();
    if (button == nullptr) return;
    // A locked level must not react, so its listeners go and its marker changes to DeactiveClick.
    // The number becomes transparent to make room for the lock picture.
    button->onClick.RemoveAllListeners();
    SetButtonType(*button, ButtonType::DeactiveClick);
    button->colors.normalColor = color;
    SetAlpha(ButtonText(*button), 0);
    ShowLock(*button, true);
    if (!hideStars) return;
    for (auto* list : {&starPlaceImageOne, &starPlaceImageTwo, &starPlaceImageThree}) {
        if (static_cast<std::size_t>(k) < list->size()) {
            SetActive((*list)[static_cast<std::size_t>(k)], false);
        }
    }
}

void MenuManagement::SetLevelButtonNext(int k, engine::Color color) {
    engine::Button* button = levelButtons[static_cast<std::size_t>(k)].get();
    if (button == nullptr) return;
    button->colors.normalColor = color;
    // Assigning a whole colour also replaces the alpha of 0 that SetLevelButtonLocked gave the
    // number, which makes it visible again.
    SetTextColor(*button, engine::Color::white());
    SetButtonType(*button, ButtonType::SpecialClick);
    ShowLock(*button, false);
}

// Draws the whole map for one mode. It first clears the listeners and sets the star places, then
// gives each career level its finished or locked look and puts the next level on top. Both modes
// share this path and differ in their preference names, in their colours and in the stars, which
// the hell map does not show.
void MenuManagement::LevelStates(bool hell) {
    for (std::size_t i = 0; i < levelButtons.size(); ++i) {
        engine::Button* button = levelButtons[i].get();
        if (button == nullptr) continue;
        button->onClick.RemoveAllListeners();
        if (IsBonusButton(*button)) engine::Log::Info("BONUS");
    }
    for (auto* list : {&starPlaceImageOne, &starPlaceImageTwo, &starPlaceImageThree}) {
        for (const auto& place : *list) SetActive(place, !hell);
    }
    const std::string finished = hell ? "FinishedLevelHell" : "FinishedLevel";
    const int m = CareerLevelCount();
    const int last = Prefs::GetInt(hell ? "LastLevelHell" : "LastLevel");
    // Turns the level number, which starts at 1, into a button index: "LastLevel" 7 gives index 6,
    // and 0 is treated like 1. With 50 levels, a stored 51 gives index 50, which is logged and
    // clamped to 49.
    int next = last == 0 ? 0 : last - 1;
    // With no levels there is nothing to clamp to, and the loop below does not run, so next is not
    // used in that case.
    if (m > 0 && (next < 0 || next >= m)) {
        engine::Log::Error(fmt::format(
            "MenuManagement: \"{}\" {} names no level button (1 to {}); "
            "marking level {} as next.",
            hell ? "LastLevelHell" : "LastLevel", last, m, std::clamp(next, 0, m - 1) + 1));
        next = std::clamp(next, 0, m - 1);
    }
    const engine::Color played = hell ? HellSeasonPlayedColor : SeasonPlayedColor;
    const engine::Color locked = hell ? hellSeasonNotPlayedColor : SeasonNotPlayedColor;
    const engine::Color upcoming = hell ? hellSeasonNextPlayingColor : SeasonNextPlayingColor;
    for (int k = 0; k < m; ++k) {
        const int n = k + 1;
        const auto index = static_cast<std::size_t>(k);
        if (!hell) {
            const int stars = Prefs::GetInt("LevelScore" + std::to_string(n));
            const std::array<std::vector<engine::Ref<engine::Image>>*, 3> lists = {
                &starPlaceImageOne, &starPlaceImageTwo, &starPlaceImageThree};
            // A score of 2 fills the first and second place. Scores above 3 fill all three, and
            // zero or negative scores fill none.
            for (int place = 0; place < std::min(stars, 3); ++place) {
                auto& list = *lists[static_cast<std::size_t>(place)];
                if (index >= list.size()) continue;
                if (engine::Image* image = list[index].get()) image->sprite = starSprite;
            }
        }
        if (Prefs::GetInt(finished + "0") == 1) {
            // Index 0 is valid here, because the loop only runs when there is at least one button.
            // The step repeats on each pass: pass 0 may lock the first button after this point,
            // and pass 1 then gives it the played look again.
            if (engine::Button* first = levelButtons[0].get()) {
                first->colors.normalColor = played;
                SetTextColor(*first, engine::Color::black());
                ShowLock(*first, false);
            }
        }
        if (Prefs::GetInt(finished + std::to_string(n)) == 1) {
            SetLevelButtonPlayed(k, played);
        } else {
            // Sprites carry no opacity of their own here; the star places are hidden anyway.
            SetLevelButtonLocked(k, locked, true);
        }
        // Has to come after the locking above. With "LastLevel" 4 the fourth button is locked in
        // its own pass and reopened here as the next level. The next look also wins over the
        // played look when that level is already finished.
        SetLevelButtonNext(next, upcoming);
    }
    // Called once the season map is fully drawn, after this method has stopped removing listeners.
    if (!hell && Hooks().AddErrorButton) Hooks().AddErrorButton();
}

void MenuManagement::GetLevelsForButtons() { LevelStates(false); }
void MenuManagement::GetLevelsForButtonsHell() { LevelStates(true); }

void MenuManagement::OpenLoading(const std::string& scene) {
    // Started once: a second request while "Loading" is on its way would open it again.
    if (level_opened_) return;
    // Nothing in these methods sets the flag back, so one menu object opens the loading scene at
    // most once.
    level_opened_ = true;
    // An empty name keeps the scene chosen earlier. It is stored before loading is requested, so
    // the name is in place whenever the loading scene starts.
    if (!scene.empty()) Brumo::AsyncLoad::levelName = scene;
    engine::SceneManager::LoadSceneAsync("Loading");
}

// Runs twice for one click. The first call finds the screen still bright, starts AlphaSetter and
// leaves; the routine calls it again once the screen is dark, and only then are the car checked
// and the level opened. Without a fade group the first call goes straight on.
void MenuManagement::StartGame(int LevelIndex) {
    _selectedLevel = LevelIndex;
    if (gameModes == CurrentGameMode::Rush) return;
    const bool hell = gameModes == CurrentGameMode::HellSeason;
    // "LastLevel" is the highest level that may be started, so with 7 stored, level 7 opens and
    // level 8 is ignored.
    if (LevelIndex > Prefs::GetInt(hell ? "LastLevelHell" : "LastLevel")) return;
    engine::CanvasGroup* fade = fadeGroup.get();
    if (fade != nullptr && fade->alpha < 1) {
        // Further clicks during the fade do not start a second routine, which would speed up the
        // fade and ask for the level twice.
        if (!alpha_running_) StartCoroutine(AlphaSetter(LevelIndex));
        return;
    }
    // Stops before the writes below, so a late click cannot replace "SelectedLevel" while another
    // level is already loading.
    if (level_opened_) return;
    if (LevelIndex >= 1 && LevelIndex <= 50) {
        // Ten levels make a season: level 10 gives 0, level 11 gives 1 and level 50 gives 4. The
        // range test around it keeps q inside the five season names; levels outside 1 to 50 skip
        // the car check.
        const int q = (LevelIndex - 1) / 10;
        engine::Log::Info(kSeasonNames[q]);
        const SeasonManager* seasons = seasonManager.get();
        const std::size_t count = seasons == nullptr ? 0
                                  : hell             ? seasons->hellSeasons.size()
                                                     : seasons->seasons.size();
        const Car* car = CarAt(selectedCarIndex);
        if (car == nullptr || !InRange(q, count, hell ? "hell season" : "season")) {
            engine::Log::Error("MenuManagement: no car on display or no season record; level " +
                               std::to_string(LevelIndex) + " not started.");
            // The screen is already dark here, so it has to be cleared when the start is
            // abandoned, or the menu would stay covered.
            if (fade != nullptr) fade->alpha = 0;
            return;
        }
        const auto qi = static_cast<std::size_t>(q);
        const ReqCarClass required =
            hell ? seasons->hellSeasons[qi].reqCarClass : seasons->seasons[qi].reqCarClass;
        const std::string& name =
            hell ? seasons->hellSeasons[qi].seasonName : seasons->seasons[qi].seasonName;
        const std::string required_name(CarClassName(static_cast<CarClass>(required)));
        const std::string own_name(CarClassName(car->carClass));
        // The classes are compared as numbers, so ReqCarClass and CarClass must list them in the
        // same order. The match has to be exact: a car of a better class is refused as well.
        if (static_cast<int>(required) != static_cast<int>(car->carClass)) {
            StopAllCoroutines();
            // A stopped routine cannot clear its own flag. If it stayed true, later clicks would
            // not start a fade and no level could be opened.
            alpha_running_ = false;
            if (fade != nullptr) fade->alpha = 0;
            OpenCarFailPopup(required_name, name);
            engine::Log::Info("seçili araçla giremezsin! istenen araç: " + required_name +
                              " sendeki araç: " + own_name);
            // Remembered for OpenCarSelectPanelFromNonMatchClass, which opens the garage from the
            // popup.
            showingClass = static_cast<int>(required);
            return;
        }
        engine::Log::Info("seçili araçla girebilrisin.");
    }
    OpenLoading("Level" + std::to_string(LevelIndex));
    WriteInt("SelectedCar", selectedCarIndex);
    WriteInt("SelectedLevel", LevelIndex);
    if (!hell) isBonus = false;
}

engine::Routine MenuManagement::AlphaSetter(int index) {
    alpha_running_ = true;
    while (true) {
        engine::CanvasGroup* fade = fadeGroup.get();
        if (fade == nullptr) break;
        // Each step adds five times the frame time: at 0.02 seconds a frame that is 0.1, so about
        // ten steps lead from clear to dark. The upper limit makes the comparison with 1 below
        // reliable.
        fade->alpha = std::min(1.0f, fade->alpha + engine::Time::deltaTime() * 5);
        if (fade->alpha >= 1) {
            // Once dark the level starts once; the routine ends here instead of asking again on
            // every later frame.
            alpha_running_ = false;
            StartGame(index);
            co_return;
        }
        // The pause between steps means the real duration of the fade also depends on shortWait.
        co_yield engine::WaitForSeconds{shortWait};
    }
    // Reached only when the fade group has disappeared. Clearing the flag lets a later click try
    // again.
    alpha_running_ = false;
}

void MenuManagement::OpenCarFailPopup(const std::string& ReqCarClass,
                                      const std::string& SeasonName) {
    // The popup would otherwise open behind the dark cover left by the level start.
    if (engine::CanvasGroup* fade = fadeGroup.get()) fade->alpha = 0;
    SetActive(carFailPopup, true);
    SetText(carFailText, "you need " + ReqCarClass + " class car for " + SeasonName);
}

// Opens a bonus level by its scene name, which is also the preference that holds its unlocked
// state; only the value 1 lets the player in. In any mode other than the two seasons nothing
// happens.
void MenuManagement::StartBonusLevel(const std::string& BonusLevel) {
    if (gameModes == CurrentGameMode::Season) {
        if (Prefs::GetInt(BonusLevel) != 1) return;
        isBonus = true;
        OpenLoading(BonusLevel);
        WriteInt("SelectedCar", selectedCarIndex);
        WriteString("LastBonusName", BonusLevel);
        // Bonus levels store 0 to 4 in the same "SelectedLevel" that career levels use, so
        // "_levelRomork" writes 1. Only isBonus tells the two meanings apart. For an unknown name
        // the old number stays.
        if (const int number = BonusLevelNumber(BonusLevel); number >= 0) {
            WriteInt("SelectedLevel", number);
        }
    } else if (gameModes == CurrentGameMode::HellSeason) {
        // The hell season keeps its own unlock under the same name with "Hell" added, for example
        // "_levelBusHell", and "LastBonusName" then receives that longer key.
        const std::string key = BonusLevel + "Hell";
        if (Prefs::GetInt(key) != 1) return;
        isBonus = true;
        const int number = BonusLevelNumber(BonusLevel);
        // The hell variant of a bonus level is the same scene.
        OpenLoading(number >= 0 ? BonusLevel : "");
        WriteInt("SelectedCar", selectedCarIndex);
        WriteString("LastBonusName", key);
        if (number >= 0) WriteInt("SelectedLevel", number);
    }
}

void MenuManagement::CheckIsBonusModeOpened() {
    if (gameModes == CurrentGameMode::Rush) return;
    // The hell season uses the same five keys with "Hell" at the end, such as
    // "seasonTwoBonusValueHell".
    const std::string suffix = gameModes == CurrentGameMode::HellSeason ? "Hell" : "";
    const std::array<const char*, 5> keys = {"seasonOneBonusValue", "seasonTwoBonusValue",
                                             "seasonThreeBonusValue", "seasonFourBonusValue",
                                             "seasonFiveBonusValue"};
    const std::array<int*, 5> values = {&seasonOneBonusValue, &seasonTwoBonusValue,
                                        &seasonThreeBonusValue, &seasonFourBonusValue,
                                        &seasonFiveBonusValue};
    const std::array<engine::Ref<engine::Button>*, 5> buttons = {
        &seasonOneBonusButton, &seasonTwoBonusButton, &seasonThreeBonusButton,
        &seasonFourBonusButton, &seasonFiveBonusButton};
    const std::array<engine::Ref<GameObject>*, 5> locks = {
        &bonusOneLockImage, &bonusTwoLockImage, &bonusThreeLockImage, &bonusFourLockImage,
        &bonusFiveLockImage};
    // Keys, values, buttons and locks are parallel lists, so entry i of each has to mean the same
    // season. A new season needs an entry in all four.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        *values[i] = Prefs::GetInt(std::string(keys[i]) + suffix);
        if (*values[i] != 1) continue;
        if (engine::Button* button = buttons[i]->get()) {
            button->interactable = true;
            button->colors.normalColor = bonusPlayedColor;
            button->colors.highlightedColor = bonusPlayedColor;
            SetAlpha(button->gameObject().GetComponentInChildren<engine::Text>(true), 0.55f);
        }
        SetActive(*locks[i], false);
    }
    if (!suffix.empty() && seasonOneBonusValue != 1) SetActive(bonusOneLockImage, true);
}

void MenuManagement::SelectRushModeCar(int CarMode) {
    SetActive(rushModePanel, true);
    // The panel is opened even for an unknown mode, but the choice and the licences are left
    // untouched.
    if (CarMode < 0 || CarMode > 3) return;
    selectedLevelMode = static_cast<RushLevelMode>(CarMode);
    busLicense = Prefs::GetInt("busLicense");
    truckLicense = Prefs::GetInt("truckLicense");
    romorkLicense = Prefs::GetInt("romorkLicense");
    carLicense = Prefs::GetInt("carLicense");
    struct Rush {
        int licence;
        const char* scene;
        const char* refused;
    };
    // The rows are picked by CarMode, so they must stay in the order bus, truck, trailer, car,
    // which is also the order RushLevelMode is cast from.
    const std::array<Rush, 4> modes = {{
        {busLicense, "infinite_BUS", "you cant enter bus mode."},
        {truckLicense, "Infinite_Map_Truck", "you cant enter truck mode."},
        {romorkLicense, "Infinite_Map_Trailer", "you cant enter trailer mode."},
        {carLicense, "Infinite_Map", "you cant enter car mode"},
    }};
    const Rush& mode = modes[static_cast<std::size_t>(CarMode)];
    if (mode.licence == 1) {
        // The name is set here because the rush branch of ChangeMode passes an empty one to
        // OpenLoading. The test keeps a second click from changing the scene while the loading
        // scene is already on its way.
        if (!level_opened_) Brumo::AsyncLoad::levelName = mode.scene;
        ChangeMode(2);
    } else {
        engine::Log::Info(mode.refused);
        OpenRushFailPopup(selectedLevelMode);
    }
}

void MenuManagement::OpenRushFailPopup(RushLevelMode mode) {
    SetActive(rushFailPopup, true);
    switch (mode) {
        case RushLevelMode::Bus:
            SetText(rushFailText,
                    "For unlock bus rush mode, you have to play bus bonus in career mode");
            break;
        case RushLevelMode::Truck:
            SetText(rushFailText,
                    "For unlock Truck rush mode, you have to play Truck bonus in career mode");
            break;
        case RushLevelMode::Trailer:
            SetText(rushFailText,
                    "For unlock Trailer rush mode, you have to play Trailer bonus in career mode");
            break;
        case RushLevelMode::Car:
            SetText(rushFailText, "For unlock Car rush mode, you have to play level 1!");
            break;
    }
}

// Reads the four licences and updates the rush buttons. Only the value 1 counts as unlocked.
void MenuManagement::CheckIfRushModeOpened() {
    busLicense = Prefs::GetInt("busLicense");
    truckLicense = Prefs::GetInt("truckLicense");
    romorkLicense = Prefs::GetInt("romorkLicense");
    carLicense = Prefs::GetInt("carLicense");
    const std::array<
        std::pair<int, std::pair<engine::Ref<engine::Button>*, engine::Ref<GameObject>*>>, 4>
        modes = {{{busLicense, {&busModeButton, &busModeLockedImage}},
                  {truckLicense, {&truckModeButton, &truckModeLockedImage}},
                  {romorkLicense, {&trailerModeButton, &trailerModeLockedImage}},
                  {carLicense, {&carModeButton, &carModeLockedImage}}}};
    for (const auto& [licence, widgets] : modes) {
        // As the scene was made: the "locked" image object shows the open state.
        SetActive(*widgets.second, licence == 1);
        if (licence == 1) {
            // Buttons are only switched on here, never off, so a mode without a licence keeps the
            // state the scene gave its button.
            if (engine::Button* button = widgets.first->get()) button->interactable = true;
        }
    }
}

void MenuManagement::SetCarRushImage() {
    engine::Image* image = rushCarModeSpriteImage.get();
    // The pictures must follow the garage order, because the garage index selects them. A car
    // without a picture is logged and the old picture stays.
    if (image == nullptr || !InRange(selectedCarIndex, rushCarSprites.size(), "rush car picture")) {
        return;
    }
    image->sprite = rushCarSprites[static_cast<std::size_t>(selectedCarIndex)];
}

void MenuManagement::WriteRushHighScores() {
    busHighScore = Prefs::GetFloat("RushHighScoreBus");
    truckHighScore = Prefs::GetFloat("RushHighScoreTruck");
    trailerHighScore = Prefs::GetFloat("RushHighScoreTrailer");
    carHighScore = Prefs::GetFloat("RushHighScoreNormal");
    busHighScoreParkSpot = Prefs::GetFloat("RushTotalParkSpotBus");
    truckHighScoreParkSpot = Prefs::GetFloat("RushTotalParkSpotTruck");
    trailerHighScoreParkSpot = Prefs::GetFloat("RushTotalParkSpotTrailer");
    carHighScoreParkSpot = Prefs::GetFloat("RushTotalParkSpotNormal");
    RushAllHighScores = {busHighScoreParkSpot, truckHighScoreParkSpot, trailerHighScoreParkSpot,
                         carHighScoreParkSpot};
    // The best value is taken from the four parking totals and not from the four scores above. The
    // list has just received four values, so it is not empty and max_element gives a valid
    // position.
    RushBestHighScore = *std::max_element(RushAllHighScores.begin(), RushAllHighScores.end());
    SetText(highScoreBusText, engine::FormatFloat(busHighScore));
    SetText(highParkSpotBusText, engine::FormatFloat(busHighScoreParkSpot));
    SetText(highScoreTruckText, engine::FormatFloat(truckHighScore));
    SetText(hightParkSpotTruckText, engine::FormatFloat(truckHighScoreParkSpot));
    SetText(highScoreTrailerText, engine::FormatFloat(trailerHighScore));
    SetText(hightScoreParkSpotTrailerText, engine::FormatFloat(trailerHighScoreParkSpot));
    SetText(highScoreCarText, engine::FormatFloat(carHighScore));
    SetText(hightScoreParkSpotCarText, engine::FormatFloat(carHighScoreParkSpot));
}

// Reopens the map the player came from by invoking the same buttons a click would use, so the
// panels change exactly as they do by hand. Each request is cleared after use, or the next visit
// to the menu would open that panel again.
void MenuManagement::OpenRelatedModesOnReturn() {
    const auto click = [](const engine::Ref<engine::Button>& button) {
        if (engine::Button* b = button.get()) b->onClick.Invoke();
    };
    if (OpenSeasonPanel) {
        // The play button comes first because it leads from the main menu to the choice that the
        // second button makes.
        click(playButton);
        click(carrierButton);
        OpenSeasonPanel = false;
    }
    if (OpenHellSeasonPanel) {
        // The seasons are recalculated before the buttons are invoked, so the hell panel opens
        // with the results of the level just played.
        if (SeasonManager* seasons = seasonManager.get()) seasons->CalculateAgain();
        click(playButton);
        click(impossibleButton);
        OpenHellSeasonPanel = false;
    }
    if (OpenRushPanel) {
        click(rushModeButton);
        OpenRushPanel = false;
    }
}

}  // namespace career
