#pragma once

#include <string>
#include <vector>

#include "career/career_records.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace career {

class DataManager;
class MenuManagement;
class SeasonManager;

// The garage's shop: buys the car on display for coins, grants cars free or as prizes, and sells
// engine, brake and steering upgrades in five steps, each raising the value by a fifth of the
// car's range. Everything it sells is written to the preference store at once (and saved on the
// next frame). A car whose class is still locked cannot be bought: the locked-car popup opens
// instead. Works on the garage's car on display; lives with the menu scene. Main thread only.
class CarUpgradesAndPurchase final : public engine::Component {
public:
    engine::Ref<DataManager> dataManager;
    engine::Ref<MenuManagement> menuManagement;
    float engineUpgradePrice = 5000;
    float brakeUpgradePrice = 5000;
    float steerUpgradePrice = 5000;
    float currSteerAngle = 0;
    float lerpTime = 1.5f;
    float lerpSeconds = 0.0001f;
    int usedCar = 0;

    engine::Ref<engine::Slider> engineUpgradeSlider;
    engine::Ref<engine::Slider> brakeUpgradeSlider;
    engine::Ref<engine::Slider> steerUpgradeSlider;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::Button> engineUpgradeButton;
    engine::Ref<engine::Button> brakeUpgradeButton;
    engine::Ref<engine::Button> steerUpgradeButton;
    engine::Ref<engine::Button> buyEngineUpgradeButton;
    engine::Ref<engine::Button> buyBrakeUpgradeButton;
    engine::Ref<engine::Button> buySteerUpgradeButton;
    engine::Ref<engine::GameObject> engineUpgradeFinishImage;
    engine::Ref<engine::GameObject> brakeUpgradeFinishImage;
    engine::Ref<engine::GameObject> steerUpgradeFinishImage;
    engine::Ref<engine::GameObject> UnlockedImageCarClass;
    engine::Ref<engine::GameObject> choosedCarImage;
    engine::Ref<engine::GameObject> engineBuyPanel;
    engine::Ref<engine::GameObject> brakeBuyPanel;
    engine::Ref<engine::GameObject> steerBuyPanel;
    engine::Ref<engine::GameObject> menuPanel;
    engine::Ref<engine::GameObject> garagePanel;
    engine::Ref<engine::GameObject> buyImage;
    engine::Ref<engine::GameObject> nextImage;
    engine::Ref<engine::Text> engineUpgradePriceText;
    engine::Ref<engine::Text> brakeUpgradePriceText;
    engine::Ref<engine::Text> controlUpgradePriceText;

    void PurchaseCar();
    void PurchaseCar(int index);
    void GiveCarReward(int index, CarClass carClass, const std::vector<Car>& car);
    void CheckCar();
    void UseCar();
    void GoBack();
    void ReturnToMenu();
    void UpgradeEngineTorque();
    void UpgradeBrakePower();
    void UpgradeSteerAngle();
    void BuyEngineUpgrade();
    void BuyBrakeUpgrade();
    void BuySteerUpgrade();
    void CloseEngineBuyPanel() { Panels(false, 0); }
    void CloseBrakeBuyPanel() { Panels(false, 1); }
    void CloseSteerAngle() { Panels(false, 2); }
    void Panels(bool isOpen, int panelID);
    void CheckUpgrades();
    void WriteUpgradeValues();
    void CalculateValues(const std::string& CarName);

    [[nodiscard]] int selectedCarIndex() const;
    [[nodiscard]] SeasonManager* seasonManager() const;

protected:
    void Start() override;

private:
    enum class Line { Engine, Brake, Steer };
    struct LineInfo;
    [[nodiscard]] LineInfo Info(Line line);
    void BuyUpgrade(Line line);
    void OpenUpgrade(Line line);
    [[nodiscard]] const Car* CarAt(int index) const;
    void SetBuyText(const std::string& text);
    engine::Routine Lerp(engine::Ref<engine::Slider> slider, float target);
};

}  // namespace career
