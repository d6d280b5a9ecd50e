// The career menu scene.
// [widgets]  small builders for panels, texts, buttons and gauges
// [menu]     the scene: store, seasons, controller, panels, map, garage, popups

#include "content/career_menu_scene.h"

#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "career/back_button_manager.h"
#include "career/button_click.h"
#include "career/car_upgrades.h"
#include "career/data_manager.h"
#include "career/legal_consent.h"
#include "career/lucky_wheel.h"
#include "career/menu_components.h"
#include "career/menu_management.h"
#include "career/season_manager.h"
#include "career/tutorial_system.h"
#include "career/ui_sound_manager.h"
#include "content/brawler_fighters.h"
#include "content/placeholder_ui.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/io/prefs.h"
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

// Adds a child that fills its parent and sets its active flag last; a panel created closed can
// still be filled by the code that follows. It carries no graphic of its own, so several of these
// can lie over each other without hiding what is below; ModalPanel and Fade add an Image where a
// sheet is wanted.
GameObject& MenuPanel(const std::string& name, GameObject& parent, bool active = true) {
    GameObject& panel = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    panel.rectTransform()->Stretch();
    panel.SetActive(active);
    return panel;
}

// Places a text at an offset from its anchor. The text is no raycast target, so a label lying over
// a button does not take the tap meant for that button.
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

// Makes an image without a sprite and lets taps pass through it, like Label. Many callers keep
// just its game object and use it as a lock, tick or icon that is switched on and off.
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
    // The button tints or changes this graphic on hover and press; without it the button would
    // still click but show no reaction.
    button.targetGraphic = &image;
    // An empty click is accepted and leaves the button without a listener. The garage arrows rely
    // on this: their listeners are added later, when the components that own the behaviour start.
    if (click) button.onClick.AddPersistentListener(std::move(click));
    GameObject& text = GameObject::Create("Label", go.transform(), TransformKind::Rect);
    text.rectTransform()->Stretch();
    auto& label_text = text.AddComponent<engine::Text>();
    label_text.text = label;
    // The label covers the whole button, so it has to let the tap through to the button's own
    // image.
    label_text.raycastTarget = false;
    return button;
}

// A slider used as a read-out: it is not interactable, so the player cannot drag it and its value
// changes through code alone.
engine::Slider& Gauge(const std::string& name, GameObject& parent, Vector2 position) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = {300, 20};
    auto& slider = go.AddComponent<engine::Slider>();
    slider.interactable = false;
    return slider;
}

// Builds a black full-screen sheet whose opacity sits in a CanvasGroup, so a fade needs to change
// one alpha value. Neither the image nor the group blocks raycasts, so the screen below still
// takes taps even while the sheet is opaque.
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
    // The weak handle is captured by value and looked up at the moment of the click, not when the
    // button is built; if the menu is gone by then, the click does nothing.
    return [menu, f = std::move(f)] {
        if (career::MenuManagement* m = menu.get()) f(*m);
    };
}

// Switches an object on or off through its handle and skips an unset or destroyed one, so
// listeners can call it without checking each field first.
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

// Makes a blank 2 by 2 sprite; the filled and the empty star differ in nothing but their names.
// The result can be null when the sprite cannot be created, hence the check before naming it.
std::shared_ptr<engine::Sprite> StarSprite(bool filled) {
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    auto sprite = engine::Sprite::Create(texture, {0, 0, 2, 2});
    if (sprite) sprite->set_name(filled ? "Star" : "EmptyStar");
    return sprite;
}

// One row of fixed data for a season page. The star count goes to the normal season alone, while
// the car class is used for both the normal and the hell season.
struct SeasonConfig {
    const char* name;
    int stars;
    career::ReqCarClass carClass;
};

// The page loop in BuildCareerMenu walks this table and kMenuBonusLevels with the same index from
// 0 to 4, so both must keep five entries in the same order. The star thresholds rise with the
// season: 0, 20, 45, 70, 100.
const std::array<SeasonConfig, 5> kSeasons = {{{"Season 1", 0, career::ReqCarClass::E},
                                               {"Season 2", 20, career::ReqCarClass::D},
                                               {"Season 3", 45, career::ReqCarClass::C},
                                               {"Season 4", 70, career::ReqCarClass::B},
                                               {"Season 5", 100, career::ReqCarClass::A}}};
// Refreshes the shop's buy button and upgrade lines whenever the garage shows another car. It
// starts after the menu, so its listeners run after the menu's own ChooseCar listeners.
class GarageShopRefresh final : public engine::Component {
public:
    // Both handles are filled in by BuildCareerMenu after the component is added. Start needs the
    // menu to reach the arrow buttons and hooks nothing without it; Refresh needs both and returns
    // early when either is missing.
    engine::Ref<career::MenuManagement> menu;
    engine::Ref<career::CarUpgradesAndPurchase> shop;

    // Brings the shop in line with the selected car: the purchase state first, then the upgrade
    // state and its figures, and last the values looked up by the car's name. It is run by the
    // garage arrows, by the main menu's garage button and on leaving the lucky wheel.
    void Refresh() {
        career::CarUpgradesAndPurchase* s = shop.get();
        career::MenuManagement* m = menu.get();
        if (s == nullptr || m == nullptr) return;
        s->CheckCar();
        s->CheckUpgrades();
        s->WriteUpgradeValues();
        if (const career::DataManager* store = m->dataManager.get()) {
            const auto& cars = store->carData.cars;
            // The sign is tested before the cast, because a negative index turned into size_t
            // becomes a huge number. With three cars, indexes 0 to 2 pass, while -1 and 3 skip the
            // calculation.
            if (m->selectedCarIndex >= 0 &&
                static_cast<std::size_t>(m->selectedCarIndex) < cars.size()) {
                s->CalculateValues(cars[static_cast<std::size_t>(m->selectedCarIndex)].carName);
            }
        }
    }

protected:
    void Start() override {
        career::MenuManagement* m = menu.get();
        if (m == nullptr) return;
        // The arrows hold a weak handle instead of the bare pointer, so a click that arrives after
        // this component is destroyed finds null and does nothing.
        engine::Ref<GarageShopRefresh> self(this);
        for (const auto& button : {m->leftButton, m->rightButton}) {
            if (engine::Button* b = button.get()) {
                b->onClick.Add([self] {
                    if (GarageShopRefresh* r = self.get()) r->Refresh();
                });
            }
        }
    }
};

// The eight prizes of the wheel, by segment (segment 8 is segment 0). Segment 3 is the car.
struct WheelPrize {
    // The name serves twice: as the reward's name and as the name of the segment's game object.
    // The amount counts coins; the car row carries 0, since its prize is not a number.
    const char* name;
    career::RewardType type;
    int amount;
};
// The position in this table fixes the place on the wheel, because entry k is laid out at k times
// 45 plus 23.5 degrees. The 2500 coins at index 2, for example, sit at 113.5 degrees. Reordering
// the rows moves the prizes on the wheel as well.
const std::array<WheelPrize, 8> kWheelPrizes = {{{"5000", career::RewardType::Coin, 5000},
                                                 {"250", career::RewardType::Coin, 250},
                                                 {"2500", career::RewardType::Coin, 2500},
                                                 {"Car", career::RewardType::Car, 0},
                                                 {"500", career::RewardType::Coin, 500},
                                                 {"1000", career::RewardType::Coin, 1000},
                                                 {"100", career::RewardType::Coin, 100},
                                                 {"750", career::RewardType::Coin, 750}}};

