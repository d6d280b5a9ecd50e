// The brawler's main menu.
// [helpers]   small operations on handles and numbers
// [start]     menu start and the each-frame refresh
// [fighters]  browsing, buying, the coin pack and the coins
// [panels]    panels, levels and the start of a level
// [sound]     the menu's sound switches, erase and exit
// [buttons]   the level buttons and the settings panel

#include "brawler/main_menu.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "brawler/coin_pack.h"
#include "brawler/settings_data_store.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "purchases/billing_manager.h"
#include "purchases/products.h"

// ---------------------------------------------------------------------------------------------
// [helpers]

namespace {

using engine::Prefs;

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* go = object.get()) go->SetActive(shown);
}

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
    // Only a change is written, so an idle menu frame leaves the texts (and their layout) alone.
    if (engine::Text* t = label.get(); t != nullptr && t->text != text) t->text = text;
}

// Ratings run on a scale of 100: 75 fills the bar to 0.75.
void SetFill(const engine::Ref<engine::Image>& bar, float rating) {
    if (engine::Image* image = bar.get()) image->set_fillAmount(rating / 100.0f);
}

// A lock image is hidden both ways a scene may read it: the image and its object.
void ShowLock(const engine::Ref<engine::Image>& lock, bool shown) {
    if (engine::Image* image = lock.get()) {
        image->set_enabled(shown);
        image->gameObject().SetActive(shown);
    }
}

void EnableButton(const engine::Ref<engine::Button>& button, bool enabled) {
    if (engine::Button* b = button.get()) {
        b->set_enabled(enabled);
        b->interactable = enabled;
    }
}

