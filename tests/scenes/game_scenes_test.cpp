/*
 * Runs the game's scene switching in a simulated world: scene names, switches, the scene-loaded
 * event, the button and back-key components, advert hooks, sleep offers, and the boot and loading
 * screens. A test installs a build list, mostly through StartIn, opens its first scene directly
 * through the engine, then triggers a switch and steps frames until the target is active and the
 * loader is idle. The loader, the scene manager, the log and the clock are shared by everything in
 * a test, so loops over rows either settle each switch before the next or reset the statics.
 */
#include "scenes/game_scenes.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "core/analytics_manager.h"
#include "core/brumo_settings.h"
#include "core/next_frame_call.h"
#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "scenes/game_scene_components.h"
#include "scenes/game_scene_offers.h"
#include "scenes/scene_offers.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::GoToSceneButton;
using Brumo::SceneLoader;
using Brumo::Scenes;
using engine::GameObject;
using engine::LogType;
using engine::SceneManager;
using engine::World;

using testing_support::Frames;
using testing_support::kFrame;

// With no active scene the result is empty, so a comparison with a scene name fails quietly while
// the first load is still running.
std::string ActiveName() {
    const engine::Scene* active = SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

// Steps frames until `done` holds; false after `max_seconds` of virtual time.
bool StepUntil(const std::function<bool()>& done, double max_seconds = 10) {
    // The condition is checked before each step, so one that already holds costs no frame, and
    // once more after the loop so that the last step counts too. The limit is a number of steps,
    // not wall-clock time.
    for (int i = 0; i < static_cast<int>(max_seconds / kFrame); ++i) {
        if (done()) return true;
        World::Get().Step(kFrame);
    }
    return done();
}

// Steps until `name` is active and the loader is idle again (the fade back has started).
bool ArriveIn(const std::string& name) {
    // The name alone is not enough, because the loader can still be busy when the scene becomes
    // active and the next switch in a test needs it idle.
    return StepUntil([&] { return ActiveName() == name && !SceneLoader::IsLoadingLevel(); });
}

// A small world: "InitScene" (build 0), the menu, two levels and a car-career scene "Garage".
// Scenes may be given content through `builders`.
class GameScenesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // In-memory prefs keep values stored on the machine out of the tests and leave nothing
        // behind.
        engine::Prefs::OpenInMemory();
        engine::Input::Install();
        Brumo::BrumoSettings::settings().transition_duration = 0.25f;
    }

    // Installs the five-scene list and returns once `first` is active. A scene without a builder
    // is empty, a builder for a name outside the list is ignored, and if two builders share a name
    // the later one wins. Tests call this once per row, and each call replaces the whole list.
    void StartIn(
        const std::string& first,
        std::vector<std::pair<std::string, std::function<void(engine::Scene&)>>> builders = {}) {
        std::vector<engine::SceneInfo> list;
        for (const char* name : {"InitScene", "MainMenu", "Level_1", "Level_2", "Garage"}) {
            std::function<void(engine::Scene&)> build = [](engine::Scene&) {};
            for (auto& [scene, builder] : builders) {
                if (scene == name) build = builder;
            }
            // The last value is the number of frames the scene takes to load, so a switch is never
            // finished in the call that asks for it.
            list.push_back({name, build, 2});
        }
        SceneManager::SetBuildList(std::move(list));
        // The service container is up before any scene loads, as in the program (the scene
        // loader's routine host lives there): the engine has no scene to put objects in that
        // a scene's components create (the key listener's container) while a direct engine
        // load activates it.
        (void)Brumo::ServiceContainer::gameObject();
        SceneManager::LoadSceneAsync(first);
        ASSERT_TRUE(StepUntil([&] { return ActiveName() == first; }));
    }

    // Returns a count, not a yes or no, so that a test can require exactly one report or none.
    [[nodiscard]] std::size_t Errors(std::string_view text) const {
        return log_->Count(LogType::Error, text);
    }
};

// ---- Scenes and names ----------------------------------------------------------------------

