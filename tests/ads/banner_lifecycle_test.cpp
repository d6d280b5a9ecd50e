/*
 * Drives the small banner's lifecycle against a simulated ads SDK and checks when the banner is on
 * screen, where it sits and which log line explains it. Tests open a scene, let CreateReady()
 * bring up the ads manager with its view, and then read the combined state through BannerShown().
 * Requests, scene rules, fades, ordered views and full-screen adverts all act on the one lifecycle
 * that AdsManager holds, so the order in which they arrive decides the outcome. Time passes only
 * through Frame() and RunFor(); a check placed straight after a call therefore tests an effect
 * that needs no frame.
 */
#include "ads/banner_lifecycle.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "ads_fixture.h"
#include "core/ads_interop.h"
#include "core/awake_static.h"
#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/templates.h"
#include "engine/input/device.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"
#include "scenes/scene_loader_base.h"
#include "scenes/service_fade.h"
#include "sim/ads_sdk.h"
#include "ui/ordered_views.h"

namespace {

using Brumo::AdsManager;
using Brumo::BannerPosition;
using Brumo::OrderedViewsManager;
using Brumo::ADS::AdTypeFlags;
using Brumo::ADS::SmallBannerLifecycle;
using Brumo::ADS::Core::AdsInterop;
using Brumo::ADS::Core::BannerListener;
using Brumo::ADS::Core::BannerPannelCollider;
using Brumo::ADS::Core::BaseBannerLifecycle;
using Brumo::ADS::Core::SmallBannerAdLifecycle;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::ServiceFade;
using engine::LogType;

// A panel over the game, as dialogues and warnings take part in the ordered views.
class Panel : public Brumo::IOrderedView {
public:
    // Keeps only the last value it was told, so a test can see that adding the view notified it at
    // once.
    void OnVisibilityChanged(bool visible) override { shown = visible; }
    bool shown = false;
};

// Counts the ads manager's banner events.
struct BannerEvents {
    int shown = 0;
    int hidden = 0;
    // The handlers capture this object's address, so it must stay in place while the events can
    // fire. Only events raised after the call are counted: attach before CreateReady() to count
    // the first show, or after the banner is up to count only later ones.
    void Attach() {
        AdsManager::OnBannerShown += [this] { ++shown; };
        AdsManager::OnBannerHidden += [this] { ++hidden; };
    }
};

// Gives each test a known set of scenes and a fade screen whose fade takes time. The helpers are
// static because they read AdsManager's global state and keep none in the fixture.
class BannerTest : public ads_testing::AdsFixture {
protected:
    // The base fixture goes first, and the scenes and the template are then set on top of what it
    // prepared. Open() loads by name, so a scene used by a test has to be in this list.
    void SetUp() override {
        AdsFixture::SetUp();
        engine::SceneManager::SetBuildList({{"InitScene", {}, 1},
                                            {"MainMenu", {}, 1},
                                            {"Level_1", {}, 1},
                                            {"RateMeScene", {}, 1},
                                            {"PurchaseMeNew", {}, 1}});
        // A fade screen that really fades, so a fade is in progress for a while.
        engine::Templates::Register("FadeScreen", engine::TransformKind::Rect,
                                    [](engine::GameObject& root) {
                                        // Stretched over its parent and fully clear at the start,
                                        // so the screen is not dark before a test asks for a fade.
                                        root.rectTransform()->Stretch();
                                        root.AddComponent<engine::CanvasGroup>().alpha = 0;
                                        root.AddComponent<engine::Image>();
                                        // Added last, when the canvas group and the image are
                                        // already on the object.
                                        root.AddComponent<ServiceFade>();
                                    });
    }

