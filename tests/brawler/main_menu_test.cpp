// The brawler's main menu: start from the preference store, fighters, coins and the coin pack,
// panels, levels, the start of a level and the settings panel.

#include "brawler/main_menu.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brawler/coin_pack.h"
#include "brawler/settings_data_store.h"
#include "core/brumo_settings.h"
#include "core/service_container.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "purchases/billing_manager.h"
#include "purchases/store_iap_provider.h"
#include "scenes/scene_loader_base.h"
#include "sim/store.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::IAP::BillingManagerBase;
using Brumo::IAP::ProductProperties;
using Brumo::IAP::ProductType;
using engine::GameObject;
using engine::LogType;
using engine::Prefs;
using engine::SceneManager;
using testing_support::Frame;
using testing_support::Frames;
using testing_support::kFrame;

// The number of level buttons in the menu. The build list holds only three level scenes, so tests
// may start no level beyond Level_3.
constexpr int kLevels = 20;

std::string ActiveName() {
    const engine::Scene* active = SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

// The purchases that the billing manager was asked to start.
struct PurchaseRequests {
    // Listens for as long as the object lives. The destructor builds an equal listener from the
    // same object and method to take it off again.
    PurchaseRequests() {
        BillingManagerBase::OnPreparationPurchase += Listener(this, &PurchaseRequests::Add);
    }
    ~PurchaseRequests() {
        BillingManagerBase::OnPreparationPurchase -= Listener(this, &PurchaseRequests::Add);
    }
    // The registered listener holds this object's address. A copy would not be registered, yet its
    // destructor would try to unsubscribe.
    PurchaseRequests(const PurchaseRequests&) = delete;
    PurchaseRequests& operator=(const PurchaseRequests&) = delete;
    using Listener = BillingManagerBase::ProductListener;
    // Records the product's name in the settings, "SKU_COINS", and not the store's id "coins".
    void Add(const ProductProperties& p) { products.push_back(p.product); }
    std::vector<std::string> products;
};

// A menu scene as the game's content wires it, on a small build list ("InitScene", "MainMenu",
// "Level_1" .. "Level_3"), with the coin pack on sale in the simulated store (one second to buy).
class MainMenuTest : public testing_support::LogFixture {
protected:
    // Tests with several rows call this again after a static reset, so each row gets its own
    // preference store, settings and simulated store.
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        engine::Input::Install();
        engine::Resources::SetRoot(std::filesystem::temp_directory_path() / "brumo-menu-none");
        auto& settings = Brumo::BrumoSettings::settings();
        settings.transition_duration = 0.25f;
        // Links the name that the menu asks for to the id that the store sells. The same id has to
        // appear in the store's product list below.
        settings.android_products_SKU = {{"SKU_COINS", "coins", ProductType::Consumable, false}};
        store_ = sim::store::Install("");
        ASSERT_TRUE(store_->ApplySettingsJson(
            R"({"init_delay": 0, "purchase_delay": 1.0, "products": [{"id": "coins"}]})"));
    }

    // Builds the menu scene and lets its first frame run.
    void StartMenu() {
        std::vector<engine::SceneInfo> list;
        list.push_back({"InitScene", [](engine::Scene&) {}});
        list.push_back({"MainMenu", [this](engine::Scene&) { BuildMenu(); }});
        for (int i = 1; i <= 3; ++i) {
            list.push_back({"Level_" + std::to_string(i), [](engine::Scene&) {}});
        }
        SceneManager::SetBuildList(std::move(list));
        (void)Brumo::ServiceContainer::gameObject();
        SceneManager::LoadSceneAsync("MainMenu");
        // Gives the load at most two seconds; the assertion after it reports a scene that didn't
        // come up.
        for (int i = 0; i < 120 && ActiveName() != "MainMenu"; ++i) Frame();
        ASSERT_EQ(ActiveName(), "MainMenu");
        // The menu reads the preference store when it starts, in this frame. Stored values must
        // therefore be written before StartMenu is called.
        Frame();
        menu_ = GameObject::FindObjectOfType<MainMenu>();
        ASSERT_NE(menu_.get(), nullptr);
    }

    // Kept apart from StartMenu, since only the purchase tests need a running store. The frames
    // let the provider finish its initialisation.
    void StartStore() {
        Brumo::IAP::StoreIAPProvider::InitProvider();
        Frames(3);
    }

    // Runs inside the scene load, so all references are wired before the menu's first frame.
    void BuildMenu() {
        auto& menu = GameObject::Create("MainMenu").AddComponent<MainMenu>();
        auto panel = [](const char* name) -> engine::Ref<GameObject> {
            return GameObject::Create(name, engine::TransformKind::Rect);
        };
        // Filled by position: main, fighters, levels, the no-money panel, settings.
        menu.menuPanels = {panel("Main"), panel("Fighters"), panel("Levels"), panel("NoMoney"),
                           panel("Settings")};
        auto text = [](const char* name) -> engine::Ref<engine::Text> {
            return GameObject::Create(name, engine::TransformKind::Rect)
                .AddComponent<engine::Text>();
        };
        auto bar = [](const char* name) -> engine::Ref<engine::Image> {
            return GameObject::Create(name, engine::TransformKind::Rect)
                .AddComponent<engine::Image>();
        };
        menu.menuGUI.gameScore = text("Coins");
        menu.menuGUI.characterName = text("Name");
        menu.menuGUI.characterPrice = text("Price");
        menu.menuGUI.characterHealth = bar("Health");
        menu.menuGUI.punchPower = bar("Punch");
        menu.menuGUI.kickPower = bar("Kick");
        menu.menuGUI.defenceSkills = bar("Defence");
        menu.menuGUI.comboSkills = bar("Combo");
        menu.menuGUI.buyNewCharacter = GameObject::Create("Buy", engine::TransformKind::Rect);
        menu.fadeBackground = GameObject::Create("Fade").AddComponent<engine::Animator>();
        menu.menuMusic = GameObject::Create("Music").AddComponent<engine::AudioSource>();
        GameObject& root = GameObject::Create("Models");
        // All fighter models hang below this object, so the menu can hide them together while each
        // keeps its own active flag.
        menu.characterRoot = root;
        for (std::size_t i = 0; i < prices_.size(); ++i) {
            CharacterPropertiesClass fighter;
            fighter.name = "Fighter " + std::to_string(i);
            fighter.price = prices_[i];
            fighter.character = GameObject::Create(fighter.name, root.transform());
            // Percentages for the bars in field order. Health 50 fills half, punch 150 goes past
            // the full bar, kick 10 fills a tenth.
            fighter.characterProperties = {50, 150, 10, 20, 40};
            menu.characterSettings.push_back(fighter);
        }
        for (int i = 0; i < kLevels; ++i) {
            GameObject& go =
                GameObject::Create("Level_" + std::to_string(i + 1), engine::TransformKind::Rect);
            LevelSetting level;
            level.levelButton = go.AddComponent<engine::Button>();
            auto& selected = go.AddComponent<Game::Menu::SelectedLevelButton>();
            selected._levelImage = go.AddComponent<engine::Image>();
            // Red on purpose, so a test can tell the highlighted button from the default colour.
            selected._selectedColor = engine::Color{1, 0, 0, 1};
            // Adds the index to the enum value of Level_1, which relies on the level values
            // following each other without a gap.
            selected._currentScene =
                static_cast<Brumo::Scenes>(static_cast<int>(Brumo::Scenes::Level_1) + i);
            selected._mainMenu = menu;
            level.selectedLevelButton = selected;
            level.lockImage =
                GameObject::Create("Lock", go.transform(), engine::TransformKind::Rect)
                    .AddComponent<engine::Image>();
            menu.levelSetting.push_back(level);
        }
        GameObject& settings = *menu.menuPanels.settings.get();
        auto toggle = [&settings](const char* name) -> engine::Ref<engine::Toggle> {
            return GameObject::Create(name, settings.transform(), engine::TransformKind::Rect)
                .AddComponent<engine::Toggle>();
        };
        // Sits on the settings panel itself, so showing and hiding the panel also enables and
        // disables its listening to the toggles.
        auto& game_settings = settings.AddComponent<Game::GameSettings>();
        game_settings._musicToggle = toggle("MusicToggle");
        game_settings._soundsToggle = toggle("SoundsToggle");
        game_settings._mainMenu = menu;
    }

    MainMenu& Menu() { return *menu_.get(); }
    // Looks at the object's own flag and not at its parents, so a model counts as shown even while
    // the panel hides the whole model root.
    [[nodiscard]] static bool Active(const engine::Ref<GameObject>& go) {
        return go.get() != nullptr && go.get()->activeSelf();
    }
    [[nodiscard]] bool Owned(int i) {
        return Menu().characterSettings[static_cast<std::size_t>(i)].bought;
    }
    [[nodiscard]] bool ModelShown(int i) {
        return Active(Menu().characterSettings[static_cast<std::size_t>(i)].character);
    }
    // A level is open when its button is both enabled and interactable. The lock must always say
    // the opposite; a mismatch fails the test but still returns the button's state.
    [[nodiscard]] bool Open(int level) {
        const LevelSetting& l = Menu().levelSetting[static_cast<std::size_t>(level)];
        const bool enabled = l.levelButton.get()->enabled() && l.levelButton.get()->interactable;
        const bool lock_hidden = !l.lockImage.get()->gameObject().activeSelf();
        EXPECT_EQ(enabled, lock_hidden) << "level " << level;
        return enabled;
    }
    // Leaves through the scene loader without a delay and waits up to two seconds for the new
    // scene.
    void GoTo(const char* name) {
        Brumo::SceneManagement::SceneLoaderBase::SwitchToScene(name, 0.0f);
        for (int i = 0; i < 120 && ActiveName() != name; ++i) Frame();
        ASSERT_EQ(ActiveName(), name);
    }

    // The first fighter is free and the others add up to 1400, which is also the size of the coin
    // pack. Tests that need other prices change this before StartMenu.
    std::vector<int> prices_{0, 200, 300, 400, 500};
    // Becomes null when the menu's scene goes, so it has to be looked up again after a return to
    // the menu.
    engine::Ref<MainMenu> menu_;
    std::shared_ptr<sim::store::SimStore> store_;
};