TEST_F(GameScenesTest, NamesConvertByMemberIgnoringCase) {
    // Case is ignored, and an alias gives the member that shares its value. Real scenes without a
    // member, a level past the last one and a blank name all give None instead of failing.
    const struct {
        const char* name;
        Scenes member;
    } rows[] = {
        {"MainMenu", Scenes::MainMenu}, {"level_1", Scenes::Level_1},
        {"LEVEL_20", Scenes::Level_20}, {"NewAdsDemo", Scenes::Level_1},
        {"InitScene", Scenes::None},    {"Garage", Scenes::None},
        {"Level_21", Scenes::None},     {"", Scenes::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Brumo::ToScenes(row.name), row.member);
    }
    // Value 4 has two names; it must open the first level.
    EXPECT_EQ(Brumo::SceneName(Scenes::NewAdsDemo), "Level_1");
    EXPECT_EQ(Brumo::SceneName(static_cast<Scenes>(4)), "Level_1");
    EXPECT_EQ(Brumo::SceneName(Scenes::Level_20), "Level_20");
    // A value without a member gets the same text as the empty target, which the loader refuses,
    // so a bad cast cannot open a scene.
    EXPECT_EQ(Brumo::SceneName(static_cast<Scenes>(99)), "None");
}

TEST_F(GameScenesTest, CurrentSceneIsNoneOutsideTheMembers) {
    StartIn("InitScene");
    // InitScene is a real, active scene here, so None means "not one of the members" and does not
    // mean that nothing is loaded.
    EXPECT_EQ(SceneLoader::GetCurrentScene(), Scenes::None);
    // The overload taking a string is the way to reach a scene that has no member.
    SceneLoader::SwitchToScene("Garage", 0.0f);
    ASSERT_TRUE(ArriveIn("Garage"));
    EXPECT_EQ(SceneLoader::GetCurrentScene(), Scenes::None);
    SceneLoader::SwitchToScene(Scenes::Level_2, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_2"));
    EXPECT_EQ(SceneLoader::GetCurrentScene(), Scenes::Level_2);
}

TEST_F(GameScenesTest, SwitchByMemberGoesToItsScene) {
    StartIn("MainMenu");
    auto handler = SceneLoader::SwitchToScene(Scenes::Level_1, -1.0f);
    ASSERT_NE(handler, nullptr);
    // The target is readable as soon as the switch is accepted, before any frame has run. Later
    // tests rely on this to check where a click or key press leads without waiting for the load.
    EXPECT_EQ(SceneLoader::GetTargetSceneName(), "Level_1");
    ASSERT_TRUE(ArriveIn("Level_1"));
    EXPECT_EQ(SceneLoader::GetPreviousSceneName(), "MainMenu");
    // The member None is the loader's empty target and is refused.
    EXPECT_EQ(SceneLoader::SwitchToScene(Scenes::None, -1.0f), nullptr);
    EXPECT_EQ(Errors("Switch to Null scene is impossible!"), 1u);
    // A refused switch must leave the loader idle, or it would block the next valid one.
    EXPECT_FALSE(SceneLoader::IsLoadingLevel());
}

// ---- OnSceneLoaded -------------------------------------------------------------------------

struct SceneChanges {
    // Kept in order of arrival as from and to, because the tests compare the full sequence.
    std::vector<std::pair<Scenes, Scenes>> seen;
    void Record(Scenes from, Scenes to) { seen.emplace_back(from, to); }
};

TEST_F(GameScenesTest, SceneLoadedFollowsTheEngineWhileSomeoneListens) {
    StartIn("MainMenu");
    // Others may already listen to the engine event, so the test measures the change from this
    // number and not an absolute count.
    const std::size_t engine_listeners = SceneManager::activeSceneChanged().size();
    SceneChanges changes;
    // Held in a variable because the same delegate has to be given to -= at the end.
    const SceneLoader::OnSceneLoadedDelegate listener(&changes, &SceneChanges::Record);
    SceneLoader::OnSceneLoaded += listener;
    // The loader hooks into the engine event only while it has listeners of its own: one
    // subscriber adds one engine handler, and removing the last takes it off again.
    EXPECT_EQ(SceneManager::activeSceneChanged().size(), engine_listeners + 1);

    SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_1"));
    SceneLoader::SwitchToScene("Garage", 0.0f);
    ASSERT_TRUE(ArriveIn("Garage"));
    // Garage has no member, so the second switch is seen as Level_1 to None.
    const std::vector<std::pair<Scenes, Scenes>> expected = {{Scenes::MainMenu, Scenes::Level_1},
                                                             {Scenes::Level_1, Scenes::None}};
    EXPECT_EQ(changes.seen, expected);

    SceneLoader::OnSceneLoaded -= listener;
    EXPECT_EQ(SceneLoader::SceneLoadedListenerCount(), 0u);
    EXPECT_EQ(SceneManager::activeSceneChanged().size(), engine_listeners);
    // One more switch shows that the removed listener stays quiet: the list still holds the two
    // earlier entries.
    SceneLoader::SwitchToScene(Scenes::MainMenu, 0.0f);
    ASSERT_TRUE(ArriveIn("MainMenu"));
    EXPECT_EQ(changes.seen.size(), 2u);
}

TEST_F(GameScenesTest, FailingSceneLoadedListenerIsLoggedAndOthersStillRun) {
    // An exception from the standard hierarchy is logged with its type and message. Anything else
    // has no message to give, so the thrown 7 appears under a wrapper name with only its type,
    // int.
    const struct {
        const char* name;
        void (*raise)();
        const char* logged;
    } rows[] = {
        {"std exception", [] { throw std::runtime_error("listener broke"); },
         "OnSceneLoaded std::runtime_error - listener broke"},
        {"non-standard value", [] { throw 7; }, "OnSceneLoaded engine::ThrownValue - int thrown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The delegate added in the previous row points at a `changes` object that is gone by now,
        // so the listeners have to be cleared before another scene loads. StartIn then sets up the
        // build list and the first scene again.
        engine::StaticReset::ResetAll();
        log_->Clear();
        StartIn("MainMenu");
        SceneChanges changes;
        const SceneLoader::OnSceneLoadedDelegate thrower(
            [raise = row.raise](Scenes, Scenes) { raise(); });
        // The thrower is subscribed ahead of the recorder, so the recorder hears of the change
        // only if the exception is caught for each listener separately.
        SceneLoader::OnSceneLoaded += thrower;
        SceneLoader::OnSceneLoaded +=
            SceneLoader::OnSceneLoadedDelegate(&changes, &SceneChanges::Record);
        SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
        ASSERT_TRUE(ArriveIn("Level_1"));
        EXPECT_EQ(changes.seen.size(), 1u);
        EXPECT_EQ(log_->Count(LogType::Exception, row.logged), 1u);
    }
}

// ---- GoToSceneButton -----------------------------------------------------------------------

TEST_F(GameScenesTest, GoToSceneButtonPrefersTheSafeTarget) {
    // A filled safeTarget wins over target, as in the first row where Garage beats MainMenu. When
    // it is blank the member is used.
    const struct {
        const char* safe_target;
        Scenes target;
        const char* expected;
    } rows[] = {
        {"Garage", Scenes::MainMenu, "Garage"},
        {"", Scenes::Level_1, "Level_1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // Level_2 is neither row's destination, so arriving there cannot be mistaken for success.
        StartIn("Level_2");
        GameObject& go = GameObject::Create("Button");
        auto& button = go.AddComponent<GoToSceneButton>();
        button.safeTarget = row.safe_target;
        button.target = row.target;
        button.OnClick();
        EXPECT_EQ(SceneLoader::GetTargetSceneName(), row.expected);
        EXPECT_TRUE(ArriveIn(row.expected));
    }
}

TEST_F(GameScenesTest, TappedButtonResetsTheGameModeWhenAsked) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        // The button is built by the menu's own builder, so it exists once the menu is active. The
        // flag is captured by value for each pass.
        StartIn("MainMenu",
                {{"MainMenu", [reset](engine::Scene&) {
                      // A tap becomes a click only through the whole chain: an event system to
                      // dispatch it, a raycaster on the canvas to find the target, and an image on
                      // the button to be hit.
                      GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
                      GameObject& canvas =
                          GameObject::Create("Canvas", engine::TransformKind::Rect);
                      canvas.AddComponent<engine::Canvas>();
                      canvas.AddComponent<engine::GraphicRaycaster>();
                      GameObject& b = GameObject::Create("Play", canvas.transform(),
                                                         engine::TransformKind::Rect);
                      // The button needs a real area, since the tap is aimed at the centre of its
                      // screen rectangle.
                      b.rectTransform()->sizeDelta = {200, 100};
                      b.AddComponent<engine::Image>();
                      auto& go_to = b.AddComponent<GoToSceneButton>();
                      go_to.target = Scenes::Level_1;
                      go_to.resetGameMode = reset;
                  }}});
        // Set after the menu has opened, so that a later 0 can only come from the tap or the
        // switch it starts.
        Brumo::AnalyticsManager::game_mode = 3;
        GameObject* play = GameObject::FindByPath("Canvas/Play");
        ASSERT_NE(play, nullptr);
        // Brings the layout up to date, so that the rectangle read next is the one on screen.
        engine::Canvas::ForceUpdateCanvases();
        engine::Input::InjectTap(play->rectTransform()->GetScreenRect().center());
        // One frame delivers the tap and lets the button ask for the switch. The mode is checked
        // before the new scene is waited for, which ties the reset to the click.
        Frames(1);
        EXPECT_EQ(SceneLoader::GetTargetSceneName(), "Level_1");
        EXPECT_EQ(Brumo::AnalyticsManager::game_mode, reset ? 0 : 3);
        EXPECT_TRUE(ArriveIn("Level_1"));
    }
}

// ---- SwitchBackToScene ---------------------------------------------------------------------

void PressBack() {
    // Injected input is picked up by a frame, so the press and the step belong together. Escape is
    // the key code that stands for the back key.
    engine::Input::InjectKeyPress(engine::KeyCode::Escape);
    Frames(1);
}

// A level whose back key is configured by `setup`.
std::function<void(engine::Scene&)> BackKeyScene(
    std::function<void(Brumo::SwitchBackToScene&)> setup) {
    // The builder outlives this call and runs again each time its scene is loaded, so it owns
    // `setup` instead of referring to it. The object name "Back" is used by a later test to find
    // the component.
    return [setup = std::move(setup)](engine::Scene&) {
        setup(GameObject::Create("Back").AddComponent<Brumo::SwitchBackToScene>());
    };
}

TEST_F(GameScenesTest, BackKeyGoesToTheConfiguredScene) {
    const struct {
        const char* scene_name;
        Scenes target;
        const char* expected;
    } rows[] = {
        {"", Scenes::MainMenu, "MainMenu"},
        {"Garage", Scenes::MainMenu, "Garage"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // Capturing `row` by reference works because Level_1 is built within this pass of the
        // loop, while `row` is still alive.
        StartIn("Level_2", {{"Level_1", BackKeyScene([&row](Brumo::SwitchBackToScene& back) {
                                 back.sceneName = row.scene_name;
                                 back.target_scene = row.target;
                             })}});
        SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
        ASSERT_TRUE(ArriveIn("Level_1"));
        // The previous scene is Level_2, which neither row expects, so the test tells the
        // configured target apart from a plain step back in history.
        ASSERT_EQ(SceneLoader::GetPreviousSceneName(), "Level_2");
        PressBack();
        EXPECT_EQ(SceneLoader::GetTargetSceneName(), row.expected);
        EXPECT_TRUE(ArriveIn(row.expected));
    }
}

// Nothing configured asks for "None": the loader refuses it, so the player stays, not sent back to
// the scene they came from.
TEST_F(GameScenesTest, BackKeyWithNothingConfiguredIsRefusedByTheLoader) {
    StartIn("Level_2", {{"Level_1", BackKeyScene([](Brumo::SwitchBackToScene& back) {
                             // Both fields are cleared, so no default value of either can supply a
                             // destination.
                             back.sceneName.clear();
                             back.target_scene = Scenes::None;
                         })}});
    SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_1"));
    PressBack();
    EXPECT_EQ(Errors("Switch to Null scene is impossible!"), 1u);
    EXPECT_FALSE(SceneLoader::IsLoadingLevel());
    // Gives a switch that starts late the time to show itself before the active scene is checked.
    Frames(30);
    EXPECT_EQ(ActiveName(), "Level_1");
}

TEST_F(GameScenesTest, BackKeyIsIgnoredDuringASwitchAndWhileDisabled) {
    StartIn("Level_1", {{"Level_1", BackKeyScene([](Brumo::SwitchBackToScene& back) {
                             back.target_scene = Scenes::MainMenu;
                         })}});
    // The long transition guarantees that the switch is still under way when the key is pressed.
    SceneLoader::SwitchToScene(Scenes::Level_2, 1.0f);
    PressBack();
    EXPECT_EQ(SceneLoader::GetTargetSceneName(), "Level_2");
    // The target alone would also stay the same if the loader had refused a second request. The
    // missing error shows that the component did not ask at all.
    EXPECT_EQ(Errors("There is still a transition"), 0u);
    ASSERT_TRUE(ArriveIn("Level_2"));

    SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_1"));
    // Level_1 has been loaded afresh, so this looks up the new component after arrival and
    // disables that one.
    GameObject::Find("Back")->GetComponent<Brumo::SwitchBackToScene>()->set_enabled(false);
    PressBack();
    EXPECT_FALSE(SceneLoader::IsLoadingLevel());
    EXPECT_EQ(ActiveName(), "Level_1");
}

// ---- Simulated transition and banner settings ------------------------------------------------

struct AdsCalls {
    int interstitials = 0;
    std::vector<int> positions;
    std::vector<bool> visibility;
};

// An advert that is on screen for the frame it was asked in and closes on the next.
void WireAds(AdsCalls& calls) {
    // The operations are given in a fixed order: interstitial, banner position, banner visibility.
    // They hold a reference to `calls`, so it has to outlive every transition the test starts.
    SceneLoader::SetAdsOperations({
        [&calls] {
            ++calls.interstitials;
            // The flag goes up within the call and comes down a frame later, so the loader sees a
            // full-screen advert both begin and end.
            Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
            Brumo::NextFrameCall::Add(
                [] { Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(false); });
        },
        [&calls](Brumo::BannerPosition p) { calls.positions.push_back(static_cast<int>(p)); },
        [&calls](bool visible) { calls.visibility.push_back(visible); },
    });
}

TEST_F(GameScenesTest, BannerOverrideMovesAndOnlyShowsOrHidesWithAValue) {
    AdsCalls calls;
    WireAds(calls);
    // Positions are recorded as plain integers, so the expected list can be written with the same
    // 0 and 3.
    const auto top = static_cast<Brumo::BannerPosition>(0);
    const auto bottom = static_cast<Brumo::BannerPosition>(3);
    SceneLoader::OverrideBannerSettings(std::nullopt, top);
    SceneLoader::OverrideBannerSettings(true, bottom);
    SceneLoader::OverrideBannerSettings(false, top);
    EXPECT_EQ(calls.positions, (std::vector<int>{0, 3, 0}));
    // Three calls leave three positions but only two visibility entries, because an override
    // without a value moves the banner and leaves its visibility alone.
    EXPECT_EQ(calls.visibility, (std::vector<bool>{true, false}));
}

TEST_F(GameScenesTest, SimulatedTransitionAsksForAnInterstitialOnlyWithShowAds) {
    AdsCalls calls;
    WireAds(calls);
    StartIn("MainMenu");
    for (const bool show_ads : {false, true}) {
        SCOPED_TRACE(show_ads);
        // Both passes share one world, so the counter starts again from zero for each.
        calls.interstitials = 0;
        int changed = 0;
        ASSERT_NE(SceneLoader::SimulateTransition([&changed] { ++changed; }, show_ads, 0.0f),
                  nullptr);
        // The second pass can only start once the loader is idle. With adverts on, this also
        // covers the frame in which one is on screen.
        ASSERT_TRUE(StepUntil([] { return !SceneLoader::IsLoadingLevel(); }));
        EXPECT_EQ(calls.interstitials, show_ads ? 1 : 0);
        EXPECT_EQ(changed, 1);
        // A simulated transition runs the change callback once, as a switch would, but loads
        // nothing.
        EXPECT_EQ(ActiveName(), "MainMenu");
    }
}

TEST_F(GameScenesTest, UnwiredAdsAreAWarningNotACrash) {
    SceneLoader::OverrideBannerSettings(true, static_cast<Brumo::BannerPosition>(3));
    // Two warnings come from one call, because an override with a value needs both the position
    // and the visibility operation.
    EXPECT_EQ(log_->Count(LogType::Warning, "no ads manager is wired"), 2u);
}

// ---- SleeplessSceneOffer -------------------------------------------------------------------

TEST_F(GameScenesTest, GameSleeplessOfferIsEmptyAndNeverTouchesTheSleepTimeout) {
    Brumo::MarkGameSceneOffers();
    Brumo::SleeplessSceneOffer offer;
    EXPECT_TRUE(offer.ScenesList()->empty());
    EXPECT_TRUE(offer.IsEmpty());
    EXPECT_EQ(offer.priority(), 80);

    StartIn("MainMenu");
    // Read after the first scene is up, so that only the switch below could account for a
    // difference.
    const int timeout = engine::Screen::sleepTimeout();
    SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_1"));
    // After a switch the loader holds no such offer, which is why the timeout is left as it was.
    EXPECT_EQ(SceneLoader::FindOffer<Brumo::SleeplessSceneOffer>(), nullptr);
    EXPECT_EQ(engine::Screen::sleepTimeout(), timeout);
}

TEST_F(GameScenesTest, SleeplessOfferWithScenesKeepsThoseScenesAwake) {
    auto offer = std::make_shared<Brumo::SleeplessSceneOffer>();
    offer->slepless_scenes = {"Level_1"};
    StartIn("MainMenu");
    // Added before the switch, since the offer has to be known when Level_1 is entered.
    SceneLoader::AddOffer(offer);
    SceneLoader::SwitchToScene(Scenes::Level_1, 0.0f);
    ASSERT_TRUE(ArriveIn("Level_1"));
    EXPECT_EQ(engine::Screen::sleepTimeout(),
              Brumo::SceneManagement::SleeplessSceneBaseOffer::never_sleep);
    SceneLoader::SwitchToScene(Scenes::MainMenu, 0.0f);
    ASSERT_TRUE(ArriveIn("MainMenu"));
    // Leaving the listed scene puts an ordinary timeout back, so the setting does not leak into
    // the menu.
    EXPECT_EQ(engine::Screen::sleepTimeout(), 60);
}

// ---- init, AsyncLoad, Quit -----------------------------------------------------------------

TEST_F(GameScenesTest, InitOpensMenuAfterTwoSecondsOfGameTime) {
    // Uses its own list because the component opens "Menu", a name the shared list of five does
    // not have.
    std::vector<engine::SceneInfo> list = {
        {"Boot", [](engine::Scene&) { GameObject::Create("Init").AddComponent<Brumo::init>(); }, 1},
        {"Menu", [](engine::Scene&) {}, 1},
    };
    SceneManager::SetBuildList(std::move(list));
    SceneManager::LoadSceneAsync("Boot");
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "Boot"; }));
    // The start is taken when Boot becomes active, so loading Boot is not counted in the measured
    // time.
    const double started = engine::Time::timeAsDouble();
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "Menu"; }, 5));
    const double took = engine::Time::timeAsDouble() - started;
    EXPECT_GE(took, 2.0);
    // The 0.2 seconds of slack cover the frames needed to load the menu and to notice that it is
    // active.
    EXPECT_LT(took, 2.2);
    // Directly through the engine: the scene loader never ran.
    EXPECT_FALSE(SceneLoader::IsLoadingLevel());
    EXPECT_EQ(SceneLoader::GetPreviousSceneName(), "None");
}