// Entry i is used in two places that must agree: as the bonus level name of season i in the season
// manager, and as the level started by bonus button i on the map.
const std::array<const char*, 5> kMenuBonusLevels = {"_levelBus", "_levelRomork", "_levelTruck",
                                                     "_levelBus2", "_levelRomork2"};

// A full-screen panel that takes every tap, so nothing behind it can be used.
GameObject& ModalPanel(const std::string& name, GameObject& parent, bool active) {
    GameObject& panel = MenuPanel(name, parent, active);
    // Unlike Picture and Fade, this image keeps its raycast setting as created; that is what makes
    // the dark sheet catch the taps.
    panel.AddComponent<engine::Image>().color = {0, 0, 0, 0.85f};
    return panel;
}

// A hint of the tutorial: a line of text and a button, high on the screen, so the menu below
// stays usable.
GameObject& HintPanel(const std::string& name, GameObject& parent, const std::string& text) {
    // Not stretched like MenuPanel and without a background image, so it covers just a strip. It
    // starts closed and is opened by the tutorial. The name of its text child matters, since
    // BuildTutorial looks that child up to fill it later.
    GameObject& panel = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    panel.rectTransform()->anchoredPosition = {0, 150};
    panel.rectTransform()->sizeDelta = {900, 120};
    Label("Text", panel, text, {0, 20}, {900, 60});
    panel.SetActive(false);
    return panel;
}

void ShowRef(const engine::Ref<GameObject>& object, bool shown) {
    if (GameObject* go = object.get()) go->SetActive(shown);
}

// The first-launch tutorial: the name and gender form, then one hint after another (garage,
// camera, play, the season pages' choose-level hint). "Skip" ends it at any point.
void BuildTutorial(career::TutorialSystem& tutorial, career::MenuManagement& menu,
                   GameObject& canvas) {
    // The parent of the whole tutorial starts closed, so the form and the hints stay invisible
    // until it is opened, whatever their own active flags say.
    GameObject& tutorial_canvas = MenuPanel("TutorialCanvas", canvas, false);
    const engine::Ref<career::TutorialSystem> t(&tutorial);
    // Wraps a tutorial action the way OnMenu does for the menu: the handle is checked at the
    // click, and the action is skipped when the tutorial is gone.
    const auto on_tutorial = [t](std::function<void(career::TutorialSystem&)> f) {
        return [t, f = std::move(f)] {
            if (career::TutorialSystem* ts = t.get()) f(*ts);
        };
    };
    // Ends the tutorial for good and gives the back key back.
    const auto finish = [](career::TutorialSystem& ts) {
        ts.FinishTutorial();
        ts.isTutorial = false;
        // Hiding the shared parent closes whichever hint or form is open at that moment, so this
        // works from the last hint as well as from Skip. The panels' own active flags are left as
        // they were.
        ShowRef(ts.tutorialCanvas, false);
    };
    tutorial.tutorialCanvas = &tutorial_canvas;

    GameObject& form = ModalPanel("UserNamePanel", tutorial_canvas, false);
    tutorial.userNameAndGenderPanel = &form;
    Label("Title", form, "WHAT IS YOUR NAME?", {0, 200}, {600, 60});
    GameObject& field_object =
        GameObject::Create("NameField", form.transform(), TransformKind::Rect);
    field_object.rectTransform()->anchoredPosition = {0, 100};
    field_object.rectTransform()->sizeDelta = {400, 60};
    field_object.AddComponent<engine::Image>();
    auto& field = field_object.AddComponent<engine::InputField>();
    // The field writes what is typed into this text, and the end-of-edit listener below passes the
    // same text to the menu.
    field.textComponent = &Label("Text", field_object, "", {0, 0}, {380, 50});
    field.set_characterLimit(16);
    field.onEndEdit.Add([t, m = engine::Ref<career::MenuManagement>(&menu)](const std::string&) {
        career::TutorialSystem* ts = t.get();
        if (ts == nullptr) return;
        // The name is saved before the menu is told, so anything the menu does with it comes after
        // the stored value is up to date. The menu part is skipped when the menu, the field or its
        // text is missing; the save still happens.
        ts->SaveUserNameOnEditEnd();
        // The menu's name texts and the driving licence show the new name at once.
        const engine::InputField* f = ts->userNameField.get();
        career::MenuManagement* mm = m.get();
        if (mm != nullptr && f != nullptr && f->textComponent.get() != nullptr) {
            mm->OnEditEnd(*f->textComponent);
        }
    });
    tutorial.userNameField = &field;
    // The gender is passed on as a number: 0 for this button and 1 for the next. Swapping them
    // would change the meaning of the value that SetGender receives.
    MakeButton("Boy", form, "BOY", {-150, 0},
               on_tutorial([](career::TutorialSystem& ts) { ts.SetGender(0); }), {200, 60});
    MakeButton("Girl", form, "GIRL", {150, 0},
               on_tutorial([](career::TutorialSystem& ts) { ts.SetGender(1); }), {200, 60});
    // The warning is built hidden and handed to the tutorial, which is left to decide when it
    // appears.
    engine::Text& empty = Label("NameEmpty", form, "PLEASE ENTER YOUR NAME", {0, -80}, {600, 50});
    empty.gameObject().SetActive(false);
    tutorial.userNameEmptyText = &empty;
    MakeButton("Continue", form, "CONTINUE", {0, -160}, on_tutorial([](career::TutorialSystem& ts) {
                   // The name as typed, also when the field was never left.
                   ts.SaveUserNameOnEditEnd();
                   ts.CloseUserNameAndGenderPanel();
               }));

    // Created with an empty text, because the words come from the tutorial itself through
    // welcomeText, unlike the other hints, whose lines are fixed here.
    GameObject& garage = HintPanel("GarageInfo", tutorial_canvas, "");
    tutorial.garagePanelInfo = &garage;
    // The result of Find is used without a check. This holds because HintPanel gives each hint a
    // child called "Text"; renaming that child there would break this line.
    tutorial.welcomeText =
        garage.transform().Find("Text")->gameObject().GetComponent<engine::Text>();
    GameObject& camera = HintPanel("CameraInfo", tutorial_canvas, "DRAG TO TURN THE CAMERA");
    tutorial.cameraMovementPanelInfo = &camera;
    GameObject& play = HintPanel("PlayInfo", tutorial_canvas, "NOW PRESS PLAY AND PICK CAREER");
    tutorial.playPanelInfo = &play;
    GameObject& use = HintPanel("UseInfo", tutorial_canvas, "USE YOUR CAR IN THE LEVELS");
    tutorial.usePanel = &use;
    GameObject& choose = HintPanel("ChooseLevelInfo", tutorial_canvas, "CHOOSE THE FIRST LEVEL");
    tutorial.chooseLevelPanel = &choose;
    // The first link of the chain: it closes the garage hint and opens the camera hint directly.
    // The camera hint's button hands over to CompleteCameraMovement, the play and use hints just
    // close themselves, and the choose-level hint ends the tutorial.
    MakeButton("Next", garage, "NEXT", {0, -40}, on_tutorial([](career::TutorialSystem& ts) {
                   ShowRef(ts.garagePanelInfo, false);
                   ShowRef(ts.cameraMovementPanelInfo, true);
               }),
               {160, 40});
    MakeButton("Next", camera, "NEXT", {0, -40},
               on_tutorial([](career::TutorialSystem& ts) { ts.CompleteCameraMovement(); }),
               {160, 40});
    MakeButton("Next", play, "OK", {0, -40},
               on_tutorial([](career::TutorialSystem& ts) { ShowRef(ts.playPanelInfo, false); }),
               {160, 40});
    MakeButton("Next", use, "OK", {0, -40},
               on_tutorial([](career::TutorialSystem& ts) { ShowRef(ts.usePanel, false); }),
               {160, 40});
    MakeButton("Next", choose, "OK", {0, -40}, on_tutorial(finish), {160, 40});
    // Made after the form and the hints, so it is drawn above them; the form's sheet, which takes
    // the taps of the whole screen, would otherwise cover it.
    MakeButton("Skip", tutorial_canvas, "SKIP", {-560, -330}, on_tutorial(finish), {120, 40});
}

