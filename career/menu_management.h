#pragma once

#include <memory>
#include <string>
#include <vector>

#include "career/career_records.h"
#include "career/data_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/io/texture.h"
#include "engine/net/web_request.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace career {

class SeasonManager;
class stageChange;

enum class CurrentGameMode : int { Season = 0, HellSeason = 1, Rush = 2 };
enum class RushLevelMode : int { Bus = 0, Truck = 1, Trailer = 2, Car = 3 };

// The controller of the car career's menu scene ("Menu"). The garage half shows the cars of
// the car table one at a time on the spawn point, with class, price, gauges and fuel, and sells
// fuel for coins. The career-map half draws the fifty level buttons (played, next, locked, stars)
// in normal and hell mode, opens the bonus and rush maps and starts a level through "Loading".
// The level scenes report back only through the preference store and the static flags below.
//
// Its fields are wired by the scene that builds it, before it starts. Indices the scene or the
// store give it ("SelectedCar", "LastLevel", a car table shorter than ten cars, fewer buttons
// than levels) are clamped and logged, never trusted. Lives with the menu scene. Main thread only.
class MenuManagement final : public engine::Component {
public:
    // The live menu, or null.
    [[nodiscard]] static MenuManagement* instance();

    // ---- garage half ----
    engine::Ref<DataManager> dataManager;
    engine::Ref<engine::Transform> spawnPoint;
    int selectedCarIndex = 0;
    std::vector<engine::Ref<engine::GameObject>> spawnedCars;
    std::vector<engine::Ref<engine::GameObject>> carShadow;
    engine::Ref<engine::Button> leftButton;
    engine::Ref<engine::Button> rightButton;
    engine::Ref<engine::Slider> engineSlider;
    engine::Ref<engine::Slider> brakeSlider;
    engine::Ref<engine::Slider> controlSlider;
    engine::Ref<engine::Slider> gasTankSlider;
    engine::Ref<engine::Slider> gasolineSliderCurrentCarGarage;
    engine::Ref<engine::Slider> gasolineSliderCurrentCarMenu;
    engine::Ref<engine::Text> selectedCarGasolineTextGarage;
    engine::Ref<engine::Text> selectedCarGasolineTextMenu;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::Text> carNameText;
    engine::Ref<engine::Text> userCashText;
    std::vector<engine::Ref<engine::Image>> classList;  // A to E
    engine::Color classImageDefaultColor = engine::Color::white();
    engine::Color classImageSelectedColor{1, 0.8f, 0, 1};
    std::vector<engine::Ref<engine::Component>> allBehaviours;
    std::vector<engine::Ref<engine::GameObject>> orderedCars;
    engine::Ref<engine::CanvasGroup> fadeGroup;
    engine::Ref<engine::CanvasGroup> menuFadePanel;
    engine::Ref<engine::Camera> cameraObject;  // its object carries an animator
    engine::Ref<engine::GameObject> GaragePanel;
    engine::Ref<engine::GameObject> MainMenuPanel;
    engine::Ref<engine::GameObject> CarrierPanel;
    engine::Ref<engine::GameObject> GameModesPanel;
    engine::Ref<engine::GameObject> SeasonPanel;
    engine::Ref<engine::GameObject> garageGasolineSlider;
    engine::Ref<engine::GameObject> CoinFailPopup;
    engine::Ref<engine::Button> WatchForCoinButton;
    engine::Ref<engine::GameObject> TimerFailPopup;
    engine::Ref<engine::GameObject> carLockedPopup;
    engine::Ref<engine::Text> carLockedText;
    engine::Ref<engine::GameObject> coinGainedPopup;
    engine::Ref<engine::Text> userNameInMenu;
    engine::Ref<engine::Text> userNameInDriverLicense;
    engine::Ref<engine::Text> littlePlayerText;
    std::string userName;
    bool isStartFromCarSelection = false;
    int showingClass = 0;
    float currentCarGasolineSize = 0;
    float carGasolineDepotSize = 0;
    float CalculatedGasSizeNeed = 0;
    float CalculatedGasPrice = 0;
    float gasolineOneLiterPrice = 5;
    engine::Ref<engine::GameObject> fuelBuyButtonGarage;
    engine::Ref<engine::GameObject> fuelBuyButtonMenu;
    engine::Ref<engine::Text> oneLiterPriceText;
    engine::Ref<engine::Text> fiveLiterPriceText;
    engine::Ref<engine::Text> fullLiterPriceText;
    engine::Ref<engine::Text> oneLiterPriceTextMenu;
    engine::Ref<engine::Text> fiveLiterPriceTextMenu;
    engine::Ref<engine::Text> fullLiterPriceTextMenu;
    engine::Ref<engine::GameObject> gasolinePopupMenu;
    engine::Ref<engine::GameObject> GasolinePurchasedPanel;
    engine::Ref<engine::GameObject> GasolineOneLiterPurchasePanel;
    engine::Ref<engine::GameObject> GasolineFiveLiterPurchasePanel;
    engine::Ref<engine::GameObject> GasolineFullLiterPurchasePanel;

