// The career menu scene.
// [widgets]  small builders for panels, texts, buttons and gauges
// [menu]     the scene: store, seasons, controller, panels, map, garage, popups

#include "content/career_menu_scene.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "career/button_click.h"
#include "career/data_manager.h"
#include "career/menu_management.h"
#include "career/season_manager.h"
#include "content/placeholder_ui.h"
#include "engine/core/game_object.h"
#include "engine/io/resources.h"
#include "engine/ui/animator.h"
#include "engine/ui/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace content {

// ---------------------------------------------------------------------------------------------
// [widgets]

namespace {

using engine::GameObject;
using engine::TransformKind;
using engine::Vector2;

GameObject& MenuPanel(const std::string& name, GameObject& parent, bool active = true) {
    GameObject& panel = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    panel.rectTransform()->Stretch();
    panel.SetActive(active);
    return panel;
}

engine::Text& Label(const std::string& name, GameObject& parent, const std::string& text,
                    Vector2 position, Vector2 size = {300, 50}) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = size;
    auto& label = go.AddComponent<engine::Text>();
    label.text = text;
    label.raycastTarget = false;
    return label;
}

engine::Image& Picture(const std::string& name, GameObject& parent, Vector2 position,
                       Vector2 size = {40, 40}) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = size;
    auto& image = go.AddComponent<engine::Image>();
    image.raycastTarget = false;
    return image;
}

// A button whose click, set with the scene, runs `click`.
engine::Button& MakeButton(const std::string& name, GameObject& parent, const std::string& label,
                           Vector2 position, std::function<void()> click,
                           Vector2 size = {220, 60}) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = size;
    auto& image = go.AddComponent<engine::Image>();
    auto& button = go.AddComponent<engine::Button>();
    button.targetGraphic = &image;
    if (click) button.onClick.AddPersistentListener(std::move(click));
    GameObject& text = GameObject::Create("Label", go.transform(), TransformKind::Rect);
    text.rectTransform()->Stretch();
    auto& label_text = text.AddComponent<engine::Text>();
    label_text.text = label;
    label_text.raycastTarget = false;
    return button;
}

engine::Slider& Gauge(const std::string& name, GameObject& parent, Vector2 position) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = {300, 20};
    auto& slider = go.AddComponent<engine::Slider>();
    slider.interactable = false;
    return slider;
}

engine::CanvasGroup& Fade(const std::string& name, GameObject& parent, float alpha) {
    GameObject& go = MenuPanel(name, parent);
    auto& image = go.AddComponent<engine::Image>();
    image.color = engine::Color::black();
    image.raycastTarget = false;
    auto& group = go.AddComponent<engine::CanvasGroup>();
    group.alpha = alpha;
    group.blocksRaycasts = false;
    return group;
}

// Runs `f` on the live menu (the scene's listeners outlive nothing, but stay safe).
std::function<void()> OnMenu(engine::Ref<career::MenuManagement> menu,
                             std::function<void(career::MenuManagement&)> f) {
    return [menu, f = std::move(f)] {
        if (career::MenuManagement* m = menu.get()) f(*m);
    };
}

void Show(const engine::Ref<GameObject>& object, bool shown) {
    if (GameObject* go = object.get()) go->SetActive(shown);
}

// The refill offer: its prices follow the fuel missing when it opens.
void OpenFuelPopup(career::MenuManagement& mm) {
    Show(mm.gasolinePopupMenu, true);
    mm.WritePriceOneLiter();
    mm.WritePriceFiveLiter();
    mm.WritePriceFullLiter();
}

std::shared_ptr<engine::Sprite> StarSprite(bool filled) {
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    auto sprite = engine::Sprite::Create(texture, {0, 0, 2, 2});
    if (sprite) sprite->set_name(filled ? "Star" : "EmptyStar");
    return sprite;
}

struct SeasonConfig {
    const char* name;
    int stars;
    career::ReqCarClass carClass;
};