// ---- start -----------------------------------------------------------------------------------

TEST_F(MainMenuTest, FirstStartGivesAThousandCoinsTheFreeFighterAndTheFirstLevel) {
    StartMenu();
    EXPECT_EQ(Menu().GameScore(), 1000);
    // A default of -1 tells a missing key from a stored 0, here and in the checks that follow.
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 1000);
    EXPECT_EQ(Prefs::GetInt("BoughtCharacter0", -1), 1);
    EXPECT_TRUE(Owned(0));
    // Only the free fighter is given away on the first start.
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(Owned(i)) << i;
    EXPECT_EQ(Menu()._currentCharacterNumber, 0);
    EXPECT_EQ(Prefs::GetInt("CurrentCharacter", -1), 0);
    EXPECT_TRUE(ModelShown(0));
    EXPECT_FALSE(ModelShown(1));
    EXPECT_TRUE(Open(0));
    for (int i = 1; i < kLevels; ++i) EXPECT_FALSE(Open(i)) << i;
    EXPECT_EQ(Menu()._currentLevelNumber, 0);
    EXPECT_EQ(Menu()._activePanel, Panels::MainMenu);
    EXPECT_TRUE(Active(Menu().menuPanels.mainMenu));
    EXPECT_FALSE(Active(Menu().menuPanels.selectCharacterPanel));
    EXPECT_EQ(Menu().menuGUI.gameScore.get()->text, "1000");
    EXPECT_EQ(Menu().menuGUI.characterPrice.get()->text, "BOUGHT");
    EXPECT_FALSE(Active(Menu().menuGUI.buyNewCharacter));
    // The bars divide by 100: 50 becomes 0.5, 150 would be 1.5 and stops at 1, and 10 becomes 0.1.
    EXPECT_FLOAT_EQ(Menu().menuGUI.characterHealth.get()->fillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(Menu().menuGUI.punchPower.get()->fillAmount(), 1.0f) << "above 100 fills";
    EXPECT_FLOAT_EQ(Menu().menuGUI.kickPower.get()->fillAmount(), 0.1f);
}