// One key per fighter, the prefix followed by the index, so reordering `characterSettings` would
// hand purchases to other fighters.
std::string BoughtKey(int index) { return MainMenu::kBoughtCharacter + std::to_string(index); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// [start]

void MainMenu::OnEnable() {
    // Joined only while enabled; OnDisable builds an equal listener from the same object and
    // method to leave.
    Brumo::IAP::BillingManager::OnPurchaseSucceded +=
        Brumo::IAP::BillingManagerBase::ProductListener(this, &MainMenu::BuyCoins);
}

void MainMenu::OnDisable() {
    Brumo::IAP::BillingManager::OnPurchaseSucceded -=
        Brumo::IAP::BillingManagerBase::ProductListener(this, &MainMenu::BuyCoins);
}

// Rebuilds the menu from the preference store. Locks must be settled before CurrentLevel draws the
// buttons from them, and fighter 0 must be marked owned before the loop that reads the ownership
// keys.
void MainMenu::Start() {
    // Audio pause and time scale are global, so a level left while paused must not leave the menu
    // silent or frozen.
    engine::AudioListener::set_pause(false);
    engine::Time::set_timeScale(1);
    game_score_ = kStartCoins;
    CurrentPanel(static_cast<int>(Panels::MainMenu));

    const int level_number = Prefs::GetInt(kCurrentLevelNumber, 0);
    const int unlocked = Prefs::GetInt(kCurrentLevelUnlocked, 0);
    for (std::size_t i = 0; i < levelSetting.size(); ++i) {
        // Opens entries but closes none: with 2 unlocked, entries 0, 1 and 2 lose their lock, and
        // one already open in the scene stays so.
        if (i == 0 || static_cast<int>(i) <= unlocked) levelSetting[i].locked = false;
    }
    CurrentLevel(level_number);

    Prefs::SetInt(BoughtKey(0), 1);
    // The key is stored inverted: 1 means muted, so a missing key gives full volume.
    engine::AudioListener::set_volume(Prefs::GetInt(kAudioActive, 0) != 0 ? 0.0f : 1.0f);

    // A balance of 0 reads as no save yet and is replaced by the starting coins; BuyCharacter
    // therefore never stores less than 1.
    if (const int stored = Prefs::GetInt(kGameScore, 0); stored != 0) {
        game_score_ = stored;
    } else {
        Prefs::SetInt(kGameScore, kStartCoins);
    }

    for (std::size_t i = 0; i < characterSettings.size(); ++i) {
        if (Prefs::GetInt(BoughtKey(static_cast<int>(i)), 0) == 1) {
            characterSettings[i].bought = true;
        }
    }
    ShowStoredCharacter();
    Brumo::NextFrameCall::SavePrefs();
}

// Redraws from the fields each frame, so browsing, buying and coin grants need only change the
// state. It also stores the shown fighter as the choice once that fighter is owned.
void MainMenu::Update() {
    SetText(menuGUI.gameScore, std::to_string(game_score_));
    const CharacterPropertiesClass* fighter = Current();
    if (fighter == nullptr) return;
    const CharacterProperties& stats = fighter->characterProperties;
    SetFill(menuGUI.characterHealth, stats.health);
    SetFill(menuGUI.punchPower, stats.punchPower);
    SetFill(menuGUI.kickPower, stats.kickPower);
    SetFill(menuGUI.defenceSkills, stats.defence);
    SetFill(menuGUI.comboSkills, stats.comboSkills);
    SetText(menuGUI.characterName, fighter->name);
    if (fighter->bought) {
        Show(menuGUI.buyNewCharacter, false);
        SetText(menuGUI.characterPrice, "BOUGHT");
        // Only an owned fighter is ever remembered as the choice.
        if (Prefs::GetInt(kCurrentCharacter, -1) != _currentCharacterNumber) {
            // Reached on a change only, so an idle menu does not save every frame; the default -1
            // above equals no shown index, so a missing key is written too.
            Prefs::SetInt(kCurrentCharacter, _currentCharacterNumber);
            Brumo::NextFrameCall::SavePrefs();
        }
    } else {
        Show(menuGUI.buyNewCharacter, true);
        SetText(menuGUI.characterPrice, std::to_string(fighter->price));
    }
}

// ---------------------------------------------------------------------------------------------
// [fighters]

CharacterPropertiesClass* MainMenu::Current() {
    if (_currentCharacterNumber < 0 ||
        static_cast<std::size_t>(_currentCharacterNumber) >= characterSettings.size()) {
        return nullptr;
    }
    return &characterSettings[static_cast<std::size_t>(_currentCharacterNumber)];
}

// Shows one model and hides the others; an index that matches none hides them all and leaves
// `_currentCharacter` null. The choice is not stored here but in Update, once owned.
void MainMenu::ShowCharacter(int index) {
    _currentCharacterNumber = index;
    _currentCharacter = nullptr;
    for (std::size_t i = 0; i < characterSettings.size(); ++i) {
        const bool chosen = static_cast<int>(i) == index;
        Show(characterSettings[i].character, chosen);
        if (chosen) _currentCharacter = characterSettings[i].character;
    }
}

void MainMenu::ShowStoredCharacter() {
    int stored = Prefs::GetInt(kCurrentCharacter, 0);
    if (stored < 0 || static_cast<std::size_t>(stored) >= characterSettings.size()) {
        if (!characterSettings.empty()) {
            engine::Log::Warning("MainMenu: the stored fighter " + std::to_string(stored) +
                                 " is not among the " + std::to_string(characterSettings.size()) +
                                 " fighters; fighter 0 is shown");
        }
        stored = 0;
    }
    ShowCharacter(stored);
}

void MainMenu::NextCharacter() {
    const int count = static_cast<int>(characterSettings.size());
    if (count == 0) return;
    // Wraps past the end: with 4 fighters, 3 + 1 gives 4 % 4 = 0.
    ShowCharacter(((_currentCharacterNumber + 1) % count + count) % count);
}

void MainMenu::PreviousCharacter() {
    const int count = static_cast<int>(characterSettings.size());
    if (count == 0) return;
    // C++ keeps the sign in %, so `count` is added: from fighter 0 of 4, -1 % 4 is -1, which
    // becomes 3.
    ShowCharacter(((_currentCharacterNumber - 1) % count + count) % count);
}

void MainMenu::BuyCharacter() {
    CharacterPropertiesClass* fighter = Current();
    if (fighter == nullptr) return;
    // Too few coins leads to the coin pack instead, and so does a fighter already owned; nothing
    // is deducted on this path.
    if (game_score_ < fighter->price || fighter->bought) {
        Brumo::IAP::BillingManager::Purchase(Brumo::IAP::Products::SKU_COINS);
        return;
    }
    Prefs::SetInt(BoughtKey(_currentCharacterNumber), 1);
    // Held at 1 or more because Start takes a stored 0 for a new player: 5000 coins spent on a
    // price of 5000 leave 1, not a fresh `kStartCoins`.
    game_score_ = std::max(game_score_ - fighter->price, 1);
    Prefs::SetInt(kGameScore, game_score_);
    fighter->bought = true;
    Brumo::NextFrameCall::SavePrefs();
}

// Brings the menu's copy up to date after the purchase. BuyCharacter writes `game_score_` back to
// the store, so a stale copy would wipe out the granted coins.
void MainMenu::BuyCoins(const Brumo::IAP::ProductProperties& product) {
    if (!(product == Brumo::IAP::Products::SKU_COINS)) return;
    // The billing manager's grant has already added the coins to the store.
    game_score_ = Prefs::GetInt(kGameScore, game_score_);
}

void MainMenu::AddScore() {
    Prefs::SetInt(kGameScore, Brawler::AddCoins(game_score_, kAddScoreCoins));
    Brumo::NextFrameCall::SavePrefs();
}

int MainMenu::TotalPrice() const {
    // Summed in 64 bits and cut to the int range at the end, so many large prices cannot wrap
    // round.
    std::int64_t total = 0;
    for (const CharacterPropertiesClass& fighter : characterSettings) total += fighter.price;
    return static_cast<int>(std::clamp<std::int64_t>(total, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------------------------------------
// [panels]

void MainMenu::CurrentPanel(int current) {
    // Also guards the cast below: a number outside MainMenu to Settings changes nothing on the
    // screen.
    if (current < static_cast<int>(Panels::MainMenu) ||
        current > static_cast<int>(Panels::Settings)) {
        engine::Log::Warning("MainMenu: there is no panel " + std::to_string(current));
        return;
    }
    // Browsing without buying falls back to the owned choice.
    if (_currentCharacterNumber != Prefs::GetInt(kCurrentCharacter, 0)) ShowStoredCharacter();
    const auto panel = static_cast<Panels>(current);
    Show(menuPanels.mainMenu, panel == Panels::MainMenu);
    Show(menuPanels.selectCharacterPanel, panel == Panels::SelectCharacter);
    Show(menuPanels.selectLevelPanel, panel == Panels::SelectLevel);
    Show(menuPanels.settings, panel == Panels::Settings);
    // Settings leaves the fighter model as it was; the level choice hides it and the other panels
    // show it.
    if (panel != Panels::Settings) Show(characterRoot, panel != Panels::SelectLevel);
    _activePanel = panel;
}

void MainMenu::SettingActive(bool active) { Show(menuPanels.settings, active); }

void MainMenu::CurrentLevel(int current) {
    // Ends as the highest unlocked index: with locks off for 0 to 2 and on for 3 it is 2. The loop
    // first resets each marker, so that just this one is highlighted afterwards.
    int last_unlocked = -1;
    for (std::size_t i = 0; i < levelSetting.size(); ++i) {
        LevelSetting& level = levelSetting[i];
        // An index outside the list matches no entry, so the stored level and
        // `_currentLevelNumber` stay as they were.
        if (static_cast<int>(i) == current) {
            EnableButton(level.levelButton, true);
            ShowLock(level.lockImage, false);
            _currentLevelNumber = current;
            Prefs::SetInt(kCurrentLevelNumber, current);
        } else {
            EnableButton(level.levelButton, !level.locked);
            ShowLock(level.lockImage, level.locked);
        }
        if (!level.locked) last_unlocked = static_cast<int>(i);
        if (auto* button = level.selectedLevelButton.get()) button->SetDefaultState();
    }
    if (last_unlocked >= 0) {
        if (auto* button =
                levelSetting[static_cast<std::size_t>(last_unlocked)].selectedLevelButton.get()) {
            button->SetNextLevel();
        }
    }
}

// Changes the look and the buttons only; `locked` stays, so the next CurrentLevel puts the locks
// back.
void MainMenu::OpenAllLeves() {
    for (LevelSetting& level : levelSetting) {
        EnableButton(level.levelButton, true);
        ShowLock(level.lockImage, false);
    }
}

void MainMenu::StartGame() {
    // A second press during the delay would start another switch.
    if (_startingGame) return;
    _startingGame = true;
    if (engine::Animator* fade = fadeBackground.get()) fade->SetBool("FadeOut", true);
    engine::Log::Info("the current level is : " + std::to_string(_currentLevelNumber));
    // The scene is passed by value, so a level picked during the delay no longer changes where
    // this start leads.
    StartCoroutine(SwitchAfterDelay(_currentScene));
}

engine::Routine MainMenu::SwitchAfterDelay(Brumo::Scenes scene) {
    co_yield engine::WaitForSeconds{kStartDelay};
    Brumo::SceneLoader::SwitchToScene(scene, -1.0f);
}

// ---------------------------------------------------------------------------------------------
// [sound]

void MainMenu::DisableAudioButton(const engine::Toggle& toggle) {
    // Here the toggle on means sound on, while the key holds 1 for muted, as Start reads it.
    const bool on = toggle.isOn();
    engine::AudioListener::set_volume(on ? 1.0f : 0.0f);
    Prefs::SetInt(kAudioActive, on ? 0 : 1);
    Brumo::NextFrameCall::SavePrefs();
}

void MainMenu::DisableMusicButton(const engine::Toggle& toggle) {
    const bool on = toggle.isOn();
    SetMusicMuteState(!on);
    Prefs::SetInt(kMusicActive, on ? 0 : 1);
    Brumo::NextFrameCall::SavePrefs();
}

// Touches the playing source only; each caller stores its own setting.
void MainMenu::SetMusicMuteState(bool isMute) {
    if (engine::AudioSource* music = menuMusic.get()) music->mute = isMute;
}

void MainMenu::EraseSave() {
    Prefs::DeleteAll();
    // Update may run again before the scene changes and store the shown fighter; at 0 it writes
    // the default, not the erased choice.
    _currentCharacterNumber = 0;
    Brumo::NextFrameCall::SavePrefs();
    engine::SceneManager::LoadSceneAsync(0);
}

void MainMenu::ClickExitButton() { engine::Application::Quit(); }

// ---------------------------------------------------------------------------------------------
// [buttons]

namespace Game::Menu {

void SelectedLevelButton::SetDefaultState() {
    if (engine::Image* image = _levelImage.get()) image->color = _defaultColor;
}

void SelectedLevelButton::SetNextLevel() {
    if (engine::Image* image = _levelImage.get()) image->color = _selectedColor;
}

void SelectedLevelButton::SetScene() {
    if (::MainMenu* menu = _mainMenu.get()) menu->CurrentScene(_currentScene);
}

}  // namespace Game::Menu

namespace Game {

void GameSettings::OnEnable() {
    if (engine::Toggle* music = _musicToggle.get()) {
        music->onValueChanged += engine::Delegate<void(bool)>(this, &GameSettings::OnMusicChanged);
    }
    if (engine::Toggle* sounds = _soundsToggle.get()) {
        sounds->onValueChanged +=
            engine::Delegate<void(bool)>(this, &GameSettings::OnSoundsChanged);
    }
}

void GameSettings::OnDisable() {
    if (engine::Toggle* music = _musicToggle.get()) {
        music->onValueChanged -= engine::Delegate<void(bool)>(this, &GameSettings::OnMusicChanged);
    }
    if (engine::Toggle* sounds = _soundsToggle.get()) {
        sounds->onValueChanged -=
            engine::Delegate<void(bool)>(this, &GameSettings::OnSoundsChanged);
    }
}

// These toggles mean off: on is silence. Only a stored off is applied, since otherwise the toggle
// keeps the state it has in the scene.
void GameSettings::Start() {
    using DataStore::SettingsDataStore;
    if (engine::Toggle* music = _musicToggle.get();
        music != nullptr && SettingsDataStore::IsOffMusic()) {
        music->set_isOn(true);
    }
    if (engine::Toggle* sounds = _soundsToggle.get();
        sounds != nullptr && SettingsDataStore::IsOffSounds()) {
        sounds->set_isOn(true);
    }
}

void GameSettings::OnMusicChanged(bool isOff) {
    DataStore::SettingsDataStore::SaveMusic(isOff);
    // The menu's own music follows at once; without a menu the setting is just stored.
    if (::MainMenu* menu = _mainMenu.get()) menu->SetMusicMuteState(isOff);
    Brumo::NextFrameCall::SavePrefs();
}

// Stored only: LevelHooks asks for this setting at each hit, so the change counts from the next
// one.
void GameSettings::OnSoundsChanged(bool isOff) {
    DataStore::SettingsDataStore::SaveSounds(isOff);
    Brumo::NextFrameCall::SavePrefs();
}

}  // namespace Game