// Sets up the loading screen. OpenLoading has to run before `load_` or `slider_` is used, since
// both are filled while "Loading" is being built. They point at components that belong to that
// scene, so they are of no use once the level has replaced it.
class AsyncLoadTest : public GameScenesTest {
protected:
    // "Loading" carries the component and a slider; the level takes `load_frames` to be ready.
    void OpenLoading(const std::string& level, int load_frames) {
        // The level name is static and has to be set first, because the component that reads it is
        // created by the scene opened below.
        Brumo::AsyncLoad::levelName = level;
        std::vector<engine::SceneInfo> list = {
            {"Loading",
             [this](engine::Scene&) {
                 GameObject& canvas = GameObject::Create("Canvas", engine::TransformKind::Rect);
                 canvas.AddComponent<engine::Canvas>();
                 GameObject& s =
                     GameObject::Create("Slider", canvas.transform(), engine::TransformKind::Rect);
                 slider_ = &s.AddComponent<engine::Slider>();
                 load_ = &GameObject::Create("Load").AddComponent<Brumo::AsyncLoad>();
                 // The slider is connected while the scene is still being built, before the
                 // component gets its first frame.
                 load_->progressSlider = engine::Ref<engine::Slider>(slider_);
             },
             1},
            {"Level7", [](engine::Scene&) {}, load_frames},
        };
        SceneManager::SetBuildList(std::move(list));
        SceneManager::LoadSceneAsync("Loading");
        ASSERT_TRUE(StepUntil([] { return ActiveName() == "Loading"; }));
    }
    engine::Slider* slider_ = nullptr;
    Brumo::AsyncLoad* load_ = nullptr;
};