TEST_F(MainMenuTest, TheStoreRebuildsTheMenu) {
    const struct {
        const char* name;
        int stored_coins;  // 0: none stored
        int unlocked;
        int selected;
        int fighter;
        int coins;
        int last_open;
    } rows[] = {
        {"a stored 0 is no balance yet", 0, 0, 0, 0, 1000, 0},
        {"stored coins and progress", 2500, 3, 2, 2, 2500, 3},
        {"an unlocked level beyond the buttons", 7, 40, 19, 1, 7, kLevels - 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        SetUp();
        // Written after SetUp has opened the store and before StartMenu reads it. The 0 of the
        // first row is really stored and still leads to the starting 1000.
        Prefs::SetInt("GameScore", row.stored_coins);
        Prefs::SetInt("CurrentLevelUnlocked", row.unlocked);
        Prefs::SetInt("CurrentLevelNumber", row.selected);
        Prefs::SetInt("CurrentCharacter", row.fighter);
        // Without this mark the stored fighter would not be owned.
        Prefs::SetInt("BoughtCharacter" + std::to_string(row.fighter), 1);
        StartMenu();
        EXPECT_EQ(Menu().GameScore(), row.coins);
        EXPECT_EQ(Prefs::GetInt("GameScore", -1), row.coins);
        EXPECT_EQ(Menu()._currentCharacterNumber, row.fighter);
        EXPECT_TRUE(Owned(row.fighter));
        EXPECT_TRUE(ModelShown(row.fighter));
        EXPECT_EQ(Menu()._currentLevelNumber, row.selected);
        // All levels up to the unlocked one are open, whichever is selected. In the last row 40
        // goes past the buttons and is held at 19, the last index.
        for (int i = 0; i < kLevels; ++i) EXPECT_EQ(Open(i), i <= row.last_open) << i;
        // The last open level's button wears its selected colour, the others their default one.
        for (int i = 0; i < kLevels; ++i) {
            const auto* image = Menu()
                                    .levelSetting[static_cast<std::size_t>(i)]
                                    .selectedLevelButton.get()
                                    ->_levelImage.get();
            // In the second row level 3 is the last open one and level 2 the selected one; the
            // colour goes to 3.
            EXPECT_EQ(image->color == (engine::Color{1, 0, 0, 1}), i == row.last_open) << i;
        }
    }
}

TEST_F(MainMenuTest, AStoredFighterOutsideTheRosterFallsBackToTheFirst) {
    // The roster has the numbers 0 to 4.
    Prefs::SetInt("CurrentCharacter", 9);
    StartMenu();
    EXPECT_EQ(Menu()._currentCharacterNumber, 0);
    EXPECT_TRUE(ModelShown(0));
    EXPECT_TRUE(
        log_->Contains(LogType::Warning, "the stored fighter 9 is not among the 5 fighters"));
    Frame();
    // The fallback is written back as well, so the next start finds a valid number.
    EXPECT_EQ(Prefs::GetInt("CurrentCharacter", -1), 0);
}

// ---- fighters and coins ----------------------------------------------------------------------

TEST_F(MainMenuTest, BuyingAFighter) {
    const struct {
        const char* name;
        int coins;
        int price;
        int coins_after;
        bool bought;
    } rows[] = {
        {"cheaper than the balance", 1000, 300, 700, true},
        {"priced exactly at the balance leaves one coin", 1000, 1000, 1, true},
        {"dearer than the balance starts the coin pack", 1000, 1001, 1000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        SetUp();
        // A roster of two: the free fighter and the one to be bought at this row's price.
        prices_ = {0, row.price};
        Prefs::SetInt("GameScore", row.coins);
        StartMenu();
        StartStore();
        // Created after the reset and destroyed at the end of the row, so each row counts only its
        // own requests and the listener is gone before the next reset.
        PurchaseRequests requests;
        // Moves from the free fighter to fighter 1; buying acts on the fighter being shown.
        Menu().NextCharacter();
        // Labels and the buy button are refreshed once per frame, so they lag one frame behind a
        // method call.
        Frame();
        EXPECT_TRUE(Active(Menu().menuGUI.buyNewCharacter));
        EXPECT_EQ(Menu().menuGUI.characterPrice.get()->text, std::to_string(row.price));
        Menu().BuyCharacter();
        // Coins, ownership and their stored values change within the call. At 1000 coins a price
        // of 300 leaves 700, while a price of exactly 1000 leaves 1 and not 0.
        EXPECT_EQ(Menu().GameScore(), row.coins_after);
        EXPECT_EQ(Prefs::GetInt("GameScore", -1), row.coins_after);
        EXPECT_EQ(Owned(1), row.bought);
        EXPECT_EQ(Prefs::GetInt("BoughtCharacter1", 0), row.bought ? 1 : 0);
        // Only the fighter that is too dear leads to a purchase request, and asking alone changes
        // no coins.
        EXPECT_EQ(requests.products,
                  row.bought ? std::vector<std::string>{} : std::vector<std::string>{"SKU_COINS"});
        Frame();
        // Only an owned fighter becomes the stored choice.
        EXPECT_EQ(Prefs::GetInt("CurrentCharacter", -1), row.bought ? 1 : 0);
        EXPECT_EQ(Active(Menu().menuGUI.buyNewCharacter), !row.bought);
        EXPECT_FALSE(Prefs::HasUnsavedChanges()) << "saved on the next frame";
    }
}

TEST_F(MainMenuTest, BuyOnAnOwnedFighterStartsTheCoinPack) {
    StartMenu();
    StartStore();
    PurchaseRequests requests;
    // The shown fighter is the free one, already owned, so there is nothing to buy and the call
    // goes on to the coin pack.
    Menu().BuyCharacter();
    EXPECT_EQ(requests.products, std::vector<std::string>{"SKU_COINS"});
    EXPECT_EQ(Menu().GameScore(), 1000);
}

TEST_F(MainMenuTest, TheCoinPackAddsTheSumOfAllPricesOnce) {
    // Asks for the sum at the moment of the grant. It can be registered before the menu exists
    // because menu_ is read only then.
    Brawler::RegisterCoinPackGrant([this] { return menu_.get()->TotalPrice(); });
    StartMenu();
    EXPECT_EQ(Menu().TotalPrice(), 1400);
    StartStore();
    Menu().BuyCharacter();
    // A little more than the second that a purchase takes in the simulated store.
    testing_support::Frames(70);
    // The starting 1000 plus 0 + 200 + 300 + 400 + 500.
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 2400);
    EXPECT_EQ(Menu().GameScore(), 2400) << "the shown coins follow the store";
    Frame();
    EXPECT_EQ(Menu().menuGUI.gameScore.get()->text, "2400");
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    // The same result again, as a restarted store would deliver it: nothing more.
    BillingManagerBase::PurchaseSucceded("coins", "SIM.00000001", nullptr);
    // The repeated result carries the same transaction id, and that id decides whether coins are
    // still due.
    EXPECT_EQ(Menu().GameScore(), 2400);
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 2400);
}