    void ChooseCar(int index);
    void ChooseCar(bool isIncrease);
    void OpenClass(CarClass carClass);
    void ResetColor();
    void UpdateUserUI();
    void WriteCarGasolineValues();
    void CalculateGasolineByCar(float currentGas, float depotSize);
    void RefillGasolineOneLiter();
    void RefillGasolineFiveLiter();
    void RefillGasolineFullWithPrice();
    void RefillGasolineFull();
    void WritePriceOneLiter();
    void WritePriceFiveLiter();
    void WritePriceFullLiter();
    void ClosePriceText();
    void CloseGasolineSliderInGarage(bool Active);
    void OpenCoinFailPopup();
    void OpenTimerFailPopup();
    void OpenCarLockedPopup();
    void ShowGainedCoinPopup();
    // Advert buttons for fuel and coins: no behaviour.
    void ShowRewardedForGasoline() {}
    void ShowRewardedForCoin() {}
    void CloseCarWhenLuckyWheelIsOpen();
    void OpenCarWhenLuckyWheelIsClosed();
    void GoBackFromSelectPanel();
    void OpenCarSelectPanelFromSeasonFinish(int showClass);
    void OpenCarSelectPanelFromNonMatchClass();
    void OpenCarByClass(int index);
    void CameraFOVAdjuster(bool isClose);
    void OnEditEnd(const engine::Text& field);
    void InitializeUI();
    // The first-start defaults; shows the licence panel on the first start and switches the
    // tutorial off on later ones.
    void CheckIfIsFirstOpen();

    // ---- licence and consent (menu_licence.cpp) ----
    engine::Ref<engine::GameObject> EULAPanel;
    // The two links of the licence panel; the scene sets them from the settings.
    std::string PrivacyPolicyURL;
    std::string TermsOfUseURL;
    // The consent service and its key: the settings' values (LegalSettings()), read when a
    // record is sent.
    [[nodiscard]] static std::string POSTAddUserURL();
    [[nodiscard]] static std::string apiKey();

    // "EULA" = 1 and "Consent" = 1, the tutorial starts, the consent is reported, "GDPR" = 1.
    // Hiding the panel is left to its own buttons.
    void AcceptEULA();
    // Withdraws: "EULA" and "Consent" deleted, the panel shown, the withdrawal reported,
    // "GDPR" = 0.
    void DisagreeEula();
    // "Consent" = 0; nothing is reported.
    void DisagreeConsent();
    void OpenPrivacyPolicy();
    void OpenTermsOfUse();
    // Reports the consent record (kept until the service answers; see ConsentRecord); the
    // running request, or null when it could not be sent now.
    std::shared_ptr<engine::WebRequest> ApproveConsent(bool isApproved);
    void ShowEULAPanel();