TEST_F(AsyncLoadTest, SliderShowsAFifthUntilReadyThenOpensTwoSecondsLater) {
    OpenLoading("Level7", 30);
    // The component needs a frame to start its load, so the operation is null until then.
    Frames(1);
    ASSERT_NE(load_->asyncLoad, nullptr);
    // Activation is held back, so a finished load waits for the timer instead of replacing the
    // loading screen at once.
    EXPECT_FALSE(load_->asyncLoad->allowSceneActivation);
    // Loading: a fifth of the progress.
    float before_ready = 0;
    // Progress of 0.9 is what counts as loaded while activation is held back. Below that the
    // slider shows a fifth, for example 0.09 at a progress of 0.45.
    while (load_->asyncLoad->progress() < 0.9f) {
        EXPECT_FLOAT_EQ(slider_->value(), load_->asyncLoad->progress() / 5.0f);
        EXPECT_FALSE(load_->openSceneAt().has_value());
        // The value from the last loading frame is where the easing begins. The ready frame covers
        // 2 * kFrame of the way to 1, so from 0.16 with a frame of 1/60 s it reaches 0.16 + 0.84 /
        // 30 = 0.188.
        before_ready = slider_->value();
        Frames(1);
    }
    // Ready this frame: the slider starts easing from where it was, and the open is set two
    // seconds of game time ahead, once; the later frames that ask again do not move it.
    EXPECT_FLOAT_EQ(slider_->value(),
                    engine::Mathf::Lerp(before_ready, 1.0f, static_cast<float>(2.0 * kFrame)));
    ASSERT_TRUE(load_->openSceneAt().has_value());
    const double open_at = *load_->openSceneAt();
    EXPECT_NEAR(open_at, engine::Time::timeAsDouble() + 2.0, 1e-9);
    float last = slider_->value();
    // Stops a frame short of the opening time, because a further step could open the level and
    // take the slider with it.
    while (engine::Time::timeAsDouble() + kFrame < open_at) {
        Frames(1);
        EXPECT_EQ(*load_->openSceneAt(), open_at);
        EXPECT_GT(slider_->value(), last);  // easing towards full
        last = slider_->value();
        EXPECT_EQ(ActiveName(), "Loading");
    }
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "Level7"; }, 0.5));
    EXPECT_GE(engine::Time::timeAsDouble(), open_at);
}