TEST_F(MainMenuTest, ACoinPackCompletingAfterTheMenuIsGoneIsStillCreditedOnce) {
    // A fixed amount, because no menu will be there to ask when the purchase completes.
    Brawler::RegisterCoinPackGrant([] { return 1400; });
    StartMenu();
    StartStore();
    Menu().BuyCharacter();
    // Leaves while the one-second purchase is still under way.
    GoTo("Level_1");
    EXPECT_EQ(menu_.get(), nullptr);
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 1000) << "not yet delivered";
    testing_support::Frames(70);
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 2400);
    // Granted and confirmed are two separate steps: the id is remembered against a second credit,
    // and the store stops listing the purchase as pending.
    EXPECT_TRUE(BillingManagerBase::IsTransactionGranted("SIM.00000001"));
    EXPECT_TRUE(store_->PendingPurchases().empty()) << "confirmed to the store";
    GoTo("MainMenu");
    Frame();
    // The new scene has its own menu object; the old reference is null.
    menu_ = GameObject::FindObjectOfType<MainMenu>();
    ASSERT_NE(menu_.get(), nullptr);
    EXPECT_EQ(Menu().GameScore(), 2400);
}

TEST_F(MainMenuTest, CoinsStayWithinAnInt) {
    EXPECT_EQ(Brawler::AddCoins(1000, 1400), 2400);
    // The sum would be 2148082999, past the largest int of 2147483647, so it stops there. A
    // negative amount adds nothing, as the next line shows.
    EXPECT_EQ(Brawler::AddCoins(2147483000, 599999), 2147483647);
    EXPECT_EQ(Brawler::AddCoins(5, -100), 5);
    // Two prices at the int limit, so adding them up in a plain int would overflow.
    prices_ = {0, 2147483647, 2147483647};
    StartMenu();
    EXPECT_EQ(Menu().TotalPrice(), 2147483647);
}

