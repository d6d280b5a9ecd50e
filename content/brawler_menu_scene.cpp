// The brawler's menu scene.
// [widgets]  small builders for panels, texts, buttons, bars and toggles
// [panels]   the main panel, fighter selection, level selection, settings and the rest
// [scene]    the controller wired to all of it

#include "content/brawler_menu_scene.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "audio/audio_components.h"
#include "audio/audio_controller.h"
#include "brawler/main_menu.h"
#include "content/brawler_fighters.h"
#include "content/brawler_menu_extras.h"
#include "content/brawler_sounds.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "scenes/scene_loader_base.h"

namespace content {

// ---------------------------------------------------------------------------------------------
// [widgets]

// Named, so that the helpers stay apart from the other scenes' helpers in a unity build.
namespace brawler_menu {
namespace {

using engine::GameObject;
using engine::TransformKind;
using engine::Vector2;

// Equals kBrawlerLevels of the level scenes but is a separate constant, so a change must be made
// to both. The scene enumeration must also have this many consecutive members from Level_1 on.
constexpr int kLevels = 20;
// Twenty levels in five columns give four rows.
constexpr int kLevelColumns = 5;

// Without the backdrop a panel has no graphic of its own, and taps between its controls fall
// through to whatever lies below. The main panel needs that, because it stretches over the play
// button.
GameObject& Panel(const std::string& name, GameObject& parent, bool blocking) {
    GameObject& panel = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    panel.rectTransform()->Stretch();
    if (blocking) {
        // The panel's backdrop takes the taps that miss its controls, so nothing beneath reacts.
        auto& backdrop = panel.AddComponent<engine::Image>();
        backdrop.color = {0.12f, 0.12f, 0.16f, 1};
    }
    return panel;
}

// Leaves the default anchors alone, so positions count from the parent's centre and the size is
// the real size.
GameObject& Place(const std::string& name, GameObject& parent, Vector2 position, Vector2 size) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    go.rectTransform()->anchoredPosition = position;
    go.rectTransform()->sizeDelta = size;
    return go;
}

engine::Text& Label(const std::string& name, GameObject& parent, const std::string& text,
                    Vector2 position, Vector2 size = {300, 50}) {
    auto& label = Place(name, parent, position, size).AddComponent<engine::Text>();
    label.text = text;
    label.fontSize = 28;
    label.alignment = engine::TextAnchor::MiddleCenter;
    // Text takes no taps, so a label lying over a control never blocks it.
    label.raycastTarget = false;
    return label;
}

// The label shows the text table's entry for `key` when one is given, `text` without one.
void AddControlLabel(GameObject& owner, const std::string& text, const std::string& key = {}) {
    GameObject& go = GameObject::Create("Label", owner.transform(), TransformKind::Rect);
    go.rectTransform()->Stretch();
    auto& label = go.AddComponent<engine::Text>();
    label.text = text;
    label.fontSize = 28;
    label.alignment = engine::TextAnchor::MiddleCenter;
    label.color = engine::Color::black();
    label.raycastTarget = false;
    // Comes after the text is set, because the wording already on the label becomes the fallback
    // for a language without the key.
    if (!key.empty()) LocalizeLabel(go, key);
}

// A button with a label whose click, set with the scene, runs `click`.
engine::Button& MakeButton(const std::string& name, GameObject& parent, const std::string& text,
                           Vector2 position, std::function<void()> click, Vector2 size = {260, 80},
                           const std::string& key = {}) {
    GameObject& go = Place(name, parent, position, size);
    auto& image = go.AddComponent<engine::Image>();
    auto& button = go.AddComponent<engine::Button>();
    button.targetGraphic = &image;
    // An empty function adds no listener; the button then only makes its click sound.
    if (click) button.onClick.AddPersistentListener(std::move(click));
    go.AddComponent<Brumo::Audio::ButtonClickSound>();
    AddControlLabel(go, text, key);
    return button;
}

// A rating bar: a filled image over a dim track.
engine::Image& Bar(const std::string& name, GameObject& parent, const std::string& text, float y) {
    // The bar's name is also its text key: "Health" makes an object "HealthLabel" that shows the
    // table entry "Health". Renaming a bar therefore changes which entry it looks up.
    LocalizeLabel(Label(name + "Label", parent, text, {-170, y}, {220, 36}).gameObject(), name);
    // The track is created before the bar, with the same place and size, so the bar is drawn over
    // it and the track shows through where the bar is not filled.
    GameObject& track = Place(name + "Track", parent, {130, y}, {300, 24});
    auto& track_image = track.AddComponent<engine::Image>();
    track_image.color = {0.3f, 0.3f, 0.3f, 1};
    track_image.raycastTarget = false;
    auto& bar = Place(name, parent, {130, y}, {300, 24}).AddComponent<engine::Image>();
    // A filled image shows only the part given by its fill amount, so a rating is displayed by
    // setting that amount and not by resizing the bar.
    bar.type = engine::Image::Type::Filled;
    bar.color = {0.95f, 0.7f, 0.1f, 1};
    bar.raycastTarget = false;
    return bar;
}

engine::Toggle& MakeToggle(const std::string& name, GameObject& parent, const std::string& text,
                           Vector2 position, const std::string& key = {}) {
    GameObject& go = Place(name, parent, position, {260, 80});
    auto& image = go.AddComponent<engine::Image>();
    auto& toggle = go.AddComponent<engine::Toggle>();
    // The background is the graphic that reacts to presses; the checkmark, set as `graphic` below,
    // is the part that shows whether the toggle is on.
    toggle.targetGraphic = &image;
    // Spans -120 to -80 in a toggle that starts at -130, so it keeps 10 from the left edge.
    GameObject& check = Place("Checkmark", go, {-100, 0}, {40, 40});
    auto& mark = check.AddComponent<engine::Image>();
    mark.color = {0.2f, 0.6f, 0.2f, 1};
    mark.raycastTarget = false;
    toggle.graphic = &mark;
    go.AddComponent<Brumo::Audio::ButtonClickSound>();
    AddControlLabel(go, text, key);
    return toggle;
}

// Runs `f` on the live menu (the scene's listeners outlive nothing, but stay safe).
std::function<void()> OnMenu(engine::Ref<MainMenu> menu, std::function<void(MainMenu&)> f) {
    // The reference is looked up at each click. A raw pointer here would dangle if a click arrived
    // after the menu was destroyed.
    return [menu, f = std::move(f)] {
        if (MainMenu* m = menu.get()) f(*m);
    };
}

std::function<void()> ToPanel(engine::Ref<MainMenu> menu, Panels panel) {
    return OnMenu(menu, [panel](MainMenu& m) { m.CurrentPanel(static_cast<int>(panel)); });
}

// Selects level `index` and starts it; nothing while a start is under way, so the level that
// starts is the one stored as selected.
void StartLevel(MainMenu& m, int index) {
    // The play button passes the menu's stored level number, not a loop index, so the range is
    // checked here before it is used on the list.
    if (m._startingGame || index < 0 || static_cast<std::size_t>(index) >= m.levelSetting.size()) {
        return;
    }
    // StartGame takes no level, so both the scene and the level number must be set before it is
    // called. An entry whose button is gone still sets the number.
    if (auto* button = m.levelSetting[static_cast<std::size_t>(index)].selectedLevelButton.get()) {
        button->SetScene();
    }
    m.CurrentLevel(index);
    m.StartGame();
}

// ---------------------------------------------------------------------------------------------
// [panels]

void BuildMainPanel(MainMenu& menu, GameObject& canvas) {
    const engine::Ref<MainMenu> ref(menu);
    // Not blocking, because the play button is a sibling created earlier and has to stay reachable
    // through this panel.
    GameObject& panel = Panel("MainPanel", canvas, false);
    menu.menuPanels.mainMenu = panel;
    MakeButton("Fighters", panel, "Fighters", {-330, -150}, ToPanel(ref, Panels::SelectCharacter),
               {260, 80}, "Fighters");
    MakeButton("Levels", panel, "Levels", {0, -150}, ToPanel(ref, Panels::SelectLevel), {260, 80},
               "Levels");
    MakeButton("Settings", panel, "Settings", {330, -150}, ToPanel(ref, Panels::Settings),
               {260, 80}, "Settings");
    MakeButton("Exit", panel, "Exit", {0, -280},
               OnMenu(ref, [](MainMenu& m) { m.ClickExitButton(); }), {260, 80}, "Exit");
}

void BuildFighterPanel(MainMenu& menu, GameObject& canvas) {
    const engine::Ref<MainMenu> ref(menu);
    GameObject& panel = Panel("FighterPanel", canvas, true);
    // Hidden from the start, like the other sub-panels; of these, only the main panel is left
    // active.
    panel.SetActive(false);
    menu.menuPanels.selectCharacterPanel = panel;
    // Name and price are created empty; the menu gets both labels and has the fighter data to fill
    // them.
    menu.menuGUI.characterName = Label("Name", panel, "", {0, 250}, {500, 60});
    menu.menuGUI.characterPrice = Label("Price", panel, "", {0, 190}, {500, 50});
    // The five bars stand 45 apart, from 110 down to -70, which leaves room for the price above
    // and the buy button below.
    menu.menuGUI.characterHealth = Bar("Health", panel, "Health", 110);
    menu.menuGUI.punchPower = Bar("Punch", panel, "Punch", 65);
    menu.menuGUI.kickPower = Bar("Kick", panel, "Kick", 20);
    menu.menuGUI.defenceSkills = Bar("Defence", panel, "Defence", -25);
    menu.menuGUI.comboSkills = Bar("Combo", panel, "Combo", -70);
    // The arrows are symbols and get no text key.
    MakeButton("Previous", panel, "<", {-480, 20},
               OnMenu(ref, [](MainMenu& m) { m.PreviousCharacter(); }), {120, 120});
    MakeButton("Next", panel, ">", {480, 20}, OnMenu(ref, [](MainMenu& m) { m.NextCharacter(); }),
               {120, 120});
    menu.menuGUI.buyNewCharacter =
        MakeButton("Buy", panel, "Buy", {0, -170},
                   OnMenu(ref, [](MainMenu& m) { m.BuyCharacter(); }), {260, 80}, "Buy")
            .gameObject();
    MakeButton("Back", panel, "Back", {0, -280}, ToPanel(ref, Panels::MainMenu), {260, 80}, "Back");
}

void BuildLevelPanel(MainMenu& menu, GameObject& canvas) {
    const engine::Ref<MainMenu> ref(menu);
    GameObject& panel = Panel("LevelPanel", canvas, true);
    panel.SetActive(false);
    menu.menuPanels.selectLevelPanel = panel;
    for (int i = 0; i < kLevels; ++i) {
        const std::string name = "Level_" + std::to_string(i + 1);
        // For i = 7 the button is "Level_8" in column 2, row 1, at (0, 80). Columns are 200 apart
        // and rows 130, wider than the 160 by 100 buttons.
        const Vector2 position{-400.0f + 200.0f * static_cast<float>(i % kLevelColumns),
                               210.0f - 130.0f * static_cast<float>(i / kLevelColumns)};
        engine::Button& button =
            MakeButton(name, panel, std::to_string(i + 1), position,
                       OnMenu(ref, [i](MainMenu& m) { StartLevel(m, i); }), {160, 100});
        auto& selected = button.gameObject().AddComponent<Game::Menu::SelectedLevelButton>();
        selected._levelImage = button.gameObject().GetComponent<engine::Image>();
        selected._selectedColor = {1, 0.85f, 0.3f, 1};
        // Counts on from Level_1, which is right only while the level scenes follow one another
        // without gaps in the enumeration.
        selected._currentScene =
            static_cast<Brumo::Scenes>(static_cast<int>(Brumo::Scenes::Level_1) + i);
        selected._mainMenu = ref;
        // A child of the level button, in its upper right: it covers x 30 to 70 and y 5 to 45 of a
        // button that reaches to 80 and 50.
        auto& lock =
            Place("Lock", button.gameObject(), {50, 25}, {40, 40}).AddComponent<engine::Image>();
        lock.color = {0.25f, 0.25f, 0.25f, 1};
        // Without this the lock would take the taps in its corner instead of the level button.
        lock.raycastTarget = false;
        LevelSetting level;
        level.levelButton = button;
        level.selectedLevelButton = selected;
        level.lockImage = lock;
        // Entries are added in loop order, so index i is always level i + 1. StartLevel and the
        // click handlers above rely on that.
        menu.levelSetting.push_back(level);
    }
    MakeButton("Back", panel, "Back", {0, -300}, ToPanel(ref, Panels::MainMenu), {260, 80}, "Back");
}

void BuildSettingsPanel(MainMenu& menu, GameObject& canvas) {
    const engine::Ref<MainMenu> ref(menu);
    GameObject& panel = Panel("SettingsPanel", canvas, true);
    // Its toggles take the stored switches when it is first shown.
    panel.SetActive(false);
    menu.menuPanels.settings = panel;
    // The switch is worded the other way round: on means the music is off. That is why the
    // listener can hand its value on as the mute flag unchanged.
    engine::Toggle& music = MakeToggle("MusicToggle", panel, "Music off", {-170, 80}, "MusicOff");
    engine::Toggle& sounds =
        MakeToggle("SoundsToggle", panel, "Sounds off", {170, 80}, "SoundsOff");
    // The menu music plays through the audio controller's music group, so the switch mutes
    // that group as well as the controller's own music source.
    music.onValueChanged += engine::Delegate<void(bool)>([](bool off) {
        Brumo::AudioController::MuteStreams(Brumo::AudioController::StreamGroup::MUSIC, off, false);
    });
    // Same sense as the music switch, but for the effects group, so either can be muted without
    // the other.
    sounds.onValueChanged += engine::Delegate<void(bool)>([](bool off) {
        Brumo::AudioController::MuteStreams(Brumo::AudioController::StreamGroup::FX, off, false);
    });
    // Added while the panel is still inactive, so both toggles and the menu are assigned before
    // the component first goes live.
    auto& settings = panel.AddComponent<Game::GameSettings>();
    settings._musicToggle = music;
    settings._soundsToggle = sounds;
    settings._mainMenu = ref;
    MakeButton("EraseSave", panel, "Erase save", {0, -100},
               OnMenu(ref, [](MainMenu& m) { m.EraseSave(); }), {260, 80}, "EraseSave");
    MakeButton("Back", panel, "Back", {0, -250}, ToPanel(ref, Panels::MainMenu), {260, 80}, "Back");
    // The language choice and the purchase buttons: remove adverts, restore (on iPhone).
    MakeSettingsExtras(panel.transform());
}

void BuildNotEnoughMoney(MainMenu& menu, GameObject& canvas) {
    GameObject& panel = Panel("NotEnoughMoney", canvas, true);
    menu.menuPanels.notEnoughMoneyPanel = panel;
    Label("Message", panel, "Not enough coins", {0, 60}, {600, 60});
    // The panel closes itself through a reference to its own object and doesn't go through
    // CurrentPanel, so the panel it was opened over stays where it was.
    const engine::Ref<GameObject> self(panel);
    MakeButton("Close", panel, "OK", {0, -80}, [self] {
        if (GameObject* go = self.get()) go->SetActive(false);
    });
    // Hidden only once it is complete; it is also created after the other panels, so it lies on
    // top of them when shown.
    panel.SetActive(false);
}

void BuildFighters(MainMenu& menu) {
    // Created without a parent, so the models stand in the scene and not on the canvas.
    GameObject& root = GameObject::Create("Fighters");
    menu.characterRoot = root;
    // Keeps the roster order. The fighter templates are registered by index in that same order, so
    // sorting or skipping entries here would make the menu's choice start a different fighter.
    for (const BrawlerFighter& fighter : BrawlerFighters()) {
        GameObject& model = GameObject::Create(std::string(fighter.name), root.transform());
        CharacterPropertiesClass entry;
        // The entry gets its own string, so it doesn't depend on how long the roster's text lives.
        entry.name = std::string(fighter.name);
        entry.price = fighter.price;
        entry.character = model;
        // Filled by position: health, punch, kick, defence, combo. A change in the order of the
        // struct's members would silently swap the ratings.
        entry.characterProperties = {fighter.health, fighter.punchPower, fighter.kickPower,
                                     fighter.defence, fighter.comboSkills};
        menu.characterSettings.push_back(std::move(entry));
    }
}

// In the zero scene: the start-up switches to the first scene once, when the program starts. The
// menu's "erase save" loads the zero scene again, and then nobody would switch on; this does,
// once the start-up has had two frames to begin its own switch.
class ZeroSceneReturn final : public engine::Component {
protected:
    void Start() override { StartCoroutine(ReturnWhenIdle()); }

private:
    engine::Routine ReturnWhenIdle() {
        // Each yield gives up one frame. Checking at once could come before the start-up has begun
        // its switch, and the first scene would then be loaded twice.
        co_yield nullptr;
        co_yield nullptr;
        using Brumo::SceneManagement::SceneLoaderBase;
        // Both tests are needed: the first holds back while a switch is running, the second after
        // one has already finished and left the zero scene.
        if (!SceneLoaderBase::IsLoadingLevel() &&
            SceneLoaderBase::GetCurrentSceneName() == SceneLoaderBase::zero_scene) {
            SceneLoaderBase::SwithToFirstScene();
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [scene]

int CoinPackCoins() {
    // The pack is worth the prices of the whole roster together. The sum is kept in 64 bits so
    // that it can't wrap before the clamp: prices of 1500000000 and 1000000000 add up to
    // 2500000000, and the result is the largest int, 2147483647.
    std::int64_t total = 0;
    for (const BrawlerFighter& fighter : BrawlerFighters()) total += fighter.price;
    return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

// The order of creation on the canvas is also the layering: the play button first, the panels over
// it, then the loading view, the coin label and the fade. Moving a call can hide a control or let
// taps through to one that should be covered.
MainMenu& Build(GameObject& canvas) {
    GameObject& controller = GameObject::Create("MainMenu");
    auto& menu = controller.AddComponent<MainMenu>();
    const engine::Ref<MainMenu> ref(menu);
    BuildFighters(menu);

    // The quick start: the level selected last (the first one on a first start).
    MakeButton("PlayButton", canvas, "Play", {0, 0},
               OnMenu(ref, [](MainMenu& m) { StartLevel(m, m._currentLevelNumber); }), {300, 90},
               "Play");
    BuildMainPanel(menu, canvas);
    BuildFighterPanel(menu, canvas);
    BuildLevelPanel(menu, canvas);
    BuildSettingsPanel(menu, canvas);
    BuildNotEnoughMoney(menu, canvas);

    GameObject& loading = Panel("Loading", canvas, false);
    menu.menuGUI.loading = loading;
    auto& bar = Place("LoadingBar", loading, {0, -300}, {600, 20}).AddComponent<engine::Image>();
    bar.type = engine::Image::Type::Filled;
    // Starts empty, so no full bar flashes up when loading begins.
    bar.set_fillAmount(0);
    bar.raycastTarget = false;
    menu.menuGUI.loadingBar = bar;
    // The references are stored before the object is hidden, and they stay valid while it is
    // inactive.
    loading.SetActive(false);

    // Created after the panels, so the coins stay visible while a fighter is being chosen.
    menu.menuGUI.gameScore = Label("Coins", canvas, "", {-500, 310}, {260, 60});

    // The fade the start of a level plays over the whole menu.
    GameObject& fade = Panel("Fade", canvas, false);
    // Covers the whole canvas but starts fully transparent and ignores raycasts; otherwise it
    // would take every tap meant for the menu below.
    auto& fade_image = fade.AddComponent<engine::Image>();
    fade_image.color = {0, 0, 0, 0};
    fade_image.raycastTarget = false;
    // Sits on the same object as the image, which is what the fade has to change.
    menu.fadeBackground = fade.AddComponent<engine::Animator>();

    // Must come before the two lookups below, since nothing above puts these toggles directly on
    // the canvas. If one isn't found, its menu field is not assigned and no listener is added.
    AddBrawlerMenuSound(canvas);
    if (auto* audio = canvas.transform().Find("AudioToggle")) {
        auto* toggle = audio->gameObject().GetComponent<engine::Toggle>();
        menu.menuGUI.audio = toggle;
        if (toggle != nullptr) {
            // The new value is ignored because the menu's handler takes the toggle itself. Both
            // objects are held by reference and checked, so a change that arrives after either is
            // gone does nothing.
            toggle->onValueChanged += engine::Delegate<void(bool)>(
                [ref, toggle_ref = engine::Ref<engine::Toggle>(toggle)](bool) {
                    MainMenu* m = ref.get();
                    engine::Toggle* t = toggle_ref.get();
                    if (m != nullptr && t != nullptr) m->DisableAudioButton(*t);
                });
        }
    }
    // The settings panel has a toggle of the same name one level deeper, already wired to the
    // audio controller. The one meant here is the canvas's own child.
    if (auto* music = canvas.transform().Find("MusicToggle")) {
        auto* toggle = music->gameObject().GetComponent<engine::Toggle>();
        menu.menuGUI.music = toggle;
        if (toggle != nullptr) {
            toggle->onValueChanged += engine::Delegate<void(bool)>(
                [ref, toggle_ref = engine::Ref<engine::Toggle>(toggle)](bool) {
                    MainMenu* m = ref.get();
                    engine::Toggle* t = toggle_ref.get();
                    if (m != nullptr && t != nullptr) m->DisableMusicButton(*t);
                });
        }
    }
    return menu;
}

}  // namespace brawler_menu

void BuildBrawlerZeroScene(engine::Scene&) {
    // A single object is enough: its component waits, checks and switches on by itself.
    engine::GameObject::Create("ZeroScene").AddComponent<brawler_menu::ZeroSceneReturn>();
}

int BrawlerCoinPackCoins() { return brawler_menu::CoinPackCoins(); }

// The controller and the fighter models are created outside the given canvas, so removing the
// canvas alone leaves them in the scene.
MainMenu& BuildBrawlerMenu(engine::GameObject& canvas) { return brawler_menu::Build(canvas); }

}  // namespace content