TEST_F(AsyncLoadTest, OpenSceneFollowsGameTime) {
    OpenLoading("Level7", 2);
    // Slowed down before the load is ready, so the whole two-second wait runs at half speed.
    engine::Time::set_timeScale(0.5f);
    ASSERT_TRUE(StepUntil([this] { return load_->openSceneAt().has_value(); }));
    // Taken on the unscaled clock, which the time scale does not touch. The three frames of
    // tolerance below allow for the steps around readiness and activation.
    const double ready_real = engine::Time::unscaledTimeAsDouble();
    ASSERT_TRUE(StepUntil([] { return ActiveName() == "Level7"; }));
    // Two seconds of game time at half speed are four of real time.
    EXPECT_NEAR(engine::Time::unscaledTimeAsDouble() - ready_real, 4.0, 3 * kFrame);
}

TEST_F(AsyncLoadTest, UnknownSceneIsLoggedAndTheLoadingSceneStays) {
    OpenLoading("NoSuchLevel", 2);
    // At 60 frames per second this is more than three seconds, longer than the two-second wait, so
    // an opening by timer would have happened by now.
    Frames(200);
    EXPECT_EQ(load_->asyncLoad, nullptr);
    EXPECT_EQ(ActiveName(), "Loading");
    EXPECT_GE(log_->Count(LogType::Error, "NoSuchLevel"), 1u);
}

TEST_F(GameScenesTest, QuitRequestsTheQuitAndLogsIt) {
    GameObject& go = GameObject::Create("Quit");
    // Quitting only raises a request here, so the test process keeps running and can read it.
    go.AddComponent<Brumo::Quit>().doQuit();
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_TRUE(log_->Contains(LogType::Info, "Application: Quit"));
}

}  // namespace