const std::array<SeasonConfig, 5> kSeasons = {{{"Season 1", 0, career::ReqCarClass::E},
                                               {"Season 2", 20, career::ReqCarClass::D},
                                               {"Season 3", 45, career::ReqCarClass::C},
                                               {"Season 4", 70, career::ReqCarClass::B},
                                               {"Season 5", 100, career::ReqCarClass::A}}};
const std::array<const char*, 5> kMenuBonusLevels = {"_levelBus", "_levelRomork", "_levelTruck",
                                                     "_levelBus2", "_levelRomork2"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [menu]

void BuildCareerMenu(engine::Scene&) {
    GameObject& camera_object = GameObject::Create("Main Camera");
    camera_object.set_tag("MainCamera");
    auto& camera = camera_object.AddComponent<engine::Camera>();
    camera.fieldOfView = 17;
    camera_object.AddComponent<engine::Animator>();
    GameObject& spot = GameObject::Create("CarSpot");
    spot.transform().localPosition = {0, 0, 6};
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();

    // The store wakes first and stays; a copy that comes with a later visit destroys itself.
    GameObject& store_object = GameObject::Create("DataManager");
    auto& store = store_object.AddComponent<career::DataManager>();
    for (int i = 0; i < 64; ++i) {
        auto sprite = engine::Resources::LoadSprite("CarSprites/Car" + std::to_string(i));
        if (!sprite) break;
        store.carSprites.push_back(std::move(sprite));
    }

    // The menu starts before the seasons: its start sorts the owned cars they ask about.
    GameObject& menu_object = GameObject::Create("MenuManagement");
    auto& menu = menu_object.AddComponent<career::MenuManagement>();
    GameObject& seasons_object = GameObject::Create("SeasonManager");
    auto& seasons = seasons_object.AddComponent<career::SeasonManager>();
    const engine::Ref<career::MenuManagement> m(&menu);
    const engine::Ref<career::SeasonManager> s(&seasons);
    menu.cameraObject = &camera;
    menu.spawnPoint = &spot.transform();
    menu.rushCarSprites = store.carSprites;
    menu.starSprite = StarSprite(true);
    menu.emptyStarSprite = StarSprite(false);

    GameObject& shadows = GameObject::Create("Shadows");
    for (std::size_t i = 0; i < store.carSprites.size(); ++i) {
        GameObject& shadow = GameObject::Create("Shadow" + std::to_string(i), shadows.transform());
        shadow.SetActive(false);
        menu.carShadow.emplace_back(&shadow);
    }

    GameObject& canvas = MakePlaceholderCanvas();

    // ---- main menu ----
    GameObject& main_panel = MenuPanel("MainMenuPanel", canvas);
    menu.MainMenuPanel = &main_panel;
    menu.userCashText = &Label("Coins", main_panel, "0", {500, 310});
    menu.userNameInMenu = &Label("UserName", main_panel, "", {-500, 310});
    menu.gasolineSliderCurrentCarMenu = &Gauge("GasolineSlider", main_panel, {-450, -300});
    menu.selectedCarGasolineTextMenu = &Label("GasolineText", main_panel, "", {-450, -260});
    engine::Button& fuel_frame_menu =
        MakeButton("FuelFrame", main_panel, "", {-150, -300}, nullptr, {120, 60});
    menu.fuelBuyButtonMenu = &MakeButton("FuelBuy", fuel_frame_menu.gameObject(), "+", {0, 0},
                                         OnMenu(m, OpenFuelPopup), {100, 50})
                                  .gameObject();
    menu.playButton = &MakeButton("Play", main_panel, "PLAY", {0, -200},
                                  OnMenu(m, [](career::MenuManagement& mm) {
                                      Show(mm.MainMenuPanel, false);
                                      Show(mm.GameModesPanel, true);
                                  }));
    MakeButton("Garage", main_panel, "GARAGE", {300, -200},
               OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.MainMenuPanel, false);
                   Show(mm.GaragePanel, true);
               }));

    // ---- game modes ----
    GameObject& modes = MenuPanel("GameModesPanel", canvas, false);
    menu.GameModesPanel = &modes;
    seasons.GameModesPanel = &modes;
    GameObject& carrier = MenuPanel("CarrierPanel", canvas, false);
    menu.CarrierPanel = &carrier;
    const auto collect = [](career::MenuManagement& mm) {
        if (!mm.levelButtons.empty()) return;
        mm.GetLevelButtonsZero();
        mm.GetLevelButtonsOne();
        mm.GetLevelButtonsTwo();
        mm.GetStarPlaceImages();
    };
    menu.carrierButton = &MakeButton("Career", modes, "CAREER", {-300, 0},
                                     OnMenu(m, [collect, s](career::MenuManagement& mm) {
                                         collect(mm);
                                         // Also on the way back from a level, before the
                                         // seasons' own start has run.
                                         if (career::SeasonManager* sm = s.get()) {
                                             sm->CheckNormalSeasonIsOpened();
                                         }
                                         Show(mm.GameModesPanel, false);
                                         Show(mm.CarrierPanel, true);
                                         Show(mm.SeasonPanel, true);
                                         // The map covers the garage's car: the camera closes.
                                         mm.CameraFOVAdjuster(true);
                                         mm.ChangeMode(0);
                                         mm.CheckIsBonusModeOpened();
                                         if (career::stageChange* pages = mm.StageChange.get()) {
                                             pages->OpenSeason();
                                         }
                                     }));
    menu.impossibleButton = &MakeButton("Hell", modes, "HELL", {0, 0},
                                        OnMenu(m, [collect, s](career::MenuManagement& mm) {
                                            career::SeasonManager* sm = s.get();
                                            if (sm == nullptr) return;
                                            collect(mm);
                                            if (sm->isHellSeasonOpened) {
                                                Show(mm.CarrierPanel, true);
                                                mm.CameraFOVAdjuster(true);
                                            }
                                            sm->OpenHellModeButton();
                                            mm.CheckIsBonusModeOpened();
                                        }));
    GameObject& hell_frame = MenuPanel("HellFrame", modes);
    hell_frame.AddComponent<engine::Animator>().set_enabled(false);
    GameObject& hell_lock = Picture("HellLocked", hell_frame, {0, -60}).gameObject();
    seasons.hellModeLockedImage = &hell_lock;
    seasons.hellModeLockedText = &Label("HellLockedText", hell_frame, "LOCKED", {0, -100});
    seasons.totalLvlText = &Label("HellLevels", hell_frame, "0/50", {0, 80});
    seasons.progressHellSlider = &Gauge("HellProgress", hell_frame, {0, 120});
    seasons.progressHellText = &Label("HellProgressText", hell_frame, "%0", {200, 120});
    GameObject& rush_panel = MenuPanel("RushModePanel", canvas, false);
    menu.rushModePanel = &rush_panel;
    menu.rushModeButton =
        &MakeButton("Rush", modes, "RUSH", {300, 0}, OnMenu(m, [](career::MenuManagement& mm) {
                        Show(mm.GameModesPanel, false);
                        Show(mm.rushModePanel, true);
                        mm.CheckIfRushModeOpened();
                        mm.SetCarRushImage();
                    }));
    MakeButton("Back", modes, "BACK", {0, -280}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.GameModesPanel, false);
                   Show(mm.MainMenuPanel, true);
               }));

    // ---- rush maps ----
    const std::array<const char*, 4> rush_names = {"Bus", "Truck", "Trailer", "Car"};
    std::array<engine::Button*, 4> rush_buttons{};
    std::array<GameObject*, 4> rush_open{};
    for (int i = 0; i < 4; ++i) {
        engine::Button& button = MakeButton(
            rush_names[static_cast<std::size_t>(i)], rush_panel,
            rush_names[static_cast<std::size_t>(i)], {-450.0f + 300.0f * static_cast<float>(i), 0},
            OnMenu(m, [i](career::MenuManagement& mm) { mm.SelectRushModeCar(i); }));
        rush_buttons[static_cast<std::size_t>(i)] = &button;
        rush_open[static_cast<std::size_t>(i)] =
            &Picture("Open", button.gameObject(), {0, 50}).gameObject();
    }
    menu.busModeButton = rush_buttons[0];
    menu.truckModeButton = rush_buttons[1];
    menu.trailerModeButton = rush_buttons[2];
    menu.carModeButton = rush_buttons[3];
    menu.busModeLockedImage = rush_open[0];
    menu.truckModeLockedImage = rush_open[1];
    menu.trailerModeLockedImage = rush_open[2];
    menu.carModeLockedImage = rush_open[3];
    menu.highScoreBusText = &Label("BusScore", rush_panel, "0", {-450, -80});
    menu.highParkSpotBusText = &Label("BusSpots", rush_panel, "0", {-450, -120});
    menu.highScoreTruckText = &Label("TruckScore", rush_panel, "0", {-150, -80});
    menu.hightParkSpotTruckText = &Label("TruckSpots", rush_panel, "0", {-150, -120});
    menu.highScoreTrailerText = &Label("TrailerScore", rush_panel, "0", {150, -80});
    menu.hightScoreParkSpotTrailerText = &Label("TrailerSpots", rush_panel, "0", {150, -120});
    menu.highScoreCarText = &Label("CarScore", rush_panel, "0", {450, -80});
    menu.hightScoreParkSpotCarText = &Label("CarSpots", rush_panel, "0", {450, -120});
    menu.rushCarModeSpriteImage = &Picture("RushCar", rush_panel, {0, 200}, {96, 48});
    MakeButton("Back", rush_panel, "BACK", {0, -280}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.rushModePanel, false);
                   Show(mm.GameModesPanel, true);
               }));

    // ---- career map: season pages, level buttons, bonus levels ----
    GameObject& season_panel = MenuPanel("SeasonPanel", carrier);
    menu.SeasonPanel = &season_panel;
    seasons.SeasonPanel = &season_panel;
    GameObject& pages = MenuPanel("Pages", season_panel);
    for (int i = 0; i < 5; ++i) {
        const SeasonConfig& config = kSeasons[static_cast<std::size_t>(i)];
        GameObject& page = GameObject::Create("Season" + std::to_string(i + 1), pages.transform(),
                                              TransformKind::Rect);
        page.rectTransform()->sizeDelta = {800, 120};
        page.rectTransform()->anchoredPosition = {850, -19};
        menu.careerSeasonImage.emplace_back(
            &Picture("CareerBackground", page, {0, 0}, {800, 120}).gameObject());
        GameObject& hell_background =
            Picture("HellBackground", page, {0, 0}, {800, 120}).gameObject();
        hell_background.SetActive(false);
        menu.hellSeasonImage.emplace_back(&hell_background);
        Label("Title", page, config.name, {0, 300});
        career::Season season;
        season.seasonName = config.name;
        season.requirementStarToUnlock = config.stars;
        season.reqCarClass = config.carClass;
        season.seasonStarText = &Label("SeasonStars", page, "0/30", {300, 300});
        menu.SeasonStarText.push_back(season.seasonStarText);
        menu.StarImageSeason.emplace_back(&Picture("StarIcon", page, {240, 300}));
        season.requireStarText = &Label("RequireStars", page, "", {-250, 250});
        season.requireCarClassText = &Label("RequireClass", page, "", {250, 250});
        season.carDoneImage = &Picture("CarDone", page, {380, 250});
        season.starDoneImage = &Picture("StarDone", page, {-380, 250});
        season.carDoneImage->color.a = 0.3f;
        season.starDoneImage->color.a = 0.3f;
        career::HellSeason hell;
        hell.seasonName = std::string("Hell ") + config.name;
        hell.reqCarClass = config.carClass;
        hell.maxLevelCount = i == 0 ? 0 : 10 * i + 1;
        hell.isOpened = i == 0;
        hell.requireText = &Label("HellRequire", page, "", {0, 250});
        if (i > 0) {
            GameObject& lock = Picture("Lock", page, {0, 0}, {800, 120}).gameObject();
            lock.AddComponent<engine::Animator>().set_enabled(false);
            season.lockedScreen = &lock;
            GameObject& hell_lock_screen =
                Picture("HellLock", page, {0, 0}, {800, 120}).gameObject();
            hell_lock_screen.AddComponent<engine::Animator>().set_enabled(false);
            hell.lockedScreen = &hell_lock_screen;
        }
        seasons.seasons.push_back(std::move(season));
        seasons.hellSeasons.push_back(std::move(hell));
        career::BonusModes bonus;
        bonus.levelName = "Level" + std::to_string((i + 1) * 10);
        bonus.bonusModeName = std::string("Bonus ") + config.name;
        bonus.bonusModeLevelName = kMenuBonusLevels[static_cast<std::size_t>(i)];
        seasons.bonusModes.push_back(std::move(bonus));
    }
    auto& stage = pages.AddComponent<career::stageChange>();
    menu.StageChange = &stage;
    seasons.stage = &stage;
    stage.solOk = &MakeButton("Left", season_panel, "<", {-580, 0},
                              [st = engine::Ref<career::stageChange>(&stage)] {
                                  if (career::stageChange* p = st.get()) p->leftMenu();
                              },
                              {80, 80})
                       .gameObject();
    stage.sagOk = &MakeButton("Right", season_panel, ">", {580, 0},
                              [st = engine::Ref<career::stageChange>(&stage)] {
                                  if (career::stageChange* p = st.get()) p->rightMenu();
                              },
                              {80, 80})
                       .gameObject();
    seasons.totalStarText = &Label("TotalStars", season_panel, "0/150", {-450, 330});
    seasons.progressText = &Label("ProgressText", season_panel, "%0", {450, 330});
    seasons.progressSlider = &Gauge("Progress", season_panel, {150, 330});

    GameObject& levels = MenuPanel("Levels", season_panel);
    std::array<GameObject*, 3> groups{};
    for (int g = 0; g < 3; ++g) {
        groups[static_cast<std::size_t>(g)] = &MenuPanel("Group" + std::to_string(g), levels);
    }
    menu.buttonParentZero = &groups[0]->transform();
    menu.buttonParentOne = &groups[1]->transform();
    menu.buttonParentTwo = &groups[2]->transform();
    for (int n = 1; n <= 50; ++n) {
        GameObject& group = *groups[static_cast<std::size_t>(n <= 20 ? 0 : n <= 40 ? 1 : 2)];
        const float x = -495.0f + 110.0f * static_cast<float>((n - 1) % 10);
        const float y = 180.0f - 60.0f * static_cast<float>((n - 1) / 10);
        GameObject& go =
            GameObject::Create("Level" + std::to_string(n), group.transform(), TransformKind::Rect);
        go.rectTransform()->anchoredPosition = {x, y};
        go.rectTransform()->sizeDelta = {100, 50};
        auto& image = go.AddComponent<engine::Image>();
        auto& button = go.AddComponent<engine::Button>();
        button.targetGraphic = &image;
        button.onClick.AddPersistentListener(
            OnMenu(m, [n](career::MenuManagement& mm) { mm.StartGame(n); }));
        go.AddComponent<career::ButtonClick>().buttonType = career::ButtonType::DeactiveClick;
        Label("Number", go, std::to_string(n), {0, 10}, {100, 30});
        GameObject& stars = GameObject::Create("Stars", go.transform(), TransformKind::Rect);
        for (int k = 0; k < 3; ++k) {
            Picture("Star" + std::to_string(k + 1), stars,
                    {-20.0f + 20.0f * static_cast<float>(k), -15}, {16, 16});
        }
        Picture("BolumLock", go, {0, 0}, {30, 30});
    }
    std::array<engine::Button*, 5> bonus_buttons{};
    std::array<GameObject*, 5> bonus_locks{};
    for (int k = 0; k < 5; ++k) {
        const std::string level = kMenuBonusLevels[static_cast<std::size_t>(k)];
        engine::Button& button = MakeButton(
            "Bonus" + std::to_string(k + 1), season_panel, "BONUS",
            {-440.0f + 220.0f * static_cast<float>(k), -150},
            OnMenu(m, [level](career::MenuManagement& mm) { mm.StartBonusLevel(level); }),
            {200, 50});
        button.interactable = false;
        bonus_buttons[static_cast<std::size_t>(k)] = &button;
        bonus_locks[static_cast<std::size_t>(k)] =
            &Picture("Lock", button.gameObject(), {0, 0}, {30, 30}).gameObject();
    }
    menu.seasonOneBonusButton = bonus_buttons[0];
    menu.seasonTwoBonusButton = bonus_buttons[1];
    menu.seasonThreeBonusButton = bonus_buttons[2];
    menu.seasonFourBonusButton = bonus_buttons[3];
    menu.seasonFiveBonusButton = bonus_buttons[4];
    menu.bonusOneLockImage = bonus_locks[0];
    menu.bonusTwoLockImage = bonus_locks[1];
    menu.bonusThreeLockImage = bonus_locks[2];
    menu.bonusFourLockImage = bonus_locks[3];
    menu.bonusFiveLockImage = bonus_locks[4];
    MakeButton("Back", carrier, "BACK", {0, -280},
               OnMenu(m, [](career::MenuManagement& mm) { mm.GoBackFromSelectPanel(); }));

    // ---- garage ----
    GameObject& garage = MenuPanel("GaragePanel", canvas, false);
    menu.GaragePanel = &garage;
    menu.leftButton = &MakeButton("Left", garage, "<", {-560, 0}, nullptr, {80, 80});
    menu.rightButton = &MakeButton("Right", garage, ">", {560, 0}, nullptr, {80, 80});
    menu.carNameText = &Label("CarName", garage, "", {0, 300});
    menu.priceText = &Label("PriceText", garage, "", {0, 250});
    menu.engineSlider = &Gauge("EngineSlider", garage, {-400, -150});
    menu.brakeSlider = &Gauge("BrakeSlider", garage, {-400, -190});
    menu.controlSlider = &Gauge("ControlSlider", garage, {-400, -230});
    menu.gasTankSlider = &Gauge("GasTankSlider", garage, {-400, -270});
    for (const char* c : {"A", "B", "C", "D", "E"}) {
        const float x = 200.0f + 60.0f * static_cast<float>(menu.classList.size());
        menu.classList.emplace_back(&Picture(std::string("Class") + c, garage, {x, 200}));
    }
    engine::Slider& garage_fuel = Gauge("GasolineSlider", garage, {300, -150});
    menu.gasolineSliderCurrentCarGarage = &garage_fuel;
    menu.garageGasolineSlider = &garage_fuel.gameObject();
    menu.selectedCarGasolineTextGarage = &Label("GasolineText", garage, "", {300, -110});
    engine::Button& fuel_frame =
        MakeButton("FuelFrame", garage, "", {500, -150}, nullptr, {120, 60});
    menu.fuelBuyButtonGarage = &MakeButton("FuelBuy", fuel_frame.gameObject(), "+", {0, 0},
                                           OnMenu(m, OpenFuelPopup), {100, 50})
                                    .gameObject();
    MakeButton("Back", garage, "BACK", {0, -300}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.GaragePanel, false);
                   Show(mm.MainMenuPanel, true);
               }));

    // ---- popups ----
    GameObject& fuel_popup = MenuPanel("GasolinePopup", canvas, false);
    menu.gasolinePopupMenu = &fuel_popup;
    const auto purchase_panel = [&](const std::string& name) -> GameObject& {
        return MenuPanel(name, fuel_popup);
    };
    GameObject& one = purchase_panel("OneLiter");
    GameObject& five = purchase_panel("FiveLiter");
    GameObject& full = purchase_panel("FullLiter");
    menu.GasolineOneLiterPurchasePanel = &one;
    menu.GasolineFiveLiterPurchasePanel = &five;
    menu.GasolineFullLiterPurchasePanel = &full;
    GameObject& purchased = MenuPanel("Purchased", fuel_popup, false);
    menu.GasolinePurchasedPanel = &purchased;
    Label("Done", purchased, "FUEL FILLED", {0, 200});
    menu.oneLiterPriceText = &Label("Price", one, "", {-300, 60});
    menu.oneLiterPriceTextMenu = &Label("PriceMenu", one, "", {-300, 100});
    menu.fiveLiterPriceText = &Label("Price", five, "", {0, 60});
    menu.fiveLiterPriceTextMenu = &Label("PriceMenu", five, "", {0, 100});
    menu.fullLiterPriceText = &Label("Price", full, "", {300, 60});
    menu.fullLiterPriceTextMenu = &Label("PriceMenu", full, "", {300, 100});
    MakeButton("RefillOne", one, "1 L", {-300, 0},
               OnMenu(m, [](career::MenuManagement& mm) { mm.RefillGasolineOneLiter(); }));
    MakeButton("RefillFive", five, "5 L", {0, 0},
               OnMenu(m, [](career::MenuManagement& mm) { mm.RefillGasolineFiveLiter(); }));
    MakeButton("RefillFull", full, "FULL", {300, 0},
               OnMenu(m, [](career::MenuManagement& mm) { mm.RefillGasolineFullWithPrice(); }));
    MakeButton("Close", fuel_popup, "CLOSE", {0, -200}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.gasolinePopupMenu, false);
                   Show(mm.GasolinePurchasedPanel, false);
                   Show(mm.GasolineOneLiterPurchasePanel, true);
                   Show(mm.GasolineFiveLiterPurchasePanel, true);
                   Show(mm.GasolineFullLiterPurchasePanel, true);
               }));

    const auto popup = [&](const std::string& name) -> GameObject& {
        GameObject& p = MenuPanel(name, canvas, false);
        MakeButton("Close", p, "CLOSE", {0, -200},
                   [ref = engine::Ref<GameObject>(&p)] { Show(ref, false); });
        return p;
    };
    GameObject& coin_fail = popup("CoinFailPopup");
    menu.CoinFailPopup = &coin_fail;
    Label("Text", coin_fail, "NOT ENOUGH COINS", {0, 100});
    menu.WatchForCoinButton =
        &MakeButton("WatchForCoin", coin_fail, "WATCH", {0, 0},
                    OnMenu(m, [](career::MenuManagement& mm) { mm.ShowRewardedForCoin(); }));
    menu.TimerFailPopup = &popup("TimerFailPopup");
    GameObject& car_locked = popup("CarLockedPopup");
    menu.carLockedPopup = &car_locked;
    menu.carLockedText = &Label("Text", car_locked, "", {0, 100}, {600, 100});
    menu.coinGainedPopup = &popup("CoinGainedPopup");
    GameObject& car_fail = popup("CarFailPopup");
    menu.carFailPopup = &car_fail;
    menu.carFailText = &Label("Text", car_fail, "", {0, 100}, {600, 60});
    MakeButton("GoToGarage", car_fail, "GARAGE", {0, 0}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.carFailPopup, false);
                   Show(mm.CarrierPanel, false);
                   mm.OpenCarSelectPanelFromNonMatchClass();
               }));
    GameObject& rush_fail = popup("RushFailPopup");
    menu.rushFailPopup = &rush_fail;
    menu.rushFailText = &Label("Text", rush_fail, "", {0, 100}, {900, 60});

    // ---- fades, over everything ----
    menu.fadeGroup = &Fade("LevelFade", canvas, 0);
    menu.menuFadePanel = &Fade("MenuFade", canvas, 1);
}

}  // namespace content