TEST_F(MainMenuTest, AddScoreStoresTheBonusForTheNextStart) {
    Prefs::SetInt("GameScore", 1500);
    StartMenu();
    Menu().AddScore();
    // The bonus goes to the stored balance alone. The running menu keeps its 1500, and a later
    // start would read 601499.
    EXPECT_EQ(Prefs::GetInt("GameScore", -1), 1500 + 599999);
    EXPECT_EQ(Menu().GameScore(), 1500);
}

TEST_F(MainMenuTest, BrowsingWrapsAndLeavingFallsBackToTheOwnedFighter) {
    StartMenu();
    Menu().CurrentPanel(static_cast<int>(Panels::SelectCharacter));
    Menu().PreviousCharacter();
    EXPECT_EQ(Menu()._currentCharacterNumber, 4) << "wraps to the last";
    // From 4 the first step wraps round to 0 and the second reaches 1.
    Menu().NextCharacter();
    Menu().NextCharacter();
    EXPECT_EQ(Menu()._currentCharacterNumber, 1);
    EXPECT_TRUE(ModelShown(1));
    EXPECT_FALSE(ModelShown(0));
    Frame();
    EXPECT_EQ(Menu().menuGUI.characterName.get()->text, "Fighter 1");
    // Browsing stores a fighter only if it is owned. That is why the stored choice can serve as
    // the way back when the panel is left.
    EXPECT_EQ(Prefs::GetInt("CurrentCharacter", -1), 0) << "not owned, not remembered";
    Menu().CurrentPanel(static_cast<int>(Panels::MainMenu));
    EXPECT_EQ(Menu()._currentCharacterNumber, 0);
    EXPECT_TRUE(ModelShown(0));
    EXPECT_FALSE(ModelShown(1));
    // The number, the visible model and the current character's reference all have to return
    // together.
    EXPECT_EQ(Menu()._currentCharacter.get(), Menu().characterSettings[0].character.get());
}