// The licence panel of the first launch: accept, decline, and the two links.
void BuildLicencePanel(career::MenuManagement& menu, GameObject& canvas) {
    const career::CareerLegalSettings& legal = career::LegalSettings();
    // The addresses come from the legal settings and are stored on the menu, since
    // OpenPrivacyPolicy and OpenTermsOfUse are called below without arguments.
    menu.PrivacyPolicyURL = legal.privacy_policy_url;
    menu.TermsOfUseURL = legal.terms_of_use_url;
    GameObject& panel = ModalPanel("EULAPanel", canvas, false);
    menu.EULAPanel = &panel;
    const engine::Ref<career::MenuManagement> m(&menu);
    Label("Title", panel, "LICENCE AGREEMENT", {0, 250}, {600, 60});
    Label("Text", panel,
          "To play, please accept the terms of use and the privacy policy.\nWe keep a record "
          "of your choice.",
          {0, 150}, {1000, 100});
    MakeButton("PrivacyPolicy", panel, "PRIVACY POLICY", {-200, 40},
               OnMenu(m, [](career::MenuManagement& mm) { mm.OpenPrivacyPolicy(); }), {300, 50});
    MakeButton("TermsOfUse", panel, "TERMS OF USE", {200, 40},
               OnMenu(m, [](career::MenuManagement& mm) { mm.OpenTermsOfUse(); }), {300, 50});
    // Accepting records the choice first and then closes the panel. Decline below just calls
    // DisagreeConsent and does not hide the panel itself.
    MakeButton("Accept", panel, "ACCEPT", {150, -120}, OnMenu(m, [](career::MenuManagement& mm) {
                   mm.AcceptEULA();
                   Show(mm.EULAPanel, false);
               }));
    MakeButton("Decline", panel, "DECLINE", {-150, -120},
               OnMenu(m, [](career::MenuManagement& mm) { mm.DisagreeConsent(); }));
}

// A picture of one colour for a fighter without artwork.
std::shared_ptr<engine::Sprite> Swatch(const std::string& name) {
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    auto sprite = engine::Sprite::Create(texture, {0, 0, 2, 2});
    if (sprite) sprite->set_name(name);
    return sprite;
}

