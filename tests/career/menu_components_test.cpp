/*
 * Runs the career menu components through simulated frames and checks what they leave in Prefs, in
 * active flags, in button listeners and in the log. The tests build their scenes by hand, fill the
 * components' public fields, and then advance frames so that start-up code and input handling take
 * effect. BuildTutorial and BuildBack supply the two larger scenes and run no frame themselves,
 * which leaves the caller free to set keys and further fields first. Prefs, the career hooks and
 * the tutorial instance are global, so tests that repeat a start-up reset the statics and reopen
 * Prefs before building again.
 */
#include "career/menu_components.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "career/back_button_manager.h"
#include "career/button_click.h"
#include "career/career_hooks.h"
#include "career/lucky_wheel.h"
#include "career/tutorial_system.h"
#include "career/ui_sound_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace menu_components_test {

using career::BackButtonManager;
using career::TutorialSystem;
using engine::GameObject;
using engine::LogType;
using engine::Prefs;
using engine::TransformKind;
using testing_support::Frame;
using testing_support::Frames;

class MenuComponentsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The tests count on a store without keys: the "never set" music row, for example, has
        // meaning only if nothing has written "Music" before it.
        Prefs::OpenInMemory();
        engine::Input::Install();
    }

    static GameObject& Panel(const std::string& name, bool active = true) {
        GameObject& panel = GameObject::Create(name, TransformKind::Rect);
        panel.SetActive(active);
        return panel;
    }
    static engine::Text& AddText(const std::string& name, GameObject& parent) {
        return GameObject::Create(name, parent.transform(), TransformKind::Rect)
            .AddComponent<engine::Text>();
    }
    // Two frames run before it returns, so callers can assert at once, and a press handled in both
    // frames would already show as a second click.
    static void BackKey() {
        engine::Input::InjectKeyPress(engine::KeyCode::Escape);
        Frames(2);
    }
};

// ---- Tutorial ----------------------------------------------------------------------------------

struct TutorialScene {
    // These pointers own nothing. After a static reset the tests build a new scene instead of
    // using the old pointers again.
    TutorialSystem* tutorial = nullptr;
    GameObject* canvas = nullptr;
    GameObject* form = nullptr;
    GameObject* garage = nullptr;
    engine::InputField* field = nullptr;
    engine::Text* welcome = nullptr;
    // The warning shown inside the form when the name is empty.
    engine::Text* empty = nullptr;
};

// Builds everything hidden, so whatever is active later was opened by the component and not by the
// set-up. chooseLevelPanel is left unset; the test that needs it assigns it before the first
// frame.
TutorialScene BuildTutorial() {
    TutorialScene s;
    GameObject& canvas = GameObject::Create("TutorialCanvas", TransformKind::Rect);
    canvas.SetActive(false);
    s.canvas = &canvas;
    s.form = &GameObject::Create("Form", canvas.transform(), TransformKind::Rect);
    s.form->SetActive(false);
    // The garage hint sits beside the form and not inside it, so it can be visible once the form
    // has been hidden.
    s.garage = &GameObject::Create("GarageInfo", canvas.transform(), TransformKind::Rect);
    s.garage->SetActive(false);
    GameObject& field = GameObject::Create("Field", s.form->transform(), TransformKind::Rect);
    s.field = &field.AddComponent<engine::InputField>();
    s.welcome = &GameObject::Create("Welcome", s.garage->transform(), TransformKind::Rect)
                     .AddComponent<engine::Text>();
    GameObject& empty = GameObject::Create("Empty", s.form->transform(), TransformKind::Rect);
    s.empty = &empty.AddComponent<engine::Text>();
    // Hidden on its own account: it is a child of the form and would otherwise appear as soon as
    // the form opens.
    empty.SetActive(false);
    s.tutorial = &GameObject::Create("Tutorial").AddComponent<TutorialSystem>();
    // The fields are filled after AddComponent, so the component can rely on them from the first
    // frame but not while it is being added.
    s.tutorial->tutorialCanvas = &canvas;
    s.tutorial->userNameAndGenderPanel = s.form;
    s.tutorial->garagePanelInfo = s.garage;
    s.tutorial->userNameField = s.field;
    s.tutorial->welcomeText = s.welcome;
    s.tutorial->userNameEmptyText = s.empty;
    return s;
}