    // ---- career-map half ----
    CurrentGameMode gameModes = CurrentGameMode::Season;
    std::vector<engine::Ref<engine::Button>> levelButtons;
    engine::Ref<engine::Transform> buttonParentZero;
    engine::Ref<engine::Transform> buttonParentOne;
    engine::Ref<engine::Transform> buttonParentTwo;
    std::vector<engine::Ref<engine::Image>> starPlaceImageOne;
    std::vector<engine::Ref<engine::Image>> starPlaceImageTwo;
    std::vector<engine::Ref<engine::Image>> starPlaceImageThree;
    std::shared_ptr<engine::Sprite> starSprite;
    std::shared_ptr<engine::Sprite> emptyStarSprite;
    engine::Color notPlayedColor{0.6f, 0.6f, 0.6f, 1};
    engine::Color highlightedColorNotPlayed{0.7f, 0.7f, 0.7f, 1};
    engine::Color SeasonPlayedColor = engine::Color::white();
    engine::Color SeasonNextPlayingColor{0.2f, 0.8f, 0.2f, 1};
    engine::Color SeasonNotPlayedColor{0.4f, 0.4f, 0.4f, 1};
    engine::Color HellSeasonPlayedColor{1, 0.6f, 0.6f, 1};
    engine::Color hellSeasonNextPlayingColor{1, 0.2f, 0.2f, 1};
    engine::Color hellSeasonNotPlayedColor{0.3f, 0.1f, 0.1f, 1};
    engine::Color bonusPlayedColor{1, 0.85f, 0.3f, 1};
    std::vector<engine::Ref<engine::Image>> StarImageSeason;
    std::vector<engine::Ref<engine::Text>> SeasonStarText;
    std::vector<engine::Ref<engine::GameObject>> careerSeasonImage;
    std::vector<engine::Ref<engine::GameObject>> hellSeasonImage;
    engine::Ref<SeasonManager> seasonManager;
    engine::Ref<stageChange> StageChange;
    int _selectedLevel = 0;
    engine::Ref<engine::GameObject> carFailPopup;
    engine::Ref<engine::Text> carFailText;
    engine::Ref<engine::Button> seasonOneBonusButton;
    engine::Ref<engine::Button> seasonTwoBonusButton;
    engine::Ref<engine::Button> seasonThreeBonusButton;
    engine::Ref<engine::Button> seasonFourBonusButton;
    engine::Ref<engine::Button> seasonFiveBonusButton;
    engine::Ref<engine::GameObject> bonusOneLockImage;
    engine::Ref<engine::GameObject> bonusTwoLockImage;
    engine::Ref<engine::GameObject> bonusThreeLockImage;
    engine::Ref<engine::GameObject> bonusFourLockImage;
    engine::Ref<engine::GameObject> bonusFiveLockImage;
    int seasonOneBonusValue = 0;
    int seasonTwoBonusValue = 0;
    int seasonThreeBonusValue = 0;
    int seasonFourBonusValue = 0;
    int seasonFiveBonusValue = 0;
    engine::Ref<engine::GameObject> rushModePanel;
    engine::Ref<engine::GameObject> rushFailPopup;
    engine::Ref<engine::Text> rushFailText;
    int carLicense = 0;
    int busLicense = 0;
    int romorkLicense = 0;
    int truckLicense = 0;
    engine::Ref<engine::Button> busModeButton;
    engine::Ref<engine::Button> truckModeButton;
    engine::Ref<engine::Button> trailerModeButton;
    engine::Ref<engine::Button> carModeButton;
    engine::Ref<engine::GameObject> busModeLockedImage;
    engine::Ref<engine::GameObject> truckModeLockedImage;
    engine::Ref<engine::GameObject> trailerModeLockedImage;
    engine::Ref<engine::GameObject> carModeLockedImage;
    std::vector<std::shared_ptr<engine::Sprite>> rushCarSprites;
    engine::Ref<engine::Image> rushCarModeSpriteImage;
    float busHighScore = 0;
    float truckHighScore = 0;
    float trailerHighScore = 0;
    float carHighScore = 0;
    float busHighScoreParkSpot = 0;
    float truckHighScoreParkSpot = 0;
    float trailerHighScoreParkSpot = 0;
    float carHighScoreParkSpot = 0;
    std::vector<float> RushAllHighScores;
    engine::Ref<engine::Text> highScoreBusText;
    engine::Ref<engine::Text> highParkSpotBusText;
    engine::Ref<engine::Text> highScoreTruckText;
    engine::Ref<engine::Text> hightParkSpotTruckText;
    engine::Ref<engine::Text> highScoreTrailerText;
    engine::Ref<engine::Text> hightScoreParkSpotTrailerText;
    engine::Ref<engine::Text> highScoreCarText;
    engine::Ref<engine::Text> hightScoreParkSpotCarText;
    float RushBestHighScore = 0;
    engine::Ref<engine::Button> playButton;
    engine::Ref<engine::Button> carrierButton;
    engine::Ref<engine::Button> impossibleButton;
    engine::Ref<engine::Button> rushModeButton;
    float shortWait = 0.001f;

    // The contract with the level scenes; they survive scene changes.
    static inline bool isBonus = false;
    static inline RushLevelMode selectedLevelMode = RushLevelMode::Bus;
    static inline bool OpenSeasonPanel = false;
    static inline bool OpenHellSeasonPanel = false;
    static inline bool OpenRushPanel = false;

    void GetLevelButtonsZero();
    void GetLevelButtonsOne();
    void GetLevelButtonsTwo();
    void GetStarPlaceImages();
    void ChangeMode(int GameModeIndex);
    void StartGame(int LevelIndex);
    void StartBonusLevel(const std::string& BonusLevel);
    void SelectRushModeCar(int CarMode);
    void CheckIfRushModeOpened();
    void SetCarRushImage();
    void WriteRushHighScores();
    void CheckIsBonusModeOpened();
    void OpenRelatedModesOnReturn();
    void ResetStars();
    void ResetColors();
    void GetLevelsForButtons();
    void GetLevelsForButtonsHell();
    void OpenCarFailPopup(const std::string& ReqCarClass, const std::string& SeasonName);
    void OpenRushFailPopup(RushLevelMode mode);
    engine::Routine AlphaSetter(int index);

    // Whether "Loading" was opened from this menu (a level, bonus level or rush map started).
    [[nodiscard]] bool levelOpened() const { return level_opened_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SpawnAllCars();
    void DisableAllBehaviours();
    void ShowCarData(int index, bool showPrice);
    [[nodiscard]] const Car* CarAt(int index) const;
    [[nodiscard]] const Car* GaugeCar() const;
    [[nodiscard]] int CareerLevelCount() const;
    void RemoveRuntimeListeners(int button);
    void SetLevelButtonPlayed(int button, engine::Color color);
    void SetLevelButtonLocked(int button, engine::Color color, bool hideStars);
    void SetLevelButtonNext(int button, engine::Color color);
    void LevelStates(bool hell);
    void OpenLoading(const std::string& scene);
    [[nodiscard]] bool InRange(int index, std::size_t size, const char* what) const;

    bool level_opened_ = false;
    bool alpha_running_ = false;
};

}  // namespace career