// ---- panels and levels -----------------------------------------------------------------------

TEST_F(MainMenuTest, EachPanelShowsItsObjects) {
    StartMenu();
    const struct {
        Panels panel;
        bool main, fighters, levels, settings, models;
    } rows[] = {
        {Panels::SelectCharacter, false, true, false, false, true},
        {Panels::SelectLevel, false, false, true, false, false},
        {Panels::Settings, false, false, false, true, false},  // models unchanged
        {Panels::MainMenu, true, false, false, false, true},
        {Panels::Settings, false, false, false, true, true},
    };
    // The order of the rows matters: Settings leaves the models as the panel before it had them,
    // hidden after the level panel and shown after the main menu.
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.panel));
        Menu().CurrentPanel(static_cast<int>(row.panel));
        EXPECT_EQ(Menu()._activePanel, row.panel);
        EXPECT_EQ(Active(Menu().menuPanels.mainMenu), row.main);
        EXPECT_EQ(Active(Menu().menuPanels.selectCharacterPanel), row.fighters);
        EXPECT_EQ(Active(Menu().menuPanels.selectLevelPanel), row.levels);
        EXPECT_EQ(Active(Menu().menuPanels.settings), row.settings);
        EXPECT_EQ(Active(Menu().characterRoot), row.models);
    }
    // A number without a panel is refused with a warning, and the panel shown last stays.
    Menu().CurrentPanel(7);
    EXPECT_EQ(Menu()._activePanel, Panels::Settings);
    EXPECT_TRUE(log_->Contains(LogType::Warning, "there is no panel 7"));
}