// The two rows that must stay hidden each differ in one key from the row that shows (EULA 1,
// MainTut 0), so a failing row points to the key that was misread.
TEST_F(MenuComponentsTest, TheTutorialStartsOnlyAfterTheLicenceAndOnlyUntilItWasDone) {
    struct Case {
        const char* name;
        int eula;
        int main_tut;
        bool shown;
    };
    const Case cases[] = {
        {"first launch, licence accepted", 1, 0, true},
        {"licence not accepted yet", 0, 0, false},
        {"tutorial done on an earlier start", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one test body. Without the reset, the tutorial instance and hooks of the
        // previous row could still answer for this one.
        engine::StaticReset::ResetAll();
        Prefs::OpenInMemory();
        Prefs::SetInt("EULA", c.eula);
        Prefs::SetInt("MainTut", c.main_tut);
        const TutorialScene s = BuildTutorial();
        Frame();
        EXPECT_EQ(s.tutorial->isTutorial, c.shown);
        EXPECT_EQ(s.canvas->activeSelf(), c.shown);
        EXPECT_EQ(s.form->activeSelf(), c.shown);
        EXPECT_EQ(career::Hooks().IsTutorialRunning(), c.shown);
    }
}

// MainTut is left unset here and the form is still expected to open, so a missing key counts as
// "not done".
TEST_F(MenuComponentsTest, AnEmptyNameIsRefusedForTwoSecondsThenTheGarageHintGreetsThePlayer) {
    Prefs::SetInt("EULA", 1);
    const TutorialScene s = BuildTutorial();
    Frame();
    s.tutorial->CloseUserNameAndGenderPanel();
    EXPECT_TRUE(s.empty->gameObject().activeSelf());
    EXPECT_TRUE(s.form->activeSelf()) << "the form stays open";
    // The timing takes a frame as 1/60 s: 119 frames are about 1.98 s, and the two further frames
    // below bring it to about 2.02 s, just past the limit.
    Frames(119);
    EXPECT_TRUE(s.empty->gameObject().activeSelf()) << "just under two seconds";
    Frames(2);
    EXPECT_FALSE(s.empty->gameObject().activeSelf());

    s.field->set_text("Alex");
    // Name and gender go in before the second close, which this time has to pass the empty-name
    // check and swap the form for the garage hint.
    s.tutorial->SaveUserNameOnEditEnd();
    s.tutorial->SetGender(1);
    s.tutorial->CloseUserNameAndGenderPanel();
    EXPECT_EQ(Prefs::GetString("UserName"), "Alex");
    EXPECT_EQ(Prefs::GetInt("Gender"), 1);
    EXPECT_FALSE(s.form->activeSelf());
    EXPECT_TRUE(s.garage->activeSelf());
    EXPECT_EQ(s.welcome->text, "WELCOME Alex, FIRST THINGS FIRST!\nLET'S CHOOSE A CAR!");

    s.tutorial->FinishTutorial();
    EXPECT_EQ(Prefs::GetInt("MainTut"), 1);
    // The default of 7 tells a written zero from a missing key: had nothing stored the key, this
    // would read 7.
    EXPECT_EQ(Prefs::GetInt("IsInGameTutorial", 7), 0);
}

TEST_F(MenuComponentsTest, TheCareerReachesTheTutorialThroughItsHooks) {
    Prefs::SetInt("EULA", 1);
    TutorialScene s = BuildTutorial();
    GameObject& choose = Panel("ChooseLevel", false);
    s.tutorial->chooseLevelPanel = &choose;
    Frame();
    ASSERT_TRUE(career::Hooks().IsTutorialRunning());
    career::Hooks().OpenChoosePanel();
    EXPECT_TRUE(choose.activeSelf());
    // With the instance gone, the running check has to answer false instead of reaching through a
    // null pointer.
    career::Hooks().ClearTutorialInstance();
    EXPECT_EQ(TutorialSystem::instance(), nullptr);
    EXPECT_FALSE(career::Hooks().IsTutorialRunning()) << "the hint opens once";

    // A later start of the menu: the first-start check switches the flag off.
    engine::StaticReset::ResetAll();
    Prefs::OpenInMemory();
    // The reopened store is empty, so the licence must be accepted again or the tutorial would not
    // start.
    Prefs::SetInt("EULA", 1);
    // Replaces all the pointers at once, since the earlier ones belong to the scene from before
    // the reset.
    s = BuildTutorial();
    Frame();
    career::Hooks().SwitchTutorialOff();
    EXPECT_FALSE(s.tutorial->isTutorial);
}

// ---- Back key ----------------------------------------------------------------------------------

struct BackScene {
    BackButtonManager* manager = nullptr;
    // panels, clicks and the manager's two lists share one index: clicks[i] counts the button
    // built inside panels[i].
    std::vector<GameObject*> panels;
    std::vector<int> clicks;
    int special = 0;
    GameObject* carrier = nullptr;
    GameObject* season = nullptr;
    GameObject* wheel_panel = nullptr;
    career::LuckyWheel* wheel = nullptr;
};

// Three panels, each closed by a "Back" button inside it.
std::unique_ptr<BackScene> BuildBack() {
    // The scene lives on the heap because the button listeners keep a raw pointer to it. Returning
    // the unique_ptr leaves that address unchanged. The caller must hold on to the scene for as
    // long as its buttons can be clicked.
    auto s = std::make_unique<BackScene>();
    // Sized before any listener exists, because the listeners index it without a bounds check.
    s->clicks.assign(3, 0);
    s->manager = &GameObject::Create("Back").AddComponent<BackButtonManager>();
    for (int i = 0; i < 3; ++i) {
        GameObject& panel = GameObject::Create("Panel" + std::to_string(i), TransformKind::Rect);
        panel.SetActive(false);
        GameObject& button = GameObject::Create("Back", panel.transform(), TransformKind::Rect);
        auto& b = button.AddComponent<engine::Button>();
        BackScene* raw = s.get();
        // Both captures are by value; a reference to the local pointer or to the loop counter
        // would dangle by the time the button is clicked.
        b.onClick.AddPersistentListener([raw, i] { ++raw->clicks[static_cast<std::size_t>(i)]; });
        s->panels.push_back(&panel);
        s->manager->panelsWithBackButton.emplace_back(&panel);
        s->manager->backButtons.emplace_back(&b);
    }
    s->carrier = &GameObject::Create("Carrier", TransformKind::Rect);
    s->carrier->SetActive(false);
    // Active in itself but hidden by its inactive parent, so the career map case stays out of play
    // until a test opens the carrier.
    s->season = &GameObject::Create("Season", s->carrier->transform(), TransformKind::Rect);
    GameObject& special = GameObject::Create("Special", TransformKind::Rect);
    BackScene* raw = s.get();
    special.AddComponent<engine::Button>().onClick.AddPersistentListener([raw] { ++raw->special; });
    s->manager->carrierPanel = s->carrier;
    s->manager->seasonPanel = s->season;
    s->manager->specialBackButton = special.GetComponent<engine::Button>();
    s->wheel_panel = &GameObject::Create("WheelPanel", TransformKind::Rect);
    s->wheel_panel->SetActive(false);
    s->wheel = &GameObject::Create("Wheel").AddComponent<career::LuckyWheel>();
    // The manager receives the wheel's panel but not the wheel, so it has to find the turning
    // state without a field set here.
    s->manager->luckyWheelPanel = s->wheel_panel;
    return s;
}

// With panels 1 and 2 both open, list order decides: entry 1 is clicked and entry 2 is not.
TEST_F(MenuComponentsTest, TheBackKeyClosesTheFirstOpenPanelOfTheListOnly) {
    auto s = BuildBack();
    Frame();
    BackKey();
    EXPECT_EQ(s->clicks, (std::vector<int>{0, 0, 0})) << "nothing open, nothing clicked";

    s->panels[1]->SetActive(true);
    s->panels[2]->SetActive(true);
    BackKey();
    EXPECT_EQ(s->clicks, (std::vector<int>{0, 1, 0}));
    // The listeners count clicks but close nothing, so panel 1 is still open during these frames
    // and a repeated click would raise its count.
    Frames(5);
    EXPECT_EQ(s->clicks, (std::vector<int>{0, 1, 0})) << "one press, one click";

    // A back button outside its panel is not clicked, and the later panels are not tried.
    s->manager->backButtons[1] = s->manager->backButtons[2];
    // Panel 1 is still the first open one, but its entry now holds the button inside panel 2. A
    // click through either entry would therefore show up as clicks[2] becoming 1.
    BackKey();
    EXPECT_EQ(s->clicks, (std::vector<int>{0, 1, 0}));
}

// Panel 0 stays open throughout, so only the two blocking conditions can explain the ignored
// presses. The final count of 1, not 3, also shows that ignored presses are dropped and not saved
// for later.
TEST_F(MenuComponentsTest, TheBackKeyIsIgnoredDuringTheTutorialAndWhileTheWheelTurns) {
    auto s = BuildBack();
    Prefs::SetInt("EULA", 1);
    const TutorialScene t = BuildTutorial();
    s->manager->tutorialSystem = t.tutorial;
    Frame();
    s->panels[0]->SetActive(true);
    ASSERT_TRUE(t.tutorial->isTutorial);
    BackKey();
    EXPECT_EQ(s->clicks[0], 0) << "tutorial";

    // Only the flag is cleared and the tutorial's panels are left as they are, so it is the flag
    // that lifts the block.
    t.tutorial->isTutorial = false;
    s->wheel_panel->SetActive(true);
    s->wheel->isStart = true;
    BackKey();
    EXPECT_EQ(s->clicks[0], 0) << "the wheel turns";
    // The wheel's panel remains open, so the click that follows shows that an open panel alone
    // does not block the key; the wheel must also be turning.
    s->wheel->isStart = false;
    BackKey();
    EXPECT_EQ(s->clicks[0], 1) << "the wheel has stopped";
}

TEST_F(MenuComponentsTest, TheCareerMapWithoutItsSeasonPagesUsesTheSpecialBackButton) {
    auto s = BuildBack();
    Frame();
    s->carrier->SetActive(true);
    // Needed as well as opening the carrier: the season page would otherwise become visible with
    // its parent, and the special button would not be used.
    s->season->SetActive(false);
    s->panels[2]->SetActive(true);
    BackKey();
    // Panels 0 and 1 are closed and panel 2 is open, so the walk through the list visits entries
    // 0, 1 and 2 and clicks the special button at each. Entry 2 then also clicks its own button
    // and ends the walk.
    EXPECT_EQ(s->special, 3) << "once for each entry up to the open panel";
    EXPECT_EQ(s->clicks[2], 1);
}

TEST_F(MenuComponentsTest, BackButtonsBeyondThePanelsAreLoggedAndIgnored) {
    auto s = BuildBack();
    GameObject& extra = Panel("Extra");
    // Added before the first frame, by the end of which the mismatch must have been logged.
    s->manager->backButtons.emplace_back(&extra.AddComponent<engine::Button>());
    Frame();
    EXPECT_TRUE(log_->Contains(LogType::Error, "4 back buttons for 3 panels"));
    // The last valid entry still works, so the surplus button does not disable the lists as a
    // whole.
    s->panels[2]->SetActive(true);
    BackKey();
    EXPECT_EQ(s->clicks[2], 1);
}

// ---- Sounds and music --------------------------------------------------------------------------

TEST_F(MenuComponentsTest, TheMenuMusicIsAudibleOnlyWhenMusicIsOne) {
    struct Case {
        const char* name;
        bool set;
        int music;
        bool muted;
    };
    const Case cases[] = {{"on", true, 1, false},
                          {"off", true, 0, true},
                          {"never set", false, 0, true},
                          {"another value", true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::StaticReset::ResetAll();
        Prefs::OpenInMemory();
        if (c.set) Prefs::SetInt("Music", c.music);
        auto& music = GameObject::Create("Music").AddComponent<engine::AudioSource>();
        auto& sounds = GameObject::Create("Sounds").AddComponent<career::UISoundManager>();
        sounds.musicSource = &music;
        Frame();
        EXPECT_EQ(music.mute, c.muted);
        // The key is written before the call because the switch follows the stored value. In the
        // last row, 2 (muted) becomes 1, and the music must then be heard.
        Prefs::SetInt("Music", c.muted ? 1 : 0);
        sounds.ToggleMenuMusic();
        EXPECT_EQ(music.mute, !c.muted) << "the switch follows the key";
    }
}

TEST_F(MenuComponentsTest, MarkedButtonsGetAClickHookAndUnmarkedOnesAreLeftAlone) {
    GameObject& root = Panel("Ui");
    auto& marked = GameObject::Create("Marked", root.transform(), TransformKind::Rect)
                       .AddComponent<engine::Button>();
    marked.gameObject().AddComponent<career::ButtonClick>().buttonType =
        career::ButtonType::BackClick;
    GameObject& hidden = GameObject::Create("Hidden", root.transform(), TransformKind::Rect);
    hidden.SetActive(false);
    auto& inactive = hidden.AddComponent<engine::Button>();
    hidden.AddComponent<career::ButtonClick>();
    auto& plain = GameObject::Create("Plain", root.transform(), TransformKind::Rect)
                      .AddComponent<engine::Button>();
    auto& sounds = GameObject::Create("Sounds").AddComponent<career::UISoundManager>();
    // Called by hand before the first frame, while the listener counts are read after it, so hooks
    // attached twice would show as more than two.
    sounds.GetAllButtonsInScene();
    EXPECT_EQ(sounds.allButtons.size(), 3u) << "inactive buttons included";
    Frame();
    EXPECT_EQ(marked.onClick.size(), 2u) << "its sound hook and the click report";
    EXPECT_EQ(inactive.onClick.size(), 2u);
    EXPECT_EQ(plain.onClick.size(), 0u);
    // No audio source has been assigned to the sound manager in this test, and the hooks have to
    // cope with that without logging an error.
    marked.onClick.Invoke();
    EXPECT_FALSE(log_->Contains(LogType::Error, "")) << "the hooks play nothing and fail never";
    // The lookup must return a hook even for a number like 42, which gets the standard click and
    // not a null pointer.
    EXPECT_EQ(career::UISoundManager::HookFor(static_cast<career::ButtonType>(42)),
              &career::UISoundManager::StandardClick);
}

// ---- Fighter name and portrait, level unlocker, level menu -------------------------------------

TEST_F(MenuComponentsTest, TheFighterNameFollowsCurrentCharacterAndKeepsItsTextOutsideTheRoster) {
    struct Case {
        int character;
        const char* shown;
    };
    const Case cases[] = {{0, "JAKE"},    {1, "KARINA"},     {2, "DRAKE"},      {3, "LILI"},
                          {4, "SAMURAI"}, {7, "configured"}, {-1, "configured"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        engine::StaticReset::ResetAll();
        Prefs::OpenInMemory();
        Prefs::SetInt("CurrentCharacter", c.character);
        GameObject& holder = Panel("Holder");
        engine::Text& text = AddText("Name", holder);
        // For 7 and -1 this text has to survive; clearing the label or showing a neighbouring name
        // would both fail.
        text.text = "configured";
        holder.AddComponent<career::PlayerNameSetter>().PlayerNameText = &text;
        Frame();
        EXPECT_EQ(text.text, c.shown);
    }
}

// Three portraits make 0 to 2 the valid range, so 7 is clamped to 2 and -3 to 0, each with an
// error, while 1 is used as it is.
TEST_F(MenuComponentsTest, ThePortraitIndexIsClampedAndLogged) {
    struct Case {
        int character;
        int shown;
        bool logged;
    };
    const Case cases[] = {{1, 1, false}, {7, 2, true}, {-3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        engine::StaticReset::ResetAll();
        Prefs::OpenInMemory();
        // Each row must see its own messages only; the error logged for 7 would otherwise also
        // satisfy the check for -3.
        log_->Take();
        Prefs::SetInt("CurrentCharacter", c.character);
        GameObject& go = Panel("Portrait");
        auto& image = go.AddComponent<engine::Image>();
        auto& changer = go.AddComponent<career::portraitChanger>();
        for (int i = 0; i < 3; ++i) {
            // Each entry is a separate sprite, so the comparison below can tell which index was
            // used.
            changer.PlayerPortraitImages.push_back(
                engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), {0, 0, 2, 2}));
        }
        Frame();
        EXPECT_EQ(image.sprite, changer.PlayerPortraitImages[static_cast<std::size_t>(c.shown)]);
        EXPECT_TRUE(
            log_->Contains(LogType::Info, "CurrentCharacterIndex: " + std::to_string(c.character)));
        EXPECT_EQ(log_->Contains(LogType::Error, "outside the 3 portraits"), c.logged);
    }
}

TEST_F(MenuComponentsTest, TheLevelMenuUnlocksAtMostTheButtonsItHas) {
    Prefs::SetInt("LevelsUnlocked", 5);
    auto& menu = GameObject::Create("Menu").AddComponent<career::MenuManagerx1>();
    std::vector<engine::Button*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto& b = GameObject::Create("L" + std::to_string(i), TransformKind::Rect)
                      .AddComponent<engine::Button>();
        // Starts locked, so a button found interactable later was unlocked by the menu.
        b.interactable = false;
        buttons.push_back(&b);
        // The middle entry is null while its button still exists in the local list. That lets the
        // test check that the menu steps over the gap and goes on to unlock entry 2.
        menu.Levels.emplace_back(i == 1 ? nullptr : &b);
    }
    Frame();
    EXPECT_TRUE(buttons[0]->interactable);
    EXPECT_FALSE(buttons[1]->interactable) << "an empty entry is skipped";
    EXPECT_TRUE(buttons[2]->interactable);
    EXPECT_TRUE(log_->Contains(LogType::Error, "\"LevelsUnlocked\" 5 is more than the 3"));

    menu.OpenLevel(99);
    EXPECT_TRUE(log_->Contains(LogType::Error, "no scene with build index 99"));
    menu.ClickURL("https://brumo.games/");
    EXPECT_EQ(engine::Application::openedUrls().back(), "https://brumo.games/");
}

TEST_F(MenuComponentsTest, TheUnlockerWinsTheCurrentLevelWithTwoStarsAndPaysItsPrize) {
    // Three entries are registered so that build index 2 exists; the scenes themselves stay empty.
    engine::SceneManager::SetBuildList({{"Zero", [](engine::Scene&) {}},
                                        {"One", [](engine::Scene&) {}},
                                        {"Level_2", [](engine::Scene&) {}}});
    (void)engine::SceneManager::LoadSceneAsync(2);
    // Gives the asynchronous load time to finish; the assertion below stops the test if it has
    // not, since the results depend on the active scene.
    Frames(10);
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 2);
    Prefs::SetInt("GameScore", 100);
    Prefs::SetInt("CurrentLevelUnlocked", 1);
    auto& unlocker = GameObject::Create("Unlocker").AddComponent<career::Unlocker>();
    unlocker.UnlockLevel();
    EXPECT_EQ(Prefs::GetInt("LevelStar2"), 2);
    // The prize is 5000: 100 becomes 5100 here, and the second call brings it to 10100, so it is
    // paid on every call and not just on the first win.
    EXPECT_EQ(Prefs::GetInt("GameScore"), 5100);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked"), 2);
    // A stored value beyond this level stands for a player who is replaying it. The first call
    // raised 1 to 2, but this 6 must be kept.
    Prefs::SetInt("CurrentLevelUnlocked", 6);
    unlocker.UnlockLevel();
    EXPECT_EQ(Prefs::GetInt("CurrentLevelUnlocked"), 6) << "never moved back";
    EXPECT_EQ(Prefs::GetInt("GameScore"), 10100);
}

}  // namespace menu_components_test