    // The load is asynchronous, so frames are run until the scene's name is the current one. A
    // failed ASSERT here leaves only this helper; the test that called it carries on, with the
    // failure recorded.
    static void Open(const std::string& scene) {
        (void)engine::SceneManager::LoadSceneAsync(scene);
        // Twenty frames at most, so a scene that never loads ends in the failure below and not in
        // an endless loop.
        for (int i = 0; i < 20 && SceneLoaderBase::GetCurrentSceneName() != scene; ++i) Frame();
        ASSERT_EQ(SceneLoaderBase::GetCurrentSceneName(), scene);
    }
    // Asks the manager anew each time, so after a replacement it gives the new lifecycle. The
    // reference owns nothing; a test that needs the old one afterwards holds a shared_ptr instead.
    static BaseBannerLifecycle& Lifecycle() { return *AdsManager::smallBannerLifecycle(); }
    // There is no view until the SDK's manager exists, hence the null test before isActive().
    static bool ViewActive() {
        return AdsManager::bannerView() && AdsManager::bannerView()->isActive();
    }
    // Both halves must agree: the flag that the ads manager reports and the activity of the SDK's
    // view. A lifecycle that changed just one of them would not count as showing the banner.
    static bool BannerShown() { return AdsManager::GetBannerVisible() && ViewActive(); }
    // Darkens the screen over 0.5 s, then clears it over 0.5 s; `while_dark` runs once dark.
    static void FadeOutAndIn(const std::function<void()>& while_dark = {}) {
        (void)ServiceFade::FadeScreen(1, 0.5f);
        // 0.1 s longer than the fade, so that it has ended before the next step.
        RunFor(0.6);
        // An empty std::function converts to false, so the default argument simply skips this
        // step.
        if (while_dark) while_dark();
        (void)ServiceFade::FadeScreen(0, 0.5f);
        RunFor(0.6);
    }
};

// ---- The lifecycle in charge
// ----------------------------------------------------------------------

TEST_F(BannerTest, DefaultLifecycleIsMadeOnFirstUseAndShowsTheBannerOnceTheViewExists) {
    // Nothing has installed a lifecycle yet in this test; reading the getter is enough to get one.
    ASSERT_TRUE(AdsManager::smallBannerLifecycle());
    const BaseBannerLifecycle& first = Lifecycle();
    EXPECT_EQ(typeid(first), typeid(SmallBannerAdLifecycle));
    // Compares addresses, so the receiver has to be this very object and not another of the same
    // class.
    EXPECT_EQ(ServiceFade::FindReceiver<BaseBannerLifecycle>(), &Lifecycle())
        << "it listens to the fade";
    Open("MainMenu");
    BannerEvents events;
    events.Attach();
    EXPECT_FALSE(AdsManager::GetBannerVisible());

    // No show request is made: the appearance of the view alone makes the lifecycle check its
    // rules and show the banner, which the single counted event confirms.
    CreateReady();
    EXPECT_TRUE(Logged(LogType::Info, "Banner can be visible with position BottomCenter"));
    EXPECT_TRUE(Logged(LogType::Info, "Banner request to show CAS View"));
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(events.shown, 1);
    EXPECT_EQ(AdsManager::bannerView()->position(), sdk::ads::AdPosition::BottomCenter);
    // Fatal, because the next check dereferences the node.
    ASSERT_NE(OrderedViewsManager::lowestNode(), nullptr);
    EXPECT_EQ(OrderedViewsManager::lowestNode()->order, INT_MIN) << "the lowest possible order";
}

TEST_F(BannerTest, GameLifecycleReplacesTheDefaultAtStartUpAndTakesOverItsState) {
    Open("MainMenu");
    CreateReady();
    // A second owner keeps the replaced lifecycle alive, so its state can still be read after the
    // new one has taken over.
    const std::shared_ptr<BaseBannerLifecycle> old = AdsManager::smallBannerLifecycle();
    // The hide request is stored as 2 in visible_by_api(), and the position is moved off the
    // default BottomCenter. Both values can then be recognised in the successor.
    old->Hide();
    old->SetPositionInternal(BannerPosition::TopLeft);
    ASSERT_FALSE(BannerShown());

    Brumo::AwakeStatic::enabled = true;  // another case may have switched the guard off
    // Registration comes before the run, since the phase can only call initialisers it already
    // knows.
    Brumo::RegisterAdsInitialisers();
    engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
    const auto& now = AdsManager::smallBannerLifecycle();
    ASSERT_TRUE(now);
    // typeid gives the concrete class only for an expression of a polymorphic type, so it is
    // applied to a reference and not to the pointer.
    const BaseBannerLifecycle& installed = *now;
    EXPECT_EQ(typeid(installed), typeid(SmallBannerLifecycle));
    EXPECT_EQ(now->visible_by_api(), 2);
    EXPECT_EQ(now->position_by_api(), BannerPosition::TopLeft);
    // Operator == on lifecycles compares concrete classes: the game's one differs from the default
    // one, while two separate default ones are equal.
    EXPECT_FALSE(*now == *old);
    EXPECT_TRUE(*old == *BaseBannerLifecycle::Create<SmallBannerAdLifecycle>(nullptr))
        << "equal by concrete class";
    // Compares raw pointers, because == on the objects would also accept a different lifecycle of
    // the same class.
    EXPECT_EQ(AdsManager::smallBannerLifecycle().get(), now.get())
        << "a lifecycle made without a previous one does not take charge";

    // Only the new one hears the fade.
    FadeOutAndIn();
    // The request mark is the telling value here. A lifecycle that hears the fade resets it to 0,
    // as the new one does, so the 2 left in the old one shows that no call reached it.
    EXPECT_FALSE(old->screen_is_faded());
    EXPECT_EQ(old->visible_by_api(), 2);
    EXPECT_EQ(now->visible_by_api(), 0);
    EXPECT_TRUE(BannerShown()) << "after the fade the menu's rules show it";
    EXPECT_FALSE(old->IsAllowedToShow()) << "a lifecycle that is not in charge never shows";
}

// ---- Scene rules and requests -------------------------------------------------------------------

TEST_F(BannerTest, GameRulesHideTheBannerOnTheRatingAndPurchaseScenesAndShowItElsewhere) {
    (void)SmallBannerLifecycle::Create();
    // Called once before the loop: the same view serves every row, and only the scene changes.
    CreateReady();
    struct Row {
        const char* scene;
        bool shown;
        const char* log;
    };
    // The first four rows alternate between shown and hidden, so a state left over from the
    // previous scene would fail the next row. The last two are both hidden, but the scene name in
    // the log line tells them apart.
    const Row rows[] = {
        {"MainMenu", true, "Banner can be visible with position BottomCenter"},
        {"RateMeScene", false, "Banner not visible: Scene RateMeScene in lifecycle black list"},
        {"Level_1", true, "Banner can be visible with position BottomCenter"},
        {"PurchaseMeNew", false, "Banner not visible: Scene PurchaseMeNew in lifecycle black list"},
        {"InitScene", false, "Banner not visible: Scene InitScene in lifecycle black list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        Open(row.scene);
        // Cleared after the scene has loaded, so the expected line must come from the refresh
        // below and not from the load.
        log_->Clear();
        AdsManager::RefreshSmallBannerForCurrentScene();
        EXPECT_EQ(BannerShown(), row.shown);
        EXPECT_TRUE(Logged(LogType::Info, row.log));
    }
    // A request of the game overrides the rules until the scene changes.
    Open("RateMeScene");
    // RateMeScene is on the black list, so the banner can only be visible here because the request
    // outranks the scene's rule. Visibility and position are separate overrides, each with its own
    // log line.
    AdsManager::ShowSmallBanner(BannerPosition::TopRight);
    EXPECT_TRUE(Logged(LogType::Info, "Force show banner until end of scene"));
    EXPECT_TRUE(
        Logged(LogType::Info, "Force change banner position to TopRight until end of scene"));
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::TopRight);
    AdsManager::HideSmallBanner();
    EXPECT_FALSE(BannerShown());
    AdsManager::RefreshSmallBannerForCurrentScene();
    EXPECT_FALSE(BannerShown()) << "without requests the rating scene's rule holds again";
}

TEST_F(BannerTest, BannerHidesAsTheFadeBeginsAndRequestsEndWithIt) {
    Open("MainMenu");
    CreateReady();
    BannerEvents events;
    events.Attach();
    ASSERT_TRUE(BannerShown());

    // A Hide() before the fade is cleared by it: the next scene follows its rules again.
    AdsManager::HideSmallBanner();
    // No frame has run since the request: hiding takes effect within the call.
    ASSERT_FALSE(BannerShown());
    (void)ServiceFade::FadeScreen(1, 0.5f);
    EXPECT_TRUE(Logged(LogType::Info, "Banner Hidden on screen began to get dark"));
    // Checked before any frame runs. The start of the fade itself marks the screen as faded and
    // drops the earlier request from 2 to 0.
    EXPECT_TRUE(Lifecycle().screen_is_faded());
    EXPECT_EQ(Lifecycle().visible_by_api(), 0);
    RunFor(0.6);
    (void)ServiceFade::FadeScreen(0, 0.5f);
    // 0.4 s into a fade of 0.5 s the screen is still partly dark; the further 0.2 s make 0.6 s and
    // carry it past the end.
    RunFor(0.4);
    EXPECT_FALSE(BannerShown()) << "hidden while the fade is in progress";
    RunFor(0.2);
    EXPECT_TRUE(BannerShown()) << "back once the screen is fully visible";

    // A Show() or a position change while fading waits for the end of the fade; a Hide() made
    // while fading still holds after it.
    (void)ServiceFade::FadeScreen(1, 0.5f);
    // Hidden by the first step of the fade, before the screen has had time to darken.
    EXPECT_FALSE(BannerShown());
    AdsManager::ShowSmallBanner(BannerPosition::TopCenter);
    EXPECT_FALSE(BannerShown());
    // Replaces the show request made just above. Since requests are cleared when a fade to dark
    // begins, and not when the screen clears, this one is still in force after the fade and keeps
    // the banner hidden.
    AdsManager::HideSmallBanner();
    RunFor(0.6);
    (void)ServiceFade::FadeScreen(0, 0.5f);
    RunFor(0.6);
    EXPECT_FALSE(BannerShown());
    EXPECT_TRUE(
        Logged(LogType::Info, "Banner not visible: lifecycle is overridden until end of scene."));
}

TEST_F(BannerTest, SceneSwitchHidesTheBannerOnItsFirstFadeFrameAndTheNextSceneFollowsItsRules) {
    (void)SmallBannerLifecycle::Create();
    Open("MainMenu");
    CreateReady();
    // TopLeft differs from the default, so the last check of the test can tell whether the
    // position request ended together with the show request.
    AdsManager::ShowSmallBanner(BannerPosition::TopLeft);
    ASSERT_TRUE(BannerShown());

    ASSERT_TRUE(SceneLoaderBase::SwitchToScene("RateMeScene", 0.0f));
    EXPECT_TRUE(BannerShown()) << "the transition begins on the next frame";
    // The banner is checked before each frame, which covers every frame up to the one on which the
    // fade appears. The loop can also run out after five frames, so the ASSERT after it makes sure
    // that the fade did start.
    for (int i = 0; i < 5 && !ServiceFade::isShown(); ++i) {
        EXPECT_TRUE(BannerShown());
        Frame();
    }
    ASSERT_TRUE(ServiceFade::isShown());
    EXPECT_FALSE(BannerShown()) << "hidden on the frame the screen began to get dark";
    // A limit of 100 frames lets a stuck transition fail on the scene name below instead of
    // hanging the test.
    for (int i = 0; i < 100 && SceneLoaderBase::IsLoadingLevel(); ++i) Frame();
    ASSERT_EQ(SceneLoaderBase::GetCurrentSceneName(), "RateMeScene");
    // RateMeScene's rule hides the banner, but a surviving show request would have overridden that
    // rule; hidden therefore means that the request is gone.
    EXPECT_FALSE(BannerShown()) << "the request of the menu ended with the switch";

    ASSERT_TRUE(SceneLoaderBase::SwitchToScene("Level_1", 0.0f));
    for (int i = 0; i < 100 && SceneLoaderBase::IsLoadingLevel(); ++i) Frame();
    ASSERT_EQ(SceneLoaderBase::GetCurrentSceneName(), "Level_1");
    EXPECT_TRUE(BannerShown());
    // The default place again, although TopLeft was requested in the menu.
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::BottomCenter);
}

