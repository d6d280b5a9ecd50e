#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/product_properties.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "scenes/game_scenes.h"

class MainMenu;

namespace Game::Menu {

// The component on each level button of the menu's level selection: its colours, the image it
// tints and the level scene it opens. Main thread only.
class SelectedLevelButton : public engine::Component {
public:
    engine::Color _defaultColor = engine::Color::white();
    engine::Color _selectedColor = engine::Color::white();
    engine::Ref<engine::Image> _levelImage;
    Brumo::Scenes _currentScene = Brumo::Scenes::Level_1;
    engine::Ref<::MainMenu> _mainMenu;

    void SetDefaultState();
    void SetNextLevel();
    // Makes its level the one the menu starts.
    void SetScene();
};

}  // namespace Game::Menu

// The menu's panels, as CurrentPanel numbers them.
enum class Panels : std::int32_t {
    MainMenu = 0,
    SelectCharacter = 1,
    SelectLevel = 2,
    Settings = 3
};

// A fighter's ratings as the menu's bars show them (0..100 fills a bar).
struct CharacterProperties {
    float health = 80;
    float punchPower = 1000;
    float kickPower = 10;
    float defence = 20;
    float comboSkills = 40;
};

// One fighter of the menu: what it costs, its model under the menu's character root, its
// ratings and whether the player owns it.
struct CharacterPropertiesClass {
    std::string name = "Character 1";
    int price = 20000;
    engine::Ref<engine::GameObject> character;
    CharacterProperties characterProperties;
    bool bought = false;
};

// One level button of the level selection, with its lock image.
struct LevelSetting {
    bool locked = true;
    engine::Ref<engine::Button> levelButton;
    engine::Ref<Game::Menu::SelectedLevelButton> selectedLevelButton;
    engine::Ref<engine::Image> lockImage;
};

struct MenuPanels {
    engine::Ref<engine::GameObject> mainMenu;
    engine::Ref<engine::GameObject> selectCharacterPanel;
    engine::Ref<engine::GameObject> selectLevelPanel;
    engine::Ref<engine::GameObject> notEnoughMoneyPanel;
    engine::Ref<engine::GameObject> settings;
};

struct MenuGUI {
    engine::Ref<engine::Text> gameScore;
    engine::Ref<engine::Text> characterName;
    engine::Ref<engine::Text> characterPrice;
    engine::Ref<engine::Image> characterHealth;
    engine::Ref<engine::Image> punchPower;
    engine::Ref<engine::Image> kickPower;
    engine::Ref<engine::Image> defenceSkills;
    engine::Ref<engine::Image> comboSkills;
    engine::Ref<engine::Toggle> audio;
    engine::Ref<engine::Toggle> music;
    engine::Ref<engine::Image> loadingBar;
    engine::Ref<engine::GameObject> loading;
    engine::Ref<engine::GameObject> buyNewCharacter;
};

// The controller of the brawler's menu scene ("MainMenu"): coins, fighters to browse and buy,
// the coin pack, the level selection and the start of a level, sound switches. Everything that
// must outlive the scene is in the preference store ("GameScore", "CurrentCharacter",
// "BoughtCharacter" + index, "CurrentLevelNumber", "CurrentLevelUnlocked", "AudioActive",
// "MusicActive"); the menu rebuilds itself from it when it starts.
//
// The scene wires the fields before the first frame. The coins of the coin pack are granted by
// the billing manager (Brawler::RegisterCoinPackGrant), whether or not the menu is open; the menu
// only shows the stored balance again when the purchase succeeds. Fighter indices and panel
// numbers out of range are logged and ignored. Lives with the menu scene; main thread only.
class MainMenu : public engine::Component {
public:
    static constexpr const char* kGameScore = "GameScore";
    static constexpr const char* kCurrentCharacter = "CurrentCharacter";
    static constexpr const char* kBoughtCharacter = "BoughtCharacter";
    static constexpr const char* kCurrentLevelNumber = "CurrentLevelNumber";
    static constexpr const char* kCurrentLevelUnlocked = "CurrentLevelUnlocked";
    static constexpr const char* kAudioActive = "AudioActive";
    static constexpr const char* kMusicActive = "MusicActive";
    // What a player starts with, and what a stored 0 ("no balance yet") becomes.
    static constexpr int kStartCoins = 1000;
    static constexpr int kAddScoreCoins = 599999;
    static constexpr float kStartDelay = 1.5f;

    [[nodiscard]] int GameScore() const { return game_score_; }
    void set_GameScore(int value) { game_score_ = value; }

    engine::Ref<engine::Animator> fadeBackground;
    engine::Ref<engine::AudioSource> menuMusic;
    engine::Ref<engine::GameObject> characterRoot;
    MenuPanels menuPanels;
    MenuGUI menuGUI;
    std::vector<CharacterPropertiesClass> characterSettings;
    std::vector<LevelSetting> levelSetting;

    Panels _activePanel = Panels::MainMenu;
    engine::Ref<engine::GameObject> _currentCharacter;
    int _currentCharacterNumber = 0;
    int _currentLevelNumber = 0;
    bool _startingGame = false;
    Brumo::Scenes _currentScene = Brumo::Scenes::Level_1;

    void CurrentPanel(int current);
    void SettingActive(bool active);
    void ClickExitButton();
    void NextCharacter();
    void PreviousCharacter();
    void BuyCharacter();
    // The billing manager's purchase-succeeded listener while the menu is enabled.
    void BuyCoins(const Brumo::IAP::ProductProperties& product);
    void AddScore();
    void DisableAudioButton(const engine::Toggle& toggle);
    void DisableMusicButton(const engine::Toggle& toggle);
    void SetMusicMuteState(bool isMute);
    void EraseSave();
    void StartGame();
    void CurrentLevel(int current);
    void CurrentScene(Brumo::Scenes scene) { _currentScene = scene; }
    void OpenAllLeves();

    // The sum of all fighters' prices: the coins of one coin pack.
    [[nodiscard]] int TotalPrice() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void ShowCharacter(int index);
    void ShowStoredCharacter();
    [[nodiscard]] CharacterPropertiesClass* Current();
    engine::Routine SwitchAfterDelay(Brumo::Scenes scene);

    int game_score_ = 0;
};

namespace Game {

// The settings panel: the music and sounds toggles (a toggle that is on means off), stored under
// "MUSIC_KEY" and "SOUNDS_KEY". It listens to them while enabled; at start the toggles take the
// stored switches. The music toggle also mutes the menu's music. Main thread only.
class GameSettings : public engine::Component {
public:
    engine::Ref<engine::Toggle> _musicToggle;
    engine::Ref<engine::Toggle> _soundsToggle;
    engine::Ref<::MainMenu> _mainMenu;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void OnMusicChanged(bool isOff);
    void OnSoundsChanged(bool isOff);
};

}  // namespace Game
