/*
 * Steps a simulated world frame by frame to check how a scene switch travels from request to dark
 * screen, load and fade back. A test typically asks SceneLoaderBase for a switch, may adjust the
 * returned handler before the first step, then runs frames until IsLoadingLevel turns false.
 * Nothing advances between steps, so the checks can look at exact moments, such as the instant the
 * screen is fully dark. The registered handler, the fade and the event lists are reached through
 * static calls, which is why a second request meets the first one. Expected frame counts assume
 * about sixty steps a second.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/startup.h"
#include "engine/core/time.h"
#include "scene_flow_fixture.h"
#include "scenes/loading_indicators.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"
#include "scenes/service_fade.h"
#include "scenes/transition_handler.h"

namespace {

using Brumo::TransitionMethod;
using Brumo::SceneManagement::LoadingIndicator;
using Brumo::SceneManagement::LoadingPercent;
using Brumo::SceneManagement::LoadingProgressRect;
using Brumo::SceneManagement::SceneHooks;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::ServiceFade;
using Brumo::SceneManagement::TransitionHandler;
using Brumo::SceneManagement::TransitionHandlerMain;
using engine::LogType;

// Adds nothing to the shared setup; it gives these tests their suite name. They begin with
// InitScene active, MainMenu as the first scene and an emptied log, so a matched log line comes
// from the test itself.
class SceneLoaderTest : public scene_test::SceneFlowTest {};

// Walks through one switch and checks the handler, the fade and the active scene at the borders
// between phases.
TEST_F(SceneLoaderTest, MainSwitchRunsFadeObscureLoadAndFadeBackInOrder) {
    std::vector<std::string> seen;
    SceneLoaderBase::OnScreenObscured += [&seen] {
        // The cast cuts off fractions, so an alpha of 0.99 would print as 0. The text "alpha=1"
        // therefore proves the screen was completely dark when the event fired.
        seen.push_back("obscured alpha=" + std::to_string(static_cast<int>(ServiceFade::alpha())));
    };
    auto handler = SceneLoaderBase::SwitchToScene("MainMenu", 0.5f);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    // The request only registers the handler. The work begins with the next step, which leaves the
    // caller time to change options on the handler.
    EXPECT_EQ(handler->loadState, TransitionHandler::loadStateWaitOfPrepare);
    EXPECT_EQ(SceneLoaderBase::GetTargetSceneName(), "MainMenu");
    EXPECT_FALSE(ServiceFade::isShown()) << "nothing happens before the next frame";

    Frames(1);
    EXPECT_EQ(handler->loadState, TransitionHandler::loadStatePrepare);
    EXPECT_TRUE(ServiceFade::isShown());
    EXPECT_TRUE(seen.empty());

    // A fade of 0.5 s takes about 30 steps at sixty a second. One step was already spent above,
    // and the range 28 to 31 leaves room for rounding.
    const int to_dark = RunUntil([&] { return !seen.empty(); });
    EXPECT_EQ(seen, (std::vector<std::string>{"obscured alpha=1"}));
    EXPECT_GE(to_dark, 28);
    EXPECT_LE(to_dark, 31);
    // The old scene is still active when the event fires, so listeners run before the player could
    // see any change.
    EXPECT_EQ(Current(), "InitScene");

    // The switch counts as finished while the screen is still fading back, so fadeJob is not null
    // here and the hidden fade needs its own wait further down.
    ASSERT_GE(RunUntil(Idle), 0);
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_NE(ServiceFade::fadeJob(), nullptr) << "registration clears when the fade back starts";
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "InitScene");
    EXPECT_TRUE(Logged(LogType::Info, "Complete TransitionHandlerMain: MainMenu"));
    EXPECT_GE(RunUntil([] { return !ServiceFade::isShown(); }), 0);
    EXPECT_NE(engine::EventSystem::current(), nullptr) << "the new scene has an event system";
}

// A refusal while a switch is running returns the running handler, not null, so a caller can't
// detect this refusal by a null check.
TEST_F(SceneLoaderTest, SecondSwitchInTheSameFrameIsRefusedAndAnswersTheFirst) {
    auto first = SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    auto second = SceneLoaderBase::SwitchToScene("Level_1", 0.1f);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(Logged(LogType::Error,
                       "There is still a transition to the scene, so the next transition is "
                       "impossible!"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu") << "the running switch went on untouched";
}

// Covers two refusals that do return null: a target that names no scene, and a handler that has
// already run to its end.
TEST_F(SceneLoaderTest, RefusedTargetsAndReusedHandlers) {
    for (const std::string target : {"None", ""}) {
        SCOPED_TRACE("target '" + target + "'");
        // Without this, the error from the "None" pass would satisfy the log check of the
        // empty-string pass.
        log_->Clear();
        EXPECT_EQ(SceneLoaderBase::SwitchToScene(target, 0.1f), nullptr);
        EXPECT_TRUE(Logged(LogType::Error, "Switch to Null scene is impossible!"));
        EXPECT_FALSE(SceneLoaderBase::IsLoadingLevel());
    }
    auto used = SceneLoaderBase::SwitchToScene("MainMenu", 0);
    ASSERT_TRUE(Finish());
    // The handler is still alive through the local pointer, but its run is over. Applying it again
    // must register nothing, which the last check confirms.
    EXPECT_EQ(SceneLoaderBase::ApplyTransition(used), nullptr);
    EXPECT_TRUE(Logged(LogType::Error,
                       "The current transition is considered completed and cannot be reused."));
    EXPECT_FALSE(SceneLoaderBase::IsLoadingLevel());
}

TEST_F(SceneLoaderTest, HeldActivationKeepsTheSceneBackUntilAllowed) {
    float progress = 0;
    SceneLoaderBase::OnLoadProgressChange += [&progress](float p) { progress = p; };
    auto handler = SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    // Set before the first step, so the hold is in place long before the load gets near
    // activation.
    handler->AllowSceneActivation(false);
    // Five seconds, far more than the 0.1 s fade and the three load frames need, so the hold is
    // all that keeps InitScene active.
    Frames(300);
    EXPECT_EQ(Current(), "InitScene");
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    EXPECT_FLOAT_EQ(progress, 0.95f) << "load progress 0.9 + 0.05, short of 1";
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 1);

    // Lifting the hold lets the same handler carry on; no new request is made, and progress then
    // reaches 1.
    handler->AllowSceneActivation(true);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_FLOAT_EQ(progress, 1);
}

// Shows that the duration set on the handler stretches the dark period and not the load: the scene
// becomes active early, while the reveal waits for three seconds counted from the start of the
// load step.
TEST_F(SceneLoaderTest, AnimationDurationKeepsTheScreenDark) {
    // A negative value means the load step has not begun; the wait below relies on that.
    float load_step_began = -1;
    SceneLoaderBase::OnLoadProgressChange += [&load_step_began](float p) {
        // The exact float comparison holds because the report is expected to carry this very
        // constant. It marks the start of the load step.
        if (p == 0.01f) load_step_began = engine::Time::unscaledTime();
    };
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f)->AnimationDuration(3);
    ASSERT_GE(RunUntil([&] { return load_step_began >= 0; }), 0);
    ASSERT_GE(RunUntil([] { return Current() == "MainMenu"; }), 0);
    EXPECT_LT(engine::Time::unscaledTime() - load_step_began, 1.0f) << "the scene itself is quick";

    // Stops just short of the three seconds to catch the screen still dark. If the switch ended
    // too early, the two checks below would fail.
    RunUntil([&] { return engine::Time::unscaledTime() - load_step_began >= 2.9f; });
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 1) << "still dark at 2.9 s";
    ASSERT_TRUE(Finish());
    EXPECT_NEAR(engine::Time::unscaledTime() - load_step_began, 3.0f, 0.1f);
}

// A target outside the build list is logged by name, then the switch falls back to
// first_scene_name, which the fixture set to MainMenu.
TEST_F(SceneLoaderTest, SceneNotInTheBuildEndsInTheFirstScene) {
    SceneLoaderBase::SwitchToScene("Level_99", 0.1f);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_TRUE(Logged(LogType::Error, "Level_99"));
}

TEST_F(SceneLoaderTest, NeitherTargetNorFirstSceneLoadsShowsTheWarningAndHolds) {
    int warnings = 0;
    // Replaces the warning with a counter, so the test can tell that it is raised once and not
    // repeated on later frames.
    SceneHooks::SetNoConnectionWarning([&warnings] { ++warnings; });
    // Breaks the fallback as well; with the fixture's MainMenu the switch would recover and
    // finish.
    Brumo::BrumoSettings::settings().first_scene_name = "Missing";
    SceneLoaderBase::SwitchToScene("Level_99", 0.1f);
    // A fixed second of frames is used because waiting for the idle state would run to the step
    // limit: this switch never completes by itself.
    Frames(60);
    EXPECT_TRUE(Logged(LogType::Error, "First scene Missing are not found."));
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel()) << "the handler stays registered";
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 1);
    log_->Clear();
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    EXPECT_TRUE(Logged(LogType::Error, "There is still a transition"));

    // While the handler stays registered, new switches are refused, as the request above shows.
    // Stop clears the registration.
    TransitionHandler::Stop();
    EXPECT_FALSE(SceneLoaderBase::IsLoadingLevel()) << "Stop() is the way out";
}

// None forces a zero fade even though 2 s is passed, Tween uses the passed time, and Default takes
// whichever of the two the settings name.
TEST_F(SceneLoaderTest, TransitionMethodChoosesTheFadeTime) {
    struct Case {
        TransitionMethod method;
        TransitionMethod settings_method;
        float expected;
    };
    const Case cases[] = {
        {TransitionMethod::None, TransitionMethod::Tween, 0.0f},
        {TransitionMethod::Tween, TransitionMethod::Tween, 2.0f},
        {TransitionMethod::Default, TransitionMethod::None, 0.0f},
        {TransitionMethod::Default, TransitionMethod::Tween, 2.0f},
    };
    for (const Case& c : cases) {
        // Packs both enum values into one number, the requested method in the tens and the
        // settings method in the units, to identify a failing case.
        SCOPED_TRACE(static_cast<int>(c.method) * 10 + static_cast<int>(c.settings_method));
        Brumo::BrumoSettings::settings().transition_method = c.settings_method;
        // Picks a target that differs from the current scene, whichever case ran before.
        auto handler =
            SceneLoaderBase::SwitchToScene(Current() == "MainMenu" ? "Level_1" : "MainMenu",
                                           c.method, 2.0f, engine::LoadSceneMode::Additive);
        ASSERT_NE(handler, nullptr);
        EXPECT_FLOAT_EQ(handler->fade_in_duration, c.expected);
        EXPECT_FLOAT_EQ(handler->fade_out_duration, c.expected);
        // The switch has to end before the next case; otherwise the next request would be refused
        // and answer with this handler and its old durations.
        ASSERT_TRUE(Finish());
    }
}

TEST_F(SceneLoaderTest, ZeroFadeSwitchNeedsOnlyAFewFrames) {
    SceneLoaderBase::SwitchToScene("MainMenu", TransitionMethod::None, 2.0f,
                                   engine::LoadSceneMode::Single);
    const int frames = RunUntil(Idle);
    // RunUntil returns -1 on a timeout, which would pass the upper bound below, so the lower bound
    // is needed too.
    EXPECT_GE(frames, 0);
    EXPECT_LE(frames, 8) << "prepare, loadables frame, three load frames, activation";
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(SceneLoaderTest, QueriesWithoutATransition) {
    // With no switch registered, the target query answers with the active scene.
    EXPECT_EQ(SceneLoaderBase::GetTargetSceneName(), "InitScene");
    for (const char* none : {"None", "none", "NONE"}) {
        // InitScene comes first in the build list, and there the name "None" counts as active in
        // any letter case.
        EXPECT_TRUE(SceneLoaderBase::IsSceneActive(none)) << none << " in the zero scene";
    }
    EXPECT_TRUE(SceneLoaderBase::IsSceneActive("initscene"));
    EXPECT_FALSE(SceneLoaderBase::IsSceneLoaded("InitScene"));
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "None");
    // Without a running switch this call logs an error and leaves the target as it was.
    SceneLoaderBase::SetTargetScene("Level_1");
    EXPECT_TRUE(Logged(LogType::Error,
                       "You can set the target scene only when switching the scene transition."));
    EXPECT_EQ(SceneLoaderBase::GetTargetSceneName(), "InitScene");
}

TEST_F(SceneLoaderTest, ObscuredEventCanBeSwitchedOffPerTransition) {
    int obscured = 0;
    SceneLoaderBase::OnScreenObscured += [&obscured] { ++obscured; };
    // The option belongs to this handler alone. The second switch gets a new handler, where the
    // event is on by default, so the count ends at 1.
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f)->AllowScreenObscuredEvent(false);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(obscured, 0);
    SceneLoaderBase::SwitchToScene("Level_1", 0.1f);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(obscured, 1);
}

TEST_F(SceneLoaderTest, FailingListenersNeverStopTheSwitch) {
    int later = 0;
    SceneLoaderBase::OnScreenObscured += [] { throw std::runtime_error("listener"); };
    SceneLoaderBase::OnLoadProgressChange += [](float) { throw std::runtime_error("progress"); };
    // Added after the throwing listener on purpose: the exception ends that report before this one
    // is reached, so the count stays 0 although the switch completes.
    SceneLoaderBase::OnLoadProgressChange += [&later](float) { ++later; };
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_TRUE(Logged(LogType::Exception, "OnLoadProgressChange"));
    EXPECT_EQ(later, 0) << "a failure skips the rest of that report";
}

TEST_F(SceneLoaderTest, StopRevealsAtOnceAndClearsTheRegistration) {
    SceneLoaderBase::SwitchToScene("MainMenu", 0.5f);
    // About a third of the way into the 0.5 s fade, so Stop has a partly dark screen to reveal.
    Frames(10);
    TransitionHandler::Stop();
    EXPECT_FALSE(SceneLoaderBase::IsLoadingLevel());
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 0);
    EXPECT_FALSE(ServiceFade::isShown());
    // Two seconds, longer than the rest of the fade and the load would take, so a leftover job
    // would have changed the scene by now.
    Frames(120);
    EXPECT_EQ(Current(), "InitScene") << "the stopped switch does not go on later";
    EXPECT_NE(SceneLoaderBase::SwitchToScene("Level_1", 0), nullptr);
}

TEST_F(SceneLoaderTest, StartUpSwitchesToTheFirstSceneAtTheEndOfTheFrame) {
    Brumo::SceneManagement::RegisterSceneInitialisers();
    const auto& all = engine::Startup::All();
    // Checks the registered name and phase first, so a missing registration fails here and not as
    // an unexplained idle loader below.
    ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& i) {
        return i.name == "SceneLoaderBase.StaticAwake" &&
               i.phase == engine::StartupPhase::AfterFirstScene;
    }));
    engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
    // Running the phase merely schedules the switch; it is registered during the frame that
    // follows.
    EXPECT_FALSE(SceneLoaderBase::IsLoadingLevel());
    Frames(1);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    EXPECT_EQ(SceneLoaderBase::GetTargetSceneName(), "MainMenu");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(SceneLoaderTest, LoadingIndicatorsFollowTheProgressWhileEnabled) {
    auto& object = engine::GameObject::Create("Loading", engine::TransformKind::Rect);
    auto& image = object.AddComponent<engine::Image>();
    image.type = engine::Image::Type::Filled;
    auto& indicator = object.AddComponent<LoadingIndicator>();
    indicator.indicator = &image;
    auto& text_object = engine::GameObject::Create("Percent", engine::TransformKind::Rect);
    auto& text = text_object.AddComponent<engine::Text>();
    text.text = "stale";
    auto& percent = text_object.AddComponent<LoadingPercent>();
    percent.percent_field = &text;
    // Sits on the same object as the filled image and drives the right anchor of its rect, so both
    // are switched off together further down.
    auto& strip = object.AddComponent<LoadingProgressRect>();
    // Components added after creation get OnEnable now; re-enable to start from a clean state.
    indicator.set_enabled(false);
    indicator.set_enabled(true);
    percent.set_enabled(false);
    percent.set_enabled(true);
    // Enabling resets the displays: the fill goes to 0 and the "stale" text is emptied.
    EXPECT_FLOAT_EQ(image.fillAmount(), 0);
    EXPECT_EQ(text.text, "");

    // Publishes progress directly, with no switch running. 0.45 becomes a fill of 0.45, the text
    // "45.0%" and a right anchor of 0.45, while the upper anchor stays at 1.
    SceneLoaderBase::ChangeLoadProgress(0.45f);
    EXPECT_FLOAT_EQ(image.fillAmount(), 0.45f);
    EXPECT_EQ(text.text, "45.0%");
    EXPECT_FLOAT_EQ(object.rectTransform()->anchorMax.x, 0.45f);
    EXPECT_FLOAT_EQ(object.rectTransform()->anchorMax.y, 1);

    object.SetActive(false);
    SceneLoaderBase::ChangeLoadProgress(0.9f);
    EXPECT_FLOAT_EQ(image.fillAmount(), 0.45f) << "unsubscribed while disabled";
    // Enabling again starts from 0; the 0.9 reported in the meantime is not caught up.
    object.SetActive(true);
    EXPECT_FLOAT_EQ(image.fillAmount(), 0);
    EXPECT_FLOAT_EQ(object.rectTransform()->anchorMax.x, 0);
    (void)strip;
}

}  // namespace