// ---- Ordered views ------------------------------------------------------------------------------

TEST_F(BannerTest, PanelsAndFullScreenAdvertsHideTheBannerUntilTheyGo) {
    Open("MainMenu");
    CreateReady();
    // Not the default position, so returning to it after the panel goes can be told apart from a
    // reset to BottomCenter.
    AdsManager::SetBannerPosition(BannerPosition::TopRight);
    ASSERT_TRUE(BannerShown());

    Panel panel;
    // Order 0 lies above the banner's INT_MIN. The view is a local passed by address, so the test
    // removes it again before it goes out of scope.
    OrderedViewsManager::AddView(&panel, 0);
    EXPECT_TRUE(panel.shown);
    EXPECT_FALSE(BannerShown());
    EXPECT_TRUE(Logged(LogType::Info, "Banner not visible: found view with higher order"));
    OrderedViewsManager::RemoveView(&panel);
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(AdsManager::GetAdPos(), BannerPosition::TopRight) << "back where it was";

    // A view of a negative order still lies above the banner.
    Panel low;
    // -5 is still greater than INT_MIN, so the sign of the order makes no difference to the
    // result.
    OrderedViewsManager::AddView(&low, -5);
    EXPECT_FALSE(BannerShown());
    OrderedViewsManager::RemoveView(&low);
    EXPECT_TRUE(BannerShown());

    // The setter alone makes the lifecycle check again; no refresh and no frame come between it
    // and the checks.
    AdsInterop::set_isFullscreenAdVisible(true);
    EXPECT_FALSE(BannerShown());
    AdsInterop::set_isFullscreenAdVisible(false);
    EXPECT_TRUE(BannerShown());
}