// The brawler's chosen fighter on the main menu: name and portrait from the brawler's roster.
void BuildFighterCard(GameObject& main_panel) {
    engine::Text& name = Label("Fighter", main_panel, "", {-500, 250}, {240, 40});
    GameObject& holder = GameObject::Create("FighterName", main_panel.transform());
    auto& setter = holder.AddComponent<career::PlayerNameSetter>();
    setter.PlayerNameText = &name;
    engine::Image& portrait = Picture("FighterPortrait", main_panel, {-500, 195}, {48, 48});
    auto& changer = portrait.gameObject().AddComponent<career::portraitChanger>();
    // Any names the component brings along are dropped, so that the entries of the name list line
    // up with the portraits pushed in the loop: index i is the same fighter in both.
    setter.fighterNames.clear();
    for (const BrawlerFighter& fighter : BrawlerFighters()) {
        const std::string fighter_name(fighter.name);
        std::string shown = fighter_name;
        // The cast to unsigned char is required because toupper is undefined for negative values,
        // which a plain char may hold for bytes above 127.
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        setter.fighterNames.push_back(shown);
        changer.PlayerPortraitImages.push_back(Swatch(fighter_name));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [menu]

void BuildCareerMenu(engine::Scene&) {
    // The scene is built in one pass: objects and components are created, their fields are wired
    // to each other, and the buttons get listeners that run later. The order of creation counts
    // twice, for which component starts first and for which panel is drawn on top.
    GameObject& camera_object = GameObject::Create("Main Camera");
    camera_object.set_tag("MainCamera");
    auto& camera = camera_object.AddComponent<engine::Camera>();
    // The angle for showing the garage car on its spot. The career and hell buttons later call
    // CameraFOVAdjuster, which changes the view while the map covers the car.
    camera.fieldOfView = 17;
    camera_object.AddComponent<engine::Animator>();
    GameObject& spot = GameObject::Create("CarSpot");
    spot.transform().localPosition = {0, 0, 6};
    // Without an event system in the scene no button would receive a click.
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();

    // The store wakes first and stays; a copy that comes with a later visit destroys itself.
    GameObject& store_object = GameObject::Create("DataManager");
    auto& store = store_object.AddComponent<career::DataManager>();
    // Loads Car0, Car1 and so on until the first number that is missing, and 64 at the most. The
    // files must therefore be numbered without gaps: if Car12 is absent, twelve sprites are loaded
    // and a Car13 is never looked for.
    for (int i = 0; i < 64; ++i) {
        auto sprite = engine::Resources::LoadSprite("CarSprites/Car" + std::to_string(i));
        if (!sprite) break;
        store.carSprites.push_back(std::move(sprite));
    }

    // The tutorial starts before the menu, whose first-start check switches it off on a later
    // start; the menu starts before the seasons: its start sorts the owned cars they ask about.
    auto& tutorial = GameObject::Create("TutorialSystem").AddComponent<career::TutorialSystem>();
    GameObject& menu_object = GameObject::Create("MenuManagement");
    auto& menu = menu_object.AddComponent<career::MenuManagement>();
    GameObject& seasons_object = GameObject::Create("SeasonManager");
    auto& seasons = seasons_object.AddComponent<career::SeasonManager>();
    const engine::Ref<career::MenuManagement> m(&menu);
    const engine::Ref<career::SeasonManager> s(&seasons);
    menu.cameraObject = &camera;
    menu.spawnPoint = &spot.transform();
    // Taken after the loading loop, when the list is complete.
    menu.rushCarSprites = store.carSprites;
    menu.starSprite = StarSprite(true);
    menu.emptyStarSprite = StarSprite(false);

    GameObject& shadows = GameObject::Create("Shadows");
    // Makes one hidden shadow object per loaded sprite, in the same order, so a car's index picks
    // its shadow too. With no sprites loaded the list stays empty.
    for (std::size_t i = 0; i < store.carSprites.size(); ++i) {
        GameObject& shadow = GameObject::Create("Shadow" + std::to_string(i), shadows.transform());
        shadow.SetActive(false);
        menu.carShadow.emplace_back(&shadow);
    }

    // Panels are drawn in the order in which they are added to this canvas, so later ones lie over
    // earlier ones. That is why popups, tutorial, licence and fades are built towards the end.
    GameObject& canvas = MakePlaceholderCanvas();

    // ---- main menu ----
    GameObject& main_panel = MenuPanel("MainMenuPanel", canvas);
    menu.MainMenuPanel = &main_panel;
    menu.userCashText = &Label("Coins", main_panel, "0", {500, 310});
    menu.userNameInMenu = &Label("UserName", main_panel, "", {-500, 310});
    menu.gasolineSliderCurrentCarMenu = &Gauge("GasolineSlider", main_panel, {-450, -300});
    menu.selectedCarGasolineTextMenu = &Label("GasolineText", main_panel, "", {-450, -260});
    // The frame has no click of its own; it is the holder of the small plus button, which opens
    // the refill offer. The garage has the same pair.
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
    // Kept in a variable because a second listener is added to it further down, once the garage
    // shop exists.
    engine::Button& garage_button = MakeButton("Garage", main_panel, "GARAGE", {300, -200},
                                               OnMenu(m, [](career::MenuManagement& mm) {
                                                   Show(mm.MainMenuPanel, false);
                                                   Show(mm.GaragePanel, true);
                                               }));

    // ---- game modes ----
    GameObject& modes = MenuPanel("GameModesPanel", canvas, false);
    // The same panel is given to the menu and to the season manager, since both work with it; they
    // must keep pointing at one object.
    menu.GameModesPanel = &modes;
    seasons.GameModesPanel = &modes;
    GameObject& carrier = MenuPanel("CarrierPanel", canvas, false);
    menu.CarrierPanel = &carrier;
    // Gathers the level buttons and their star images for the menu, once: the check on
    // levelButtons makes later presses of Career or Hell return at once, so the lists are not
    // filled twice. It runs at the click, when the buttons created further down already exist.
    const auto collect = [](career::MenuManagement& mm) {
        if (!mm.levelButtons.empty()) return;
        mm.GetLevelButtonsZero();
        mm.GetLevelButtonsOne();
        mm.GetLevelButtonsTwo();
        mm.GetStarPlaceImages();
    };
    menu.carrierButton = &MakeButton("Career", modes, "CAREER", {-300, 0},
                                     OnMenu(m, [collect, s](career::MenuManagement& mm) {
                                         // The buttons are collected before the season check and
                                         // the mode change, so that those steps find the lists
                                         // filled.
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
                                         // The page is opened last, after the panels are visible
                                         // and the season and bonus states have been worked out.
                                         if (career::stageChange* pages = mm.StageChange.get()) {
                                             pages->OpenSeason();
                                         }
                                     }));
    menu.impossibleButton = &MakeButton("Hell", modes, "HELL", {0, 0},
                                        OnMenu(m, [collect, s](career::MenuManagement& mm) {
                                            career::SeasonManager* sm = s.get();
                                            if (sm == nullptr) return;
                                            collect(mm);
                                            // The map appears and the camera changes only when the
                                            // hell season is open. OpenHellModeButton is called in
                                            // both cases, so a press on the locked mode still
                                            // reaches the season manager. Without a season manager
                                            // the press does nothing.
                                            if (sm->isHellSeasonOpened) {
                                                Show(mm.CarrierPanel, true);
                                                mm.CameraFOVAdjuster(true);
                                            }
                                            sm->OpenHellModeButton();
                                            mm.CheckIsBonusModeOpened();
                                        }));
    // The frame fills the game modes panel but has no graphic, and its texts and pictures ignore
    // raycasts, so the mode buttons below it can still be pressed.
    GameObject& hell_frame = MenuPanel("HellFrame", modes);
    // Switched off at creation so that its animation does not play by itself when the panel opens;
    // the lock screens of the seasons are built the same way.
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
                        // Run on each opening of the rush panel, so that the open maps and the car
                        // picture match the current state instead of the one at scene start.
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
    // The loop index is the number given to SelectRushModeCar: 0 bus, 1 truck, 2 trailer, 3 car.
    // The buttons stand at x -450, -150, 150 and 450, and the score and spot labels below use the
    // same four values to sit under their button.
    for (int i = 0; i < 4; ++i) {
        engine::Button& button = MakeButton(
            rush_names[static_cast<std::size_t>(i)], rush_panel,
            rush_names[static_cast<std::size_t>(i)], {-450.0f + 300.0f * static_cast<float>(i), 0},
            OnMenu(m, [i](career::MenuManagement& mm) { mm.SelectRushModeCar(i); }));
        rush_buttons[static_cast<std::size_t>(i)] = &button;
        rush_open[static_cast<std::size_t>(i)] =
            &Picture("Open", button.gameObject(), {0, 50}).gameObject();
    }
    // From here the array positions turn into named fields; the order has to follow rush_names, or
    // a field would control the button of another map.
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
    // Each turn adds one entry to the menu's background and star lists and to the manager's
    // seasons, hell seasons and bonus modes. All these lists therefore share one index: entry 2 is
    // the third season in each of them. Leaving an entry out for one season would shift the rest.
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
        // Each page holds both backgrounds in the same place. The career one is visible at first
        // and the hell one hidden.
        hell_background.SetActive(false);
        menu.hellSeasonImage.emplace_back(&hell_background);
        Label("Title", page, config.name, {0, 300});
        career::Season season;
        season.seasonName = config.name;
        season.requirementStarToUnlock = config.stars;
        season.reqCarClass = config.carClass;
        // A season has ten levels with three stars each, which gives the 30. The same text object
        // is also handed to the menu on the next line; this has to happen before the season is
        // moved into the manager's list.
        season.seasonStarText = &Label("SeasonStars", page, "0/30", {300, 300});
        menu.SeasonStarText.push_back(season.seasonStarText);
        menu.StarImageSeason.emplace_back(&Picture("StarIcon", page, {240, 300}));
        season.requireStarText = &Label("RequireStars", page, "", {-250, 250});
        season.requireCarClassText = &Label("RequireClass", page, "", {250, 250});
        season.carDoneImage = &Picture("CarDone", page, {380, 250});
        season.starDoneImage = &Picture("StarDone", page, {-380, 250});
        // Both condition ticks start faint, at 30 percent opacity, with their colour otherwise
        // unchanged.
        season.carDoneImage->color.a = 0.3f;
        season.starDoneImage->color.a = 0.3f;
        career::HellSeason hell;
        hell.seasonName = std::string("Hell ") + config.name;
        hell.reqCarClass = config.carClass;
        // Gives 0 for the first season and then 11, 21, 31 and 41, the number of the first level
        // of seasons two to five.
        hell.maxLevelCount = i == 0 ? 0 : 10 * i + 1;
        hell.isOpened = i == 0;
        hell.requireText = &Label("HellRequire", page, "", {0, 250});
        // The first season gets no lock screens, neither normal nor hell, so its two lockedScreen
        // fields stay unset; code that uses them must allow for that.
        if (i > 0) {
            GameObject& lock = Picture("Lock", page, {0, 0}, {800, 120}).gameObject();
            lock.AddComponent<engine::Animator>().set_enabled(false);
            season.lockedScreen = &lock;
            GameObject& hell_lock_screen =
                Picture("HellLock", page, {0, 0}, {800, 120}).gameObject();
            hell_lock_screen.AddComponent<engine::Animator>().set_enabled(false);
            hell.lockedScreen = &hell_lock_screen;
        }
        // The local season and hell objects are moved from here and must not be read afterwards,
        // so all their fields have to be set above this point.
        seasons.seasons.push_back(std::move(season));
        seasons.hellSeasons.push_back(std::move(hell));
        career::BonusModes bonus;
        // The bonus of a season is tied to its last level: Level10 for the first page, Level20 for
        // the second, up to Level50.
        bonus.levelName = "Level" + std::to_string((i + 1) * 10);
        bonus.bonusModeName = std::string("Bonus ") + config.name;
        bonus.bonusModeLevelName = kMenuBonusLevels[static_cast<std::size_t>(i)];
        seasons.bonusModes.push_back(std::move(bonus));
    }
    // The page switcher sits on the parent of the five pages. Its arrows call it directly through
    // a weak handle, without going through the menu.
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
    // The 150 is five seasons of 30 stars.
    seasons.totalStarText = &Label("TotalStars", season_panel, "0/150", {-450, 330});
    seasons.progressText = &Label("ProgressText", season_panel, "%0", {450, 330});
    seasons.progressSlider = &Gauge("Progress", season_panel, {150, 330});

    GameObject& levels = MenuPanel("Levels", season_panel);
    std::array<GameObject*, 3> groups{};
    // The levels are split over three parents, which the menu receives as buttonParentZero, One
    // and Two, one for each of its three collecting methods.
    for (int g = 0; g < 3; ++g) {
        groups[static_cast<std::size_t>(g)] = &MenuPanel("Group" + std::to_string(g), levels);
    }
    menu.buttonParentZero = &groups[0]->transform();
    menu.buttonParentOne = &groups[1]->transform();
    menu.buttonParentTwo = &groups[2]->transform();
    for (int n = 1; n <= 50; ++n) {
        // Levels 1 to 20 go to the first group, 21 to 40 to the second and 41 to 50 to the third.
        // Level 20 is thus the last of the first group and level 21 opens the second.
        GameObject& group = *groups[static_cast<std::size_t>(n <= 20 ? 0 : n <= 40 ? 1 : 2)];
        // Ten buttons to a row, so one row is one season. Level 23, for example, has column 2 and
        // row 2, which gives x = -495 + 220 = -275 and y = 180 - 120 = 60. Subtracting one first
        // keeps level 10 at the end of its row instead of the start of the next.
        const float x = -495.0f + 110.0f * static_cast<float>((n - 1) % 10);
        const float y = 180.0f - 60.0f * static_cast<float>((n - 1) / 10);
        GameObject& go =
            GameObject::Create("Level" + std::to_string(n), group.transform(), TransformKind::Rect);
        go.rectTransform()->anchoredPosition = {x, y};
        go.rectTransform()->sizeDelta = {100, 50};
        auto& image = go.AddComponent<engine::Image>();
        auto& button = go.AddComponent<engine::Button>();
        button.targetGraphic = &image;
        // The number is captured by value, so each button keeps its own level after the loop has
        // moved on.
        button.onClick.AddPersistentListener(
            OnMenu(m, [n](career::MenuManagement& mm) { mm.StartGame(n); }));
        // Level buttons start with the click type of an inactive button; this component is what
        // marks them apart from ordinary buttons for the click handling.
        go.AddComponent<career::ButtonClick>().buttonType = career::ButtonType::DeactiveClick;
        Label("Number", go, std::to_string(n), {0, 10}, {100, 30});
        GameObject& stars = GameObject::Create("Stars", go.transform(), TransformKind::Rect);
        // The three stars are centred below the number at x -20, 0 and 20.
        for (int k = 0; k < 3; ++k) {
            Picture("Star" + std::to_string(k + 1), stars,
                    {-20.0f + 20.0f * static_cast<float>(k), -15}, {16, 16});
        }
        Picture("BolumLock", go, {0, 0}, {30, 30});
    }
    std::array<engine::Button*, 5> bonus_buttons{};
    std::array<GameObject*, 5> bonus_locks{};
    // Button k starts the bonus level of season k + 1. The name is copied into a string that the
    // listener owns.
    for (int k = 0; k < 5; ++k) {
        const std::string level = kMenuBonusLevels[static_cast<std::size_t>(k)];
        engine::Button& button = MakeButton(
            "Bonus" + std::to_string(k + 1), season_panel, "BONUS",
            {-440.0f + 220.0f * static_cast<float>(k), -150},
            OnMenu(m, [level](career::MenuManagement& mm) { mm.StartBonusLevel(level); }),
            {200, 50});
        // Bonus buttons begin disabled, with a lock picture on top. The career and hell buttons
        // call CheckIsBonusModeOpened when pressed, which brings their state up to date.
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
    // Leaving the map is handed to the menu instead of switching panels here. The back key manager
    // also gets this button as its special back button.
    MakeButton("Back", carrier, "BACK", {0, -280},
               OnMenu(m, [](career::MenuManagement& mm) { mm.GoBackFromSelectPanel(); }));

    // ---- garage ----
    GameObject& garage = MenuPanel("GaragePanel", canvas, false);
    menu.GaragePanel = &garage;
    // The arrows are created without a click. Changing the car comes from the menu's own
    // listeners, and GarageShopRefresh adds the shop update when it starts.
    menu.leftButton = &MakeButton("Left", garage, "<", {-560, 0}, nullptr, {80, 80});
    menu.rightButton = &MakeButton("Right", garage, ">", {560, 0}, nullptr, {80, 80});
    menu.carNameText = &Label("CarName", garage, "", {0, 300});
    menu.priceText = &Label("PriceText", garage, "", {0, 250});
    menu.engineSlider = &Gauge("EngineSlider", garage, {-400, -150});
    menu.brakeSlider = &Gauge("BrakeSlider", garage, {-400, -190});
    menu.controlSlider = &Gauge("ControlSlider", garage, {-400, -230});
    menu.gasTankSlider = &Gauge("GasTankSlider", garage, {-400, -270});
    // The pictures are stored from A to E, so index 0 is class A and index 4 class E. The position
    // follows from how many are already in the list: 200 for A, 260 for B, up to 440 for E.
    for (const char* c : {"A", "B", "C", "D", "E"}) {
        const float x = 200.0f + 60.0f * static_cast<float>(menu.classList.size());
        menu.classList.emplace_back(&Picture(std::string("Class") + c, garage, {x, 200}));
    }
    // One gauge fills two fields of the menu: the slider itself, for its value, and its game
    // object, for showing and hiding it.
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

    // ---- garage shop: the car on display and its upgrades ----
    GameObject& shop_object = GameObject::Create("CarUpgradesAndPurchase");
    auto& shop = shop_object.AddComponent<career::CarUpgradesAndPurchase>();
    const engine::Ref<career::CarUpgradesAndPurchase> up(&shop);
    // The counterpart of OnMenu for the shop: it looks the shop up at the click and skips the
    // action when it is gone.
    const auto on_shop = [up](std::function<void(career::CarUpgradesAndPurchase&)> f) {
        return [up, f = std::move(f)] {
            if (career::CarUpgradesAndPurchase* u = up.get()) f(*u);
        };
    };
    shop.menuPanel = &main_panel;
    shop.garagePanel = &garage;
    shop.buyButton =
        &MakeButton("Buy", garage, "BUY", {0, -60},
                    on_shop([](career::CarUpgradesAndPurchase& u) { u.PurchaseCar(); }));
    // The starting car: one class E car free of charge, while the player owns none.
    MakeButton("ChooseFree", garage, "CHOOSE", {0, -110},
               [up, m] {
                   career::CarUpgradesAndPurchase* u = up.get();
                   career::MenuManagement* mm = m.get();
                   if (u == nullptr || mm == nullptr) return;
                   const career::DataManager* data = mm->dataManager.get();
                   // The press is ignored without a message when there is no store data or when
                   // the player already owns a car, so the free choice cannot be used a second
                   // time.
                   if (data == nullptr || !data->playerData.userOwnedCars.empty()) return;
                   const auto& cars = data->carData.cars;
                   const auto i = static_cast<std::size_t>(mm->selectedCarIndex);
                   // The range test comes first and guards the array access after it. A negative
                   // index has become a very large one through the cast above and fails here too,
                   // so it leads to the locked popup like a car of another class.
                   if (i >= cars.size() || cars[i].carClass != career::CarClass::E) {
                       mm->OpenCarLockedPopup();
                       return;
                   }
                   // Calls the version of PurchaseCar that takes a car index, whereas the Buy
                   // button uses the one without an argument.
                   u->PurchaseCar(mm->selectedCarIndex);
               },
               {160, 40});
    // This icon and the next one share the same spot on the buy button, so just one of them should
    // be active at a time; the scene starts with this one.
    shop.buyImage = &Picture("BuyImage", shop.buyButton->gameObject(), {90, 0}).gameObject();
    shop.nextImage = &Picture("NextImage", shop.buyButton->gameObject(), {90, 0}).gameObject();
    shop.nextImage->SetActive(false);
    shop.choosedCarImage = &Picture("ChosenCar", garage, {0, 0}).gameObject();
    shop.choosedCarImage->SetActive(false);
    shop.UnlockedImageCarClass = &Picture("ClassLocked", garage, {0, 60}).gameObject();
    shop.UnlockedImageCarClass->SetActive(false);
    // Describes one upgrade row as data, with pointers to the shop methods that open and confirm
    // it, so that one loop can build all three rows. The panel number is what Panels takes to
    // close the matching buy panel.
    struct UpgradeLine {
        const char* name;
        float y;
        void (career::CarUpgradesAndPurchase::*open)();
        void (career::CarUpgradesAndPurchase::*buy)();
        int panel;
    };
    // The heights -150, -190 and -230 are those of the engine, brake and control gauges above, so
    // each upgrade stands on the line of the value it improves.
    const UpgradeLine lines[] = {
        {"Engine", -150, &career::CarUpgradesAndPurchase::UpgradeEngineTorque,
         &career::CarUpgradesAndPurchase::BuyEngineUpgrade, 0},
        {"Brake", -190, &career::CarUpgradesAndPurchase::UpgradeBrakePower,
         &career::CarUpgradesAndPurchase::BuyBrakeUpgrade, 1},
        {"Steer", -230, &career::CarUpgradesAndPurchase::UpgradeSteerAngle,
         &career::CarUpgradesAndPurchase::BuySteerUpgrade, 2},
    };
    for (const UpgradeLine& line : lines) {
        const std::string name = line.name;
        engine::Slider& gauge = Gauge(name + "UpgradeSlider", garage, {-50, line.y});
        // The method pointer is copied into the listener, because this local table no longer
        // exists when the button is pressed.
        engine::Button& open = MakeButton(
            name + "Upgrade", garage, "+", {150, line.y},
            on_shop([f = line.open](career::CarUpgradesAndPurchase& u) { (u.*f)(); }), {50, 36});
        GameObject& finish = Picture(name + "Finish", garage, {200, line.y}).gameObject();
        finish.SetActive(false);
        engine::Text& price = Label(name + "Price", garage, "", {260, line.y}, {140, 36});
        // The buy panel hangs on the canvas and not on the garage, so it lies over the garage and
        // is opened and closed independently of it.
        GameObject& panel = MenuPanel(name + "BuyPanel", canvas, false);
        Label("Title", panel, "UPGRADE " + name, {0, 100});
        const int id = line.panel;
        engine::Button& confirm =
            MakeButton("Confirm", panel, "", {0, 0},
                       on_shop([f = line.buy](career::CarUpgradesAndPurchase& u) { (u.*f)(); }));
        MakeButton("Close", panel, "CLOSE", {0, -100},
                   on_shop([id](career::CarUpgradesAndPurchase& u) { u.Panels(false, id); }));
        // Hands the widgets of this row to the shop fields that belong to it. The last branch
        // takes any number other than 0 and 1, so a fourth row would overwrite the steering fields
        // unless it gets a branch of its own.
        if (id == 0) {
            shop.engineUpgradeSlider = &gauge;
            shop.engineUpgradeButton = &open;
            shop.engineUpgradeFinishImage = &finish;
            shop.engineUpgradePriceText = &price;
            shop.engineBuyPanel = &panel;
            shop.buyEngineUpgradeButton = &confirm;
        } else if (id == 1) {
            shop.brakeUpgradeSlider = &gauge;
            shop.brakeUpgradeButton = &open;
            shop.brakeUpgradeFinishImage = &finish;
            shop.brakeUpgradePriceText = &price;
            shop.brakeBuyPanel = &panel;
            shop.buyBrakeUpgradeButton = &confirm;
        } else {
            shop.steerUpgradeSlider = &gauge;
            shop.steerUpgradeButton = &open;
            shop.steerUpgradeFinishImage = &finish;
            shop.controlUpgradePriceText = &price;
            shop.steerBuyPanel = &panel;
            shop.buySteerUpgradeButton = &confirm;
        }
    }
    auto& refresh = shop_object.AddComponent<GarageShopRefresh>();
    // Added after the button's own listener, so the garage panel is already visible when the
    // refresh runs. The two handles of the component are set just below, which is early enough, as
    // nothing here runs before a click.
    garage_button.onClick.AddPersistentListener([r = engine::Ref<GarageShopRefresh>(&refresh)] {
        if (GarageShopRefresh* g = r.get()) g->Refresh();
    });
    refresh.menu = &menu;
    refresh.shop = &shop;
    const engine::Ref<GarageShopRefresh> rf(&refresh);
    // A ready-made refresh for the wheel's back button, as a car may have been won while the wheel
    // was open.
    const auto refresh_shop = [rf] {
        if (GarageShopRefresh* r = rf.get()) r->Refresh();
    };

    // ---- lucky wheel ----
    GameObject& clock_object = GameObject::Create("TimeManager");
    auto& clock = clock_object.AddComponent<career::TimeManager>();
    GameObject& wheel_panel = MenuPanel("LuckyWheelPanel", canvas, false);
    // The wheel itself is not a child of the canvas: it works with transforms and 2D colliders,
    // while its buttons and texts are on the separate wheel panel.
    GameObject& wheel_root = GameObject::Create("LuckyWheel");
    auto& wheel = wheel_root.AddComponent<career::LuckyWheel>();
    const engine::Ref<career::LuckyWheel> lw(&wheel);
    wheel.timeManager = &clock;
    GameObject& turning = GameObject::Create("Wheel", wheel_root.transform());
    auto& wheel_animator = turning.AddComponent<engine::Animator>();
    // One full turn per second while the animator is enabled. It starts disabled, so the wheel
    // stands still at first.
    wheel_animator.rotationPerSecond = 360;
    wheel_animator.set_enabled(false);
    wheel.wheel_Animator = &wheel_animator;
    GameObject& wheel_image = GameObject::Create("WheelImage", turning.transform());
    wheel.wheelImage = &wheel_image.transform();
    constexpr float kDegrees = 3.14159265f / 180;
    for (int k = 0; k < 8; ++k) {
        const WheelPrize& prize = kWheelPrizes[static_cast<std::size_t>(k)];
        // Rewards and reward colliders are added in the same turn of the loop, so index k names
        // the same prize in both lists.
        wheel.rewards.push_back({prize.name, prize.type, prize.amount});
        // Segment k lies under the pointer when the picture is turned by k x 45 + 23.5 degrees.
        const float at = -(static_cast<float>(k) * 45 + 23.5f) * kDegrees;
        // The segment is placed on a circle of radius 1, clockwise from the top. Segment 0 at 23.5
        // degrees lands near x 0.40, y 0.92; turning the picture back by the same angle brings it
        // to 0, 1, where the pointer stands.
        GameObject& segment = GameObject::Create(prize.name, wheel_image.transform());
        segment.transform().localPosition = {-std::sin(at), std::cos(at), 0};
        segment.AddComponent<engine::BoxCollider2D>().size = {0.2f, 0.2f};
        // Segments start inactive, so their colliders do not meet the pointer until one is
        // switched on.
        segment.SetActive(false);
        wheel.rewardColliders.emplace_back(segment.GetComponent<engine::BoxCollider2D>());
        // The dots stand on the borders between segments, at multiples of 45 degrees: dot 0 at the
        // top, dot 2 at the right. Segment 0 at 23.5 degrees therefore lies about midway between
        // dots 0 and 1.
        const float peg = -static_cast<float>(k) * 45 * kDegrees;
        GameObject& dot = GameObject::Create("dot" + std::to_string(k), wheel_image.transform());
        dot.transform().localPosition = {-std::sin(peg), std::cos(peg), 0};
        dot.AddComponent<engine::BoxCollider2D>().size = {0.1f, 0.1f};
    }
    GameObject& pointer = GameObject::Create("Pointer", wheel_root.transform());
    // The pointer stands at the same distance of 1 from the centre as the segments and dots, and
    // outside the turning part, so they pass through it while it stays in place.
    pointer.transform().localPosition = {0, 1, 0};
    auto& trigger = pointer.AddComponent<engine::BoxCollider2D>();
    // As a trigger the pointer reports contacts without pushing against what it touches.
    trigger.isTrigger = true;
    trigger.size = {0.1f, 0.1f};
    wheel.imlec_Animator = &pointer.AddComponent<engine::Animator>();
    auto& detector = pointer.AddComponent<career::LuckyWheelDetector>();
    const engine::Ref<career::LuckyWheelDetector> det(&detector);
    detector.carUpgrades = &shop;
    detector.audioSource = &pointer.AddComponent<engine::AudioSource>();
    detector.carObject = &Picture("CarSegment", wheel_panel, {0, 150}).gameObject();
    detector.nonCarObject = &Picture("NoCarSegment", wheel_panel, {0, 150}).gameObject();
    // Takes a pointer to a wheel method without arguments and returns a click that calls it while
    // the wheel exists. Both spin buttons use it with the same method.
    const auto on_wheel = [lw](void (career::LuckyWheel::*f)()) {
        return [lw, f] {
            if (career::LuckyWheel* w = lw.get()) (w->*f)();
        };
    };
    wheel.spinButtonLarge = &MakeButton("Spin", wheel_panel, "SPIN", {0, -100},
                                        on_wheel(&career::LuckyWheel::SpinButton))
                                 .gameObject();
    wheel.spinButtonRightCorner = &MakeButton("SpinCorner", wheel_panel, "SPIN", {500, -250},
                                              on_wheel(&career::LuckyWheel::SpinButton), {120, 50});
    wheel.freeIcon = &Picture("FreeIcon", wheel_panel, {0, -40}).gameObject();
    // The second spin of a cycle: the video icon's button (no advert in the career).
    wheel.videoIcon = &MakeButton("VideoIcon", wheel_panel, "SPIN AGAIN", {0, -40},
                                  on_wheel(&career::LuckyWheel::RewardedSpin), {200, 50})
                           .gameObject();
    wheel.videoIcon->SetActive(false);
    wheel.spinAgainText = &Label("SpinAgainText", wheel_panel, "", {0, -160});
    wheel.spinAgainText->gameObject().SetActive(false);
    wheel.coinWinAnim = &Picture("CoinWin", wheel_panel, {0, 200}).gameObject();
    wheel.coinWinAnim->SetActive(false);
    // Undoes what the WHEEL button did: the panel closes, the car on display comes back, the main
    // menu opens, and last the shop is refreshed. The first and last steps do not depend on the
    // menu still being there.
    wheel.backButton = &MakeButton("Back", wheel_panel, "BACK", {0, -300},
                                   [wp = engine::Ref<GameObject>(&wheel_panel), m, refresh_shop] {
                                       Show(wp, false);
                                       if (career::MenuManagement* mm = m.get()) {
                                           mm->OpenCarWhenLuckyWheelIsClosed();
                                           Show(mm->MainMenuPanel, true);
                                       }
                                       refresh_shop();
                                   });
    wheel.leftCurrencyButton =
        &MakeButton("Currency", wheel_panel, "", {-500, 310}, nullptr, {160, 50});
    wheel.iapButton = &MakeButton("Store", wheel_panel, "STORE", {500, 310}, nullptr, {160, 50});
    // Built on the canvas after the wheel panel, so a prize appears above the wheel. It holds one
    // inner panel for coins and one for a car, all of them closed at first.
    GameObject& reward_panel = MenuPanel("RewardPanel", canvas, false);
    detector.rewardPanel = &reward_panel;
    GameObject& coin_reward = MenuPanel("Coin", reward_panel, false);
    detector.coinRewardPanel = &coin_reward;
    detector.coinRewardText = &Label("Text", coin_reward, "", {0, 100}, {600, 60});
    MakeButton("Claim", coin_reward, "CLAIM", {0, -100},
               [det, rp = engine::Ref<GameObject>(&reward_panel)] {
                   // The prize is collected before the panel closes; the car's claim button
                   // follows the same order. Only the outer panel is hidden here, and the inner
                   // one keeps its own active flag.
                   if (career::LuckyWheelDetector* d = det.get()) d->GetRewardCoin();
                   Show(rp, false);
               });
    GameObject& car_reward = MenuPanel("Car", reward_panel, false);
    detector.carRewardPanel = &car_reward;
    detector.carRewardText = &Label("Text", car_reward, "", {0, 100}, {600, 60});
    detector.carRewardImage = &Picture("Picture", car_reward, {0, 0}, {200, 100});
    MakeButton("Claim", car_reward, "CLAIM", {0, -100},
               [det, rp = engine::Ref<GameObject>(&reward_panel)] {
                   if (career::LuckyWheelDetector* d = det.get()) d->GetRewardCar();
                   Show(rp, false);
               });
    MakeButton("LuckyWheel", main_panel, "WHEEL", {-300, -200},
               [wp = engine::Ref<GameObject>(&wheel_panel), m] {
                   // The display car is put away together with the main menu, because it stands in
                   // the scene and not on the menu panel. The wheel's back button brings both
                   // back.
                   if (career::MenuManagement* mm = m.get()) {
                       Show(mm->MainMenuPanel, false);
                       mm->CloseCarWhenLuckyWheelIsOpen();
                   }
                   Show(wp, true);
               });

    // ---- popups ----
    GameObject& fuel_popup = MenuPanel("GasolinePopup", canvas, false);
    menu.gasolinePopupMenu = &fuel_popup;
    // The three offers start open inside the closed popup. They all fill the popup, but have no
    // background and keep their contents at x -300, 0 and 300, so each button stays reachable.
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
    // Besides closing, this resets the popup to its first state: the purchase message is hidden
    // and the three offers are shown again. Otherwise the next opening could still show the result
    // of the last purchase.
    MakeButton("Close", fuel_popup, "CLOSE", {0, -200}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.gasolinePopupMenu, false);
                   Show(mm.GasolinePurchasedPanel, false);
                   Show(mm.GasolineOneLiterPurchasePanel, true);
                   Show(mm.GasolineFiveLiterPurchasePanel, true);
                   Show(mm.GasolineFullLiterPurchasePanel, true);
               }));

    // Each popup made here starts closed and gets a button named "Close" that hides it. The back
    // key code further down finds that button by its name, so the name must stay the same.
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
    // The popup and the map are closed first, so neither remains over the car selection that the
    // menu then opens.
    MakeButton("GoToGarage", car_fail, "GARAGE", {0, 0}, OnMenu(m, [](career::MenuManagement& mm) {
                   Show(mm.carFailPopup, false);
                   Show(mm.CarrierPanel, false);
                   mm.OpenCarSelectPanelFromNonMatchClass();
               }));
    GameObject& rush_fail = popup("RushFailPopup");
    menu.rushFailPopup = &rush_fail;
    menu.rushFailText = &Label("Text", rush_fail, "", {0, 100}, {900, 60});

    // ---- main menu header: more games, privacy policy, music, licence ----
    auto& header = main_panel.AddComponent<career::HeaderHandler>();
    // The header keeps its own copies of the addresses, taken from the same legal settings that
    // the licence panel uses.
    header.StoreUrl = career::LegalSettings().store_url;
    header.PrivacyPolicyURL = career::LegalSettings().privacy_policy_url;
    const engine::Ref<career::HeaderHandler> hh(&header);
    MakeButton("MoreGames", main_panel, "MORE GAMES", {470, 250},
               [hh] {
                   if (career::HeaderHandler* h = hh.get()) h->GotoMoreGames();
               },
               {180, 40});
    MakeButton("Privacy", main_panel, "PRIVACY", {270, 250},
               [hh] {
                   if (career::HeaderHandler* h = hh.get()) h->GotoPrivacyPolicy();
               },
               {180, 40});
    BuildFighterCard(main_panel);

    // ---- menu music and button sounds ----
    GameObject& sound_object = GameObject::Create("UISoundManager");
    // This source is silent on waking; the menu music has a source of its own below, so looping
    // music and button sounds do not share one.
    sound_object.AddComponent<engine::AudioSource>().playOnAwake = false;
    auto& sounds = sound_object.AddComponent<career::UISoundManager>();
    GameObject& music_object = GameObject::Create("MenuMusic");
    auto& music = music_object.AddComponent<engine::AudioSource>(
        engine::Resources::LoadAudioClip("Sounds/NonLanguage/MenuMusic"));
    music.loop = true;
    sounds.musicSource = &music;
    MakeButton("Music", main_panel, "MUSIC", {470, -300},
               [] {
                   // The switch flips "Music" and follows it.
                   engine::Prefs::SetInt("Music", engine::Prefs::GetInt("Music") == 1 ? 0 : 1);
                   // The setting is stored before the manager is asked to follow it, since the
                   // manager would otherwise act on the old value. Without a manager the new
                   // choice is still stored. A stored 1 becomes 0, and any other value becomes 1.
                   if (auto* manager = career::UISoundManager::instance()) {
                       manager->ToggleMenuMusic();
                   }
               },
               {160, 50});
    MakeButton("Licence", main_panel, "LICENCE", {270, -300},
               OnMenu(m, [](career::MenuManagement& mm) { mm.DisagreeEula(); }), {160, 50});

    // ---- tutorial and licence, over the menu ----
    BuildTutorial(tutorial, menu, canvas);
    // Built after the tutorial, so that when both are open the licence lies on top and must be
    // answered first.
    BuildLicencePanel(menu, canvas);

    // ---- the back key: the first open panel of the list closes through its back button ----
    auto& back = GameObject::Create("BackButtonManager").AddComponent<career::BackButtonManager>();
    back.tutorialSystem = &tutorial;
    back.carrierPanel = &carrier;
    back.seasonPanel = &season_panel;
    back.luckyWheelPanel = &wheel_panel;
    // Looks for a child of the panel by name and returns its button, or null when there is none.
    // Names are the only link between panels and their buttons here, so renaming a "Back" or
    // "Close" button would cut it off from the back key.
    const auto back_of = [](GameObject& panel, const char* button) -> engine::Button* {
        engine::Transform* t = panel.transform().Find(button);
        return t != nullptr ? t->gameObject().GetComponent<engine::Button>() : nullptr;
    };
    back.specialBackButton = back_of(carrier, "Back");
    // The order of this list is the order of closing. Popups come first, then the upgrade panels,
    // then the full screens, so with a popup open over the garage the back key closes the popup
    // and leaves the garage. Panels and buttons are added in pairs and must stay at the same
    // index.
    for (GameObject* panel : {&coin_fail, menu.TimerFailPopup.get(), &car_locked,
                              menu.coinGainedPopup.get(), &car_fail, &rush_fail, &fuel_popup}) {
        back.panelsWithBackButton.emplace_back(panel);
        back.backButtons.emplace_back(back_of(*panel, "Close"));
    }
    // Placed after the popups and ahead of the garage, because these panels open over the garage
    // and have to close before it.
    for (engine::Ref<GameObject> panel :
         {shop.engineBuyPanel, shop.brakeBuyPanel, shop.steerBuyPanel}) {
        back.panelsWithBackButton.push_back(panel);
        back.backButtons.emplace_back(back_of(*panel, "Close"));
    }
    // The screens come last. The game modes panel is at the very end, behind the rush and career
    // screens that are reached from it.
    for (GameObject* panel : {&wheel_panel, &rush_panel, &carrier, &garage, &modes}) {
        back.panelsWithBackButton.emplace_back(panel);
        back.backButtons.emplace_back(back_of(*panel, "Back"));
    }
    // Marks the collected buttons with the back sound type. This is done before the sound manager
    // gathers the scene's buttons. A null entry, left where no button was found, is skipped.
    for (const auto& button : back.backButtons) {
        if (engine::Button* b = button.get()) {
            b->gameObject().AddComponent<career::ButtonClick>().buttonType =
                career::ButtonType::BackClick;
        }
    }
    // Every button of the scene gets its click hook when the sound manager starts.
    sounds.GetAllButtonsInScene();

    // ---- fades, over everything ----
    menu.fadeGroup = &Fade("LevelFade", canvas, 0);
    // Starts fully black over the whole menu, while the level fade above starts clear. Being
    // created last puts both over the other panels, and as they block no raycasts, they do not
    // keep taps from the menu.
    menu.menuFadePanel = &Fade("MenuFade", canvas, 1);
}

}  // namespace content