TEST_F(MainMenuTest, CurrentLevelOpensItsButtonAndOpenAllLevelsStoresNothing) {
    Prefs::SetInt("CurrentLevelUnlocked", 2);
    StartMenu();
    // Level 5 lies beyond the unlocked 2. Choosing it opens its button alone, and levels 3 and 4
    // stay locked.
    Menu().CurrentLevel(5);
    EXPECT_EQ(Menu()._currentLevelNumber, 5);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelNumber", -1), 5);
    for (int i = 0; i < kLevels; ++i) EXPECT_EQ(Open(i), i <= 2 || i == 5) << i;
    Menu().CurrentLevel(1);
    EXPECT_FALSE(Open(5)) << "locked again once another level is chosen";
    Menu().OpenAllLeves();
    for (int i = 0; i < kLevels; ++i) EXPECT_TRUE(Open(i)) << i;
    // Opening all buttons lasts only as long as this menu: both stored numbers are still those
    // from before.
    EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked", -1), 2);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelNumber", -1), 1);
}

TEST_F(MainMenuTest, StartGamePressedTwiceSwitchesOnceAfterOneAndAHalfSeconds) {
    StartMenu();
    // The button's SetScene picks the scene to load and CurrentLevel the stored number; a press in
    // the menu needs both, so the test calls both.
    Menu().levelSetting[2].selectedLevelButton.get()->SetScene();
    Menu().CurrentLevel(2);
    Menu().StartGame();
    Menu().StartGame();
    EXPECT_TRUE(Menu().fadeBackground.get()->GetBool("FadeOut"));
    // The second press must neither log again nor start a second countdown.
    EXPECT_EQ(log_->Count(LogType::Info, "the current level is : 2"), 1u);
    // 1.5 s of game time is 90 frames; the switch is asked for on the 90th.
    Frames(89);
    EXPECT_FALSE(Brumo::SceneManagement::SceneLoaderBase::IsLoadingLevel());
    // A third press, one frame before the switch, must not push it back either.
    Menu().StartGame();
    Frame();
    EXPECT_TRUE(Brumo::SceneManagement::SceneLoaderBase::IsLoadingLevel());
    EXPECT_EQ(Brumo::SceneManagement::SceneLoaderBase::GetTargetSceneName(), "Level_3");
    for (int i = 0; i < 120 && ActiveName() != "Level_3"; ++i) Frame();
    EXPECT_EQ(ActiveName(), "Level_3");
    // Half a second in the new scene, enough for a second switch request to show up as an error.
    Frames(30);
    EXPECT_FALSE(log_->Contains(LogType::Error, "the next transition is impossible"))
        << "no second switch was asked for";
    EXPECT_EQ(log_->Count(LogType::Info, "the current level is : "), 1u);
}

TEST_F(MainMenuTest, EraseSaveForgetsEverythingAndGoesToTheZeroScene) {
    Prefs::SetInt("GameScore", 5000);
    Prefs::SetInt("CurrentCharacter", 1);
    Prefs::SetInt("BoughtCharacter1", 1);
    StartMenu();
    // The keys are gone as soon as the call returns, while the scene change follows over the next
    // frames.
    Menu().EraseSave();
    EXPECT_FALSE(Prefs::HasKey("GameScore"));
    EXPECT_FALSE(Prefs::HasKey("BoughtCharacter1"));
    EXPECT_EQ(Menu()._currentCharacterNumber, 0);
    // InitScene is the first entry of the build list, index 0.
    for (int i = 0; i < 60 && ActiveName() != "InitScene"; ++i) Frame();
    EXPECT_EQ(ActiveName(), "InitScene");
}