// ---- Whether the banner may show ----------------------------------------------------------------

TEST_F(BannerTest, IsAllowedToShowReportsTheFirstReasonInItsOrder) {
    struct Row {
        const char* name;
        bool no_lifecycle, desktop, no_view, banner_object, no_adverts;
        LogType type;
        const char* first;  // null: allowed
    };
    // Each row clears the leading cause of the row before. In the third, for example, the view is
    // missing, the scene has its own banner and adverts are removed, yet only the line about the
    // view may appear.
    const Row rows[] = {
        {"no lifecycle first", true, true, true, true, true, LogType::Warning,
         "Banner not visible: Banner Lifecycle not found"},
        {"platform before the view", false, true, true, true, true, LogType::Info,
         "Banner not visible: current runtime platform not supported!"},
        {"view before the scene's banner", false, false, true, true, true, LogType::Info,
         "Banner not visible: CAS Ad view not created yet."},
        {"scene's banner before the purchase", false, false, false, true, true, LogType::Info,
         "Banner not visible: found BannerAdObject on scene."},
        {"adverts removed", false, false, false, false, true, LogType::Info,
         "Banner not visible: CAS manager is disabled!"},
        {"allowed", false, false, false, false, false, LogType::Info, nullptr},
    };
    const char* all[] = {"Banner not visible: Banner Lifecycle not found",
                         "Banner not visible: current runtime platform not supported!",
                         "Banner not visible: CAS Ad view not created yet.",
                         "Banner not visible: found BannerAdObject on scene.",
                         "Banner not visible: CAS manager is disabled!"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh fixture. The desktop platform set in the second row must
        // be gone by the third, which expects the platform check to pass.
        SetUp();
        Open("MainMenu");
        // Held here because the first row takes the lifecycle away from the manager; the question
        // below is still put to this object.
        const std::shared_ptr<BaseBannerLifecycle> lifecycle = AdsManager::smallBannerLifecycle();
        // Skipping this leaves the view uncreated, which is how the "not created yet" case comes
        // about.
        if (!row.no_view) CreateReady();
        if (row.banner_object)
            engine::GameObject::Create("SceneBanner").AddComponent<sim::ads::BannerAdObject>();
        if (row.no_adverts) AdsInterop::set_enabledAds(AdTypeFlags::None);
        if (row.desktop)
            engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
        if (row.no_lifecycle) AdsManager::SetBannerLifecycle(nullptr);
        // Preparing the row also makes the lifecycle check its rules, so lines logged up to now
        // must not count.
        log_->Clear();
        EXPECT_EQ(lifecycle->IsAllowedToShow(), row.first == nullptr);
        for (const char* text : all) {
            // The null test comes first, since comparing a std::string with a null pointer is
            // undefined.
            const bool expected = row.first != nullptr && std::string(text) == row.first;
            // Accepts either log type, so a line that should be absent is noticed whatever its
            // type; the type is checked separately below.
            EXPECT_EQ(Logged(LogType::Info, text) || Logged(LogType::Warning, text), expected)
                << text;
        }
        if (row.first != nullptr) {
            EXPECT_TRUE(Logged(row.type, row.first));
        }
        TearDown();
    }
}

TEST_F(BannerTest, AfterTheRemovalOfAdvertsNothingIsShown) {
    Open("MainMenu");
    CreateReady();
    ASSERT_TRUE(BannerShown());
    // The banner is up when adverts are switched off. Events and log are started after this, so
    // they cover only the fade, which would otherwise bring the banner back at its end.
    AdsInterop::set_enabledAds(AdTypeFlags::None);
    BannerEvents events;
    events.Attach();
    log_->Clear();
    FadeOutAndIn();
    EXPECT_TRUE(Logged(LogType::Info, "Banner not visible: CAS manager is disabled!"));
    EXPECT_FALSE(BannerShown());
    EXPECT_EQ(events.shown, 0);
    EXPECT_FALSE(AdsManager::IsAdReady(Brumo::AdKind::Banner));
}

TEST_F(BannerTest, ASceneWithTheSdksOwnBannerKeepsTheFrameworksHidden) {
    Open("MainMenu");
    // Created before the manager, so the scene's banner is already there when the framework's view
    // appears and its lifecycle decides.
    auto& own = engine::GameObject::Create("SceneBanner").AddComponent<sim::ads::BannerAdObject>();
    // Differs from the framework's default BottomCenter, so the position read at the end can only
    // be this banner's own.
    own.adPosition = sdk::ads::AdPosition::TopCenter;
    CreateReady();
    EXPECT_FALSE(BannerShown());
    ASSERT_TRUE(own.view());
    EXPECT_NE(own.view(), AdsManager::bannerView()) << "the scene's banner is a view of its own";
    EXPECT_TRUE(own.view()->isActive());
    EXPECT_TRUE(own.view()->isReady());
    EXPECT_EQ(own.view()->position(), sdk::ads::AdPosition::TopCenter);
}