// ---- sound and settings ----------------------------------------------------------------------

TEST_F(MainMenuTest, MenuSoundSwitches) {
    // The stored switches are inverted: 1 means off and 0 means on.
    Prefs::SetInt("AudioActive", 1);
    StartMenu();
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.0f) << "stored: all sound off";
    engine::Toggle& toggle =
        GameObject::Create("Toggle", engine::TransformKind::Rect).AddComponent<engine::Toggle>();
    // Set without notification, so the only effect comes from the handlers called by hand below.
    toggle.SetIsOnWithoutNotify(true);
    Menu().DisableAudioButton(toggle);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.0f);
    // Despite their names both handlers follow the toggle: on gives volume 1 and stores 0, off
    // gives volume 0 and stores 1.
    EXPECT_EQ(Prefs::GetInt("AudioActive", -1), 0);
    Menu().DisableMusicButton(toggle);
    EXPECT_FALSE(Menu().menuMusic.get()->mute);
    EXPECT_EQ(Prefs::GetInt("MusicActive", -1), 0);
    toggle.SetIsOnWithoutNotify(false);
    Menu().DisableAudioButton(toggle);
    Menu().DisableMusicButton(toggle);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.0f);
    EXPECT_EQ(Prefs::GetInt("AudioActive", -1), 1);
    EXPECT_TRUE(Menu().menuMusic.get()->mute);
    EXPECT_EQ(Prefs::GetInt("MusicActive", -1), 1);
}

TEST_F(MainMenuTest, SettingsTogglesStoreMusicAndSounds) {
    // Stored before the start, so the first check shows that the panel picks up the old setting.
    Prefs::SetInt("MUSIC_KEY", 1);
    StartMenu();
    // The settings panel is still hidden at this point, so the search has to include inactive
    // objects.
    auto* settings = GameObject::FindObjectOfType<Game::GameSettings>(true);
    ASSERT_NE(settings, nullptr);
    engine::Toggle& music = *settings->_musicToggle.get();
    engine::Toggle& sounds = *settings->_soundsToggle.get();
    Menu().CurrentPanel(static_cast<int>(Panels::Settings));
    // Gives the freshly shown panel a frame to bring its toggles in line with the stored values.
    Frame();
    EXPECT_TRUE(music.isOn()) << "a stored switch shows as on (off)";
    EXPECT_FALSE(sounds.isOn());
    // The menu's music obeys the same stored switch, not only the toggle's picture.
    EXPECT_TRUE(Menu().menuMusic.get()->mute);

    const struct {
        bool music_off, sounds_off;
    } rows[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.music_off) + std::to_string(row.sounds_off));
        // Unlike the silent setter, this one notifies, and the panel stores the value and mutes
        // the music in response. The toggles mean "off", so on is stored as 1.
        music.set_isOn(row.music_off);
        sounds.set_isOn(row.sounds_off);
        EXPECT_EQ(Prefs::GetInt(Game::DataStore::SettingsDataStore::MUSIC_KEY, -1),
                  row.music_off ? 1 : 0);
        EXPECT_EQ(Prefs::GetInt(Game::DataStore::SettingsDataStore::SOUNDS_KEY, -1),
                  row.sounds_off ? 1 : 0);
        EXPECT_EQ(Menu().menuMusic.get()->mute, row.music_off);
    }
    // Hidden, the panel no longer listens.
    Menu().CurrentPanel(static_cast<int>(Panels::MainMenu));
    // The toggle itself still changes and notifies, but the stored value stays at the 0 from the
    // last row.
    music.set_isOn(true);
    EXPECT_EQ(Prefs::GetInt(Game::DataStore::SettingsDataStore::MUSIC_KEY, -1), 0);
}

}  // namespace