// ---- Listener and collider ----------------------------------------------------------------------

TEST_F(BannerTest, AnchorsOfThePositions) {
    struct Row {
        BannerPosition position;
        float x, y;
    };
    // x runs from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top.
    // Undefined gives the same anchor as BottomLeft. The values 0, 0.5 and 1 are exact in a float,
    // so plain equality is enough.
    const Row rows[] = {
        {BannerPosition::TopCenter, 0.5f, 1}, {BannerPosition::TopLeft, 0, 1},
        {BannerPosition::TopRight, 1, 1},     {BannerPosition::BottomCenter, 0.5f, 0},
        {BannerPosition::BottomLeft, 0, 0},   {BannerPosition::BottomRight, 1, 0},
        {BannerPosition::Undefined, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(Brumo::NameOf(row.position)));
        EXPECT_EQ(BannerListener::GetAnchor(row.position).x, row.x);
        EXPECT_EQ(BannerListener::GetAnchor(row.position).y, row.y);
    }
}

TEST_F(BannerTest, PanelColliderCoversTheBannerAndShrinksWhenItHides) {
    engine::Screen::SetSize(1920, 1080);
    engine::Screen::SetDpi(320);  // a 320 x 50 dp banner is 640 x 100 pixels
    Open("MainMenu");
    engine::GameObject& camera_object = engine::GameObject::Create("Main Camera");
    camera_object.set_tag("MainCamera");
    auto& camera = camera_object.AddComponent<engine::Camera>();
    camera.orthographic = true;
    camera.orthographicSize = 5;  // 10 world units over 1080 pixels, 16/9 as wide
    CreateReady();
    ASSERT_TRUE(BannerShown());

    engine::GameObject& panel = engine::GameObject::Create("BannerPanel");
    auto& box = panel.AddComponent<engine::BoxCollider2D>();
    // Added when the box exists and the banner is already up. The checks below follow without a
    // frame, so the collider must fit itself on being added and not wait for the next banner
    // event.
    panel.AddComponent<BannerPannelCollider>();
    // 640 of 1920 pixels is a third of the view's width of 17.78 units, so w is about 5.926; h is
    // 100 of 1080 pixels over 10 units, about 0.926.
    const float w = 640.0f / 1920.0f * 10.0f * 16.0f / 9.0f;
    const float h = 100.0f / 1080.0f * 10.0f;
    // The box has a margin of a tenth of the banner's height on each side, so both dimensions grow
    // by 0.2 h: about 6.111 by 1.111 units.
    EXPECT_NEAR(box.size.x, w + 0.2f * h, 1e-4);
    EXPECT_NEAR(box.size.y, 1.2f * h, 1e-4);
    EXPECT_NEAR(box.offset.x, 0, 1e-5);
    // The panel sits on the lower edge of the view, so its box is raised by half the banner's
    // height to cover it.
    EXPECT_NEAR(box.offset.y, h / 2, 1e-4);
    EXPECT_NEAR(panel.transform().position().y, -5, 1e-4) << "the bottom centre of the view";
    EXPECT_TRUE(box.OverlapPoint({0, -5 + h / 2}));
    // With the margin the box ends 1.1 h above the edge, so a point at 2 h lies outside.
    EXPECT_FALSE(box.OverlapPoint({0, -5 + 2 * h}));

    // Top right: the box reaches left and down from the corner.
    AdsManager::SetBannerPosition(BannerPosition::TopRight);
    AdsManager::HideSmallBanner();
    // Shown without a position argument, so the TopRight set before still applies.
    AdsManager::ShowSmallBanner();
    const float right = 5.0f * 16.0f / 9.0f;
    EXPECT_NEAR(panel.transform().position().x, right, 1e-4);
    EXPECT_NEAR(panel.transform().position().y, 5, 1e-4);
    // The panel stands in the corner at about (8.889, 5), and the box's centre lies half a banner
    // left and below it, at about (5.926, 4.537).
    EXPECT_NEAR(box.offset.x, -w / 2, 1e-4);
    EXPECT_NEAR(box.offset.y, -h / 2, 1e-4);

    AdsManager::HideSmallBanner();
    EXPECT_EQ(box.size.x, 0);
    EXPECT_EQ(box.size.y, 0);
    // This was the centre of the box while the banner was up, so a miss means that the whole area
    // no longer takes hits.
    EXPECT_FALSE(box.OverlapPoint({right - w / 2, 5 - h / 2}));
}

TEST_F(BannerTest, PanelColliderWithoutACameraSitsAtTheOriginWithNoSize) {
    Open("MainMenu");
    CreateReady();
    engine::GameObject& panel = engine::GameObject::Create("BannerPanel");
    // Starts away from the origin, so the zeros below show that the collider moved the panel.
    panel.transform().localPosition = {3, 3, 3};
    auto& box = panel.AddComponent<engine::BoxCollider2D>();
    panel.AddComponent<BannerPannelCollider>();
    // The banner is up here, unlike at the end of the previous test, so the empty box comes from
    // the missing camera.
    EXPECT_EQ(box.size.x, 0);
    EXPECT_EQ(box.size.y, 0);
    EXPECT_EQ(box.offset.x, 0);
    EXPECT_EQ(box.offset.y, 0);
    EXPECT_EQ(panel.transform().position().x, 0);
    EXPECT_EQ(panel.transform().position().z, 0);
}

}  // namespace
