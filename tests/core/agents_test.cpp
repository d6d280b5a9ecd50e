/*
 * Tests the framework's long-lived services: single-instance agents, the container object and
 * overlay canvas that carry them, and the start-up, editor and tween glue around them. CheckAgent
 * or CheckUIAgent makes an agent when none is registered, Instance only looks it up, and Destroy
 * unregisters it at once while the object itself goes when a frame is stepped. Tests therefore
 * advance the world by hand and hold objects through Ref, which turns false once its object is
 * gone. Registrations, counters and tween settings are static, so they must be reset between tests
 * or cases.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/agent_object.h"
#include "core/awake_static.h"
#include "core/editor_bridge.h"
#include "core/pause_manager.h"
#include "core/service_container.h"
#include "core/tween_init.h"
#include "core/used_assemblies.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "sdk/tween.h"
#include "testing/world_fixture.h"

// Agent types of the tests live in the framework's namespace, so the warning shows the same kind
// of full name as real agents do.
namespace Brumo {

// An agent without a template that counts its life-cycle calls.
class AgentsTestPlain final : public AgentObject<AgentsTestPlain> {
public:
    // Static, so the counts outlive the instance and add up over successive ones.
    static inline int awakened = 0;
    static inline int destroyed = 0;
    // Per instance, so a recreated agent starts at 0 again.
    int own_enables = 0;

protected:
    // Runs for the agent that becomes the registered one; a duplicate does not reach it.
    void OnAgentAwake() override { ++awakened; }
    void OnAgentDestroy() override { ++destroyed; }
    // Overrides the engine's own hook, to show that a subclass can do so without disturbing
    // registration.
    void OnEnable() override { ++own_enables; }
};

// A type of its own, so its registration is separate from the plain agent's. The tests use it for
// agents built from templates.
class AgentsTestPanel final : public AgentObject<AgentsTestPanel> {};

}  // namespace Brumo

namespace {

using Brumo::AgentsTestPanel;
using Brumo::AgentsTestPlain;
using Brumo::ServiceContainer;
using engine::GameObject;
using engine::Ref;
using engine::World;

class AgentsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Inline statics keep their values from one test to the next in the same process.
        AgentsTestPlain::awakened = 0;
        AgentsTestPlain::destroyed = 0;
    }
    // Each step is a sixtieth of a second, so 15 frames are a quarter of a second and 120 are two
    // seconds.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) World::Get().Step(1.0 / 60);
    }
    // A UI template whose root sits at a distinctive anchored position.
    static void RegisterPanelTemplate(const std::string& path) {
        // The Rect kind gives the root the RectTransform that the function dereferences.
        engine::Templates::Register(path, engine::TransformKind::Rect, [](GameObject& root) {
            root.rectTransform()->anchoredPosition = {12, -34};
            root.AddComponent<AgentsTestPanel>();
        });
    }
};

// ---- agents ---------------------------------------------------------------------------------

TEST_F(AgentsTest, CreatedOnceOnTheContainerAndRecreatedAfterDestruction) {
    EXPECT_EQ(AgentsTestPlain::Instance(), nullptr) << "reading Instance never creates";
    EXPECT_EQ(GameObject::Find("ServiceContainer"), nullptr);

    AgentsTestPlain::CheckAgent();
    // The second call must find the first agent; the single component and the single awake call
    // below prove that.
    AgentsTestPlain::CheckAgent();
    AgentsTestPlain* first = AgentsTestPlain::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject().name(), "ServiceContainer");
    EXPECT_EQ(first->gameObject().GetComponents<AgentsTestPlain>().size(), 1u);
    EXPECT_EQ(AgentsTestPlain::awakened, 1);
    EXPECT_EQ(first->own_enables, 1) << "the subclass keeps its own engine hooks";
    EXPECT_TRUE(static_cast<bool>(*first));

    // From here on the agent is watched through a Ref, because the raw pointer dangles once the
    // frame has destroyed the object.
    Ref<AgentsTestPlain> old = first;
    // Unregistering is immediate but destruction waits: Instance is null right away, while the Ref
    // turns false and the destroy hook has counted only after the step.
    AgentsTestPlain::Destroy(first);
    EXPECT_EQ(AgentsTestPlain::Instance(), nullptr) << "a dying agent no longer counts";
    Frames(1);
    EXPECT_FALSE(old);
    EXPECT_EQ(AgentsTestPlain::destroyed, 1);

    AgentsTestPlain::CheckAgent();
    ASSERT_NE(AgentsTestPlain::Instance(), nullptr);
    // Two because the counter is shared by both instances, not because the new one woke twice.
    EXPECT_EQ(AgentsTestPlain::awakened, 2);
}

TEST_F(AgentsTest, ReplacedAtOnceWhenCheckedInTheFrameOfItsDestruction) {
    AgentsTestPlain::CheckAgent();
    Ref<AgentsTestPlain> old = AgentsTestPlain::Instance();
    AgentsTestPlain::Destroy(old.get());
    // The old agent is still waiting for its destruction, but it is no longer registered, so this
    // call makes a new one at once.
    AgentsTestPlain::CheckAgent();
    Ref<AgentsTestPlain> successor = AgentsTestPlain::Instance();
    ASSERT_TRUE(successor);
    EXPECT_NE(successor.get(), old.get());
    Frames(1);
    EXPECT_FALSE(old);
    EXPECT_TRUE(successor) << "the old agent's destruction must not unregister its successor";
    EXPECT_EQ(AgentsTestPlain::Instance(), successor.get());
    // The successor held the registration by the time the old agent was destroyed, so its hook
    // stayed silent. Without a successor the same hook counts 1, as in the test before.
    EXPECT_EQ(AgentsTestPlain::destroyed, 0) << "only the registered agent reports destruction";
}

TEST_F(AgentsTest, SecondInstanceRemovesOnlyItself) {
    AgentsTestPlain::CheckAgent();
    AgentsTestPlain* registered = AgentsTestPlain::Instance();
    GameObject& placed = GameObject::Create("PlacedInScene");
    Ref<GameObject> placed_ref = &placed;
    // Added directly rather than through CheckAgent, the way an agent placed in a scene arrives
    // while another is already registered.
    Ref<AgentsTestPlain> second = &placed.AddComponent<AgentsTestPlain>();
    EXPECT_EQ(AgentsTestPlain::Instance(), registered);
    Frames(1);
    // Only the component is removed, and only after a frame; the registration never moves to it.
    EXPECT_FALSE(second);
    EXPECT_TRUE(placed_ref) << "the duplicate's scene object stays";
    EXPECT_EQ(AgentsTestPlain::Instance(), registered);
    EXPECT_EQ(AgentsTestPlain::awakened, 1);
    EXPECT_EQ(AgentsTestPlain::destroyed, 0);
}

TEST_F(AgentsTest, SurvivesSceneChangesAndWorldResets) {
    engine::SceneManager::SetBuildList({{"One", nullptr, 1}, {"Two", nullptr, 1}});
    AgentsTestPlain::CheckAgent();
    Ref<AgentsTestPlain> agent = AgentsTestPlain::Instance();
    engine::SceneManager::LoadSceneAsync("Two");
    // The load is asynchronous and needs a few frames. The ASSERT below makes sure the scene
    // really changed, since otherwise survival would prove nothing.
    Frames(3);
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->name(), "Two");
    EXPECT_TRUE(agent);
    EXPECT_EQ(AgentsTestPlain::Instance(), agent.get());

    World::Get().Reset();  // silent: no OnDestroy reaches the agent
    // With no OnDestroy to clear the registration, Instance has to notice by itself that the
    // object is gone.
    EXPECT_EQ(AgentsTestPlain::Instance(), nullptr);
    AgentsTestPlain::CheckAgent();
    EXPECT_NE(AgentsTestPlain::Instance(), nullptr);
}

TEST_F(AgentsTest, MissingTemplateWarnsWithTheFullTypeName) {
    EXPECT_FALSE(AgentsTestPanel::CheckAgent("Agents/Missing"));
    // A missing template makes both calls answer false and leave nothing registered; each warning
    // names its own path.
    EXPECT_FALSE(AgentsTestPanel::CheckUIAgent("Agents/AlsoMissing", true));
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning,
                               "Brumo::AgentsTestPanel: Prefab not found to path Agents/Missing"));
    EXPECT_TRUE(
        log_->Contains(engine::LogType::Warning,
                       "Brumo::AgentsTestPanel: Prefab not found to path Agents/AlsoMissing"));
    EXPECT_EQ(AgentsTestPanel::Instance(), nullptr);
}

TEST_F(AgentsTest, TemplateAgentIsInstantiatedUnderTheContainer) {
    RegisterPanelTemplate("Agents/Panel");
    ASSERT_TRUE(AgentsTestPanel::CheckAgent("Agents/Panel"));
    AgentsTestPanel* agent = AgentsTestPanel::Instance();
    ASSERT_NE(agent, nullptr);
    // A template agent is a child object of the container, while a plain agent is a component on
    // the container itself.
    EXPECT_EQ(agent->transform().parent(), &ServiceContainer::gameObject().transform());
    // The path is not looked up when an agent already exists, so a wrong path gives true and no
    // warning.
    EXPECT_TRUE(AgentsTestPanel::CheckAgent("Agents/Missing")) << "an existing agent answers true";
    EXPECT_EQ(log_->Count(engine::LogType::Warning, "Prefab not found"), 0u);
}

TEST_F(AgentsTest, UIAgentIsPlacedFirstOrLastWithTheTemplatesAnchoredPosition) {
    struct Case {
        bool add_beginning;
        bool expect_first;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.add_beginning ? "add_beginning" : "at the end");
        RegisterPanelTemplate("Agents/Panel");
        // The canvas and two children exist before the agent, so first and last are different
        // places.
        engine::RectTransform& canvas = ServiceContainer::canvas();
        GameObject::Create("Earlier", canvas, engine::TransformKind::Rect);
        GameObject::Create("Later", canvas, engine::TransformKind::Rect);
        ASSERT_TRUE(AgentsTestPanel::CheckUIAgent("Agents/Panel", c.add_beginning));
        AgentsTestPanel* agent = AgentsTestPanel::Instance();
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->transform().parent(), &canvas);
        // With just "Earlier", "Later" and the agent on the canvas, the last index is 3 - 1 = 2.
        const int expected = c.expect_first ? 0 : canvas.childCount() - 1;
        EXPECT_EQ(agent->transform().GetSiblingIndex(), expected);
        // Moving an object under another parent can shift its position, so the template's value
        // must still be there afterwards.
        EXPECT_EQ(agent->gameObject().rectTransform()->anchoredPosition, engine::Vector2(12, -34));
        // Drops the registered agent before the next case. Otherwise CheckUIAgent would answer
        // true for the old one and its place would be checked again.
        engine::StaticReset::ResetAll();
    }
}

TEST_F(AgentsTest, DestroyRefusesTheContainer) {
    GameObject& container = ServiceContainer::gameObject();
    Ref<GameObject> container_ref = &container;
    AgentsTestPlain::Destroy(&container);
    // The delayed form must refuse as well. The 120 frames below last two seconds, well past the
    // one-second delay, so a destruction that was merely postponed would show.
    AgentsTestPlain::Destroy(container, 1.0f);
    // A null pointer is ignored without an error, which is why two errors are expected from three
    // calls.
    AgentsTestPlain::Destroy(static_cast<engine::Object*>(nullptr));
    Frames(120);
    EXPECT_TRUE(container_ref);
    EXPECT_EQ(
        log_->Count(engine::LogType::Error, "It is impossible to destroy a service container!"),
        2u);

    GameObject& other = GameObject::Create("Other");
    Ref<GameObject> other_ref = &other;
    // Half a second is 30 frames: after 20 the object still lives, after 40 it is gone.
    AgentsTestPlain::Destroy(other, 0.5f);
    Frames(20);
    EXPECT_TRUE(other_ref) << "the delay is honoured";
    Frames(20);
    EXPECT_FALSE(other_ref);
}

// ---- service container ----------------------------------------------------------------------

TEST_F(AgentsTest, ServiceCanvasIsAnOverlayAboveEverythingUnderThePersistentContainer) {
    // The first call builds the canvas with its components and makes sure an event system exists;
    // later calls return the same object.
    engine::RectTransform& canvas_rect = ServiceContainer::canvas();
    GameObject& canvas_object = canvas_rect.gameObject();
    EXPECT_EQ(canvas_object.name(), "ServiceCanvas");
    EXPECT_EQ(canvas_rect.parent(), &ServiceContainer::gameObject().transform());
    auto* canvas = canvas_object.GetComponent<engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, engine::RenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(canvas->sortingOrder, 32766);
    EXPECT_NE(canvas_object.GetComponent<engine::GraphicRaycaster>(), nullptr);
    auto* scaler = canvas_object.GetComponent<engine::CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->uiScaleMode, engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->screenMatchMode, engine::CanvasScaler::ScreenMatchMode::Expand);
    EXPECT_NE(engine::EventSystem::current(), nullptr);
    EXPECT_EQ(&ServiceContainer::canvas(), &canvas_rect) << "created once";

    // Puts the component on the canvas object itself, not on a child as CheckUIAgent does.
    auto& added = ServiceContainer::AddComponentUI<AgentsTestPanel>();
    EXPECT_EQ(&added.gameObject(), &canvas_object);
}

TEST_F(AgentsTest, EventSystemIsCreatedOnlyWhenTheSceneHasNone) {
    GameObject& own = GameObject::Create("OwnEventSystem");
    // Must exist before the canvas is first asked for, because that is when the search for an
    // event system takes place.
    own.AddComponent<engine::EventSystem>();
    ServiceContainer::canvas();
    std::size_t systems = 0;
    // Counts through the whole hierarchy, since EventSystem::current() names one system even when
    // there are two.
    for (GameObject* root : engine::AllRootObjects())
        systems += root->GetComponentsInChildren<engine::EventSystem>(true).size();
    EXPECT_EQ(systems, 1u);
}

TEST_F(AgentsTest, ContainerIsRecreatedAfterTheEngineDestroyedIt) {
    Ref<GameObject> first = &ServiceContainer::gameObject();
    // Goes round the refusal in the agents' Destroy and acts at once, so no frame is needed before
    // the checks.
    engine::DestroyImmediate(first.get());
    // Looks without creating, unlike gameObject(), so null here shows that the lost container was
    // noticed.
    EXPECT_EQ(ServiceContainer::ExistingContainer(), nullptr);
    GameObject& second = ServiceContainer::gameObject();
    EXPECT_EQ(second.name(), "ServiceContainer");
    EXPECT_FALSE(first);
    EXPECT_EQ(second.transform().childCount(), 0);
    EXPECT_EQ(ServiceContainer::canvas().parent(), &second.transform())
        << "the canvas follows its new container";
}

// ---- start-up glue --------------------------------------------------------------------------

TEST_F(AgentsTest, UsedAssembliesAnswersRegisteredTypesAndNeverFails) {
    using Brumo::UsedAssemblies;
    // The typed form stores the type's name together with its type_info; the text form stores a
    // name only.
    UsedAssemblies::RegisterType<AgentsTestPanel>(UsedAssemblies::video);
    UsedAssemblies::RegisterType(UsedAssemblies::video, "Brumo::SplashMovie");
    // A repeated name is not added again, so three registrations leave two entries.
    UsedAssemblies::RegisterType(UsedAssemblies::video, "Brumo::SplashMovie");
    const auto types = UsedAssemblies::TryGetTypes("Brumo.VideoModule");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].name, "Brumo::AgentsTestPanel");
    EXPECT_EQ(types[0].info, &typeid(AgentsTestPanel));
    const auto* found = UsedAssemblies::TryGetType(UsedAssemblies::video, "Brumo::SplashMovie");
    ASSERT_NE(found, nullptr);
    // A caller has to expect a null info for an entry registered by name alone.
    EXPECT_EQ(found->info, nullptr);

    // Unknown modules and types give an empty list or null, never an exception, so callers need no
    // try block.
    EXPECT_TRUE(UsedAssemblies::TryGetTypes("No.Such.Module").empty());
    EXPECT_EQ(UsedAssemblies::TryGetType("No.Such.Module", "Brumo::SplashMovie"), nullptr);
    EXPECT_EQ(UsedAssemblies::TryGetType(UsedAssemblies::video, "Brumo::Missing"), nullptr);
    EXPECT_EQ(UsedAssemblies::asset_bundles, "Brumo.AssetBundles");
    EXPECT_EQ(UsedAssemblies::brumo_ads_editor, "Brumo.ADS-Editor");
}

TEST_F(AgentsTest, EditorBridgeAnswersTheRunningProgramsFixedValues) {
    using Brumo::EditorBridge;
    EXPECT_FALSE(EditorBridge::isEditor());
    EXPECT_TRUE(EditorBridge::isPlaying());
    // Hands back the caller's default whatever the key, hence the check with both values.
    EXPECT_TRUE(EditorBridge::GetBoolEditorPrefs("any", true));
    EXPECT_FALSE(EditorBridge::GetBoolEditorPrefs("any", false));
    bool ran = false;
    EXPECT_FALSE(EditorBridge::DelayCallIfNotPlaying([&ran] { ran = true; }));
    EXPECT_FALSE(ran) << "the caller runs the action itself";
    EXPECT_FALSE(EditorBridge::StartCoroutineIfNotPlaying(nullptr));
    EXPECT_FALSE(EditorBridge::DisplayDialog("t", "m", "ok", "cancel"));
    // The asset calls find nothing in a running program, so callers must cope with null.
    EXPECT_EQ(EditorBridge::LoadAssetAtPathOrFindType<AgentsTestPanel>("p"), nullptr);
    EXPECT_EQ(EditorBridge::TryReplaceScriptLinkInAsset<AgentsTestPanel>("p", "s"), nullptr);
    EXPECT_EQ(EditorBridge::GetTargetPlatform(), engine::Application::platform());
    EXPECT_EQ(EditorBridge::GetApplicationBundle(engine::RuntimePlatform::IPhonePlayer),
              engine::Application::identifier());
}

// ---- tweening -------------------------------------------------------------------------------

TEST_F(AgentsTest, TweenInitConfiguresTheLibraryUnlessStartUpIsSwitchedOff) {
    Brumo::AwakeStatic::enabled = false;
    // The exception leaves before the library is touched, as the next check shows.
    EXPECT_THROW(Brumo::Initialize::TweenInit::InitDefault(), Brumo::AwakeStatic::SkipAwakeStatic);
    EXPECT_FALSE(sdk::tween::Tweens::IsInitialised());

    // The switch is static, so it must be set back for the rest of this test and for the tests
    // that follow.
    Brumo::AwakeStatic::enabled = true;
    Brumo::Initialize::TweenInit::InitDefault();
    ASSERT_TRUE(sdk::tween::Tweens::IsInitialised());
    EXPECT_FALSE(sdk::tween::Tweens::settings().recycle_tweens);
    EXPECT_TRUE(sdk::tween::Tweens::settings().safe_mode);
    EXPECT_EQ(sdk::tween::Tweens::settings().log_behaviour,
              sdk::tween::TweenLogBehaviour::ErrorsOnly);

    Brumo::Initialize::TweenInit::Register();
    // The library is already initialised here, and running the start-up phase after Register must
    // still log no exception.
    engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
    EXPECT_EQ(log_->Count(engine::LogType::Exception, ""), 0u);
}

TEST_F(AgentsTest, TweensAreSteppedByTheFrameLoopAndSafeModeDropsDeadTargets) {
    Brumo::Initialize::TweenInit::InitDefault();
    // Lies outside the tween's range of 0 to 10, so a setter that never ran is easy to tell.
    float value = -1;
    bool completed = false;
    sdk::tween::Tweens::To(0, 10, 0.5f, [&value](float v) { value = v; })->OnComplete([&completed] {
        completed = true;
    });
    // The second tween lasts ten seconds, so it cannot end by itself within this test; only the
    // loss of its target can stop it.
    GameObject& target = GameObject::Create("Target");
    int target_calls = 0;
    sdk::tween::Tweens::To(0, 1, 10, [&target_calls](float) {
        ++target_calls;
    })->SetTarget(&target);
    Frames(15);
    // 15 frames are 0.25 of 0.5 seconds, half way from 0 to 10.
    EXPECT_NEAR(value, 5, 0.01);
    EXPECT_FALSE(completed);
    engine::DestroyImmediate(&target);
    // 31 frames in total pass the half second by one frame, so rounding in the summed time cannot
    // leave the tween just short of its end.
    Frames(16);
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_TRUE(completed);
    EXPECT_EQ(target_calls, 15) << "safe mode stops calling a tween whose target is gone";
    // The finished tween and the one without a target have both been removed, not just stopped.
    EXPECT_EQ(sdk::tween::Tweens::TotalActiveTweens(), 0);
}

TEST_F(AgentsTest, ApplicationPauseResumesOnlyTheTweensItStopped) {
    using Brumo::Initialize::TweenInit;
    TweenInit::InitDefault();
    // No setter is needed, because only the playing state is looked at.
    auto running = sdk::tween::Tweens::To(0, 1, 10, nullptr);
    auto paused_by_game = sdk::tween::Tweens::To(0, 1, 10, nullptr);
    paused_by_game->Pause();

    TweenInit::OnPause(true);
    EXPECT_FALSE(running->IsPlaying());
    ASSERT_TRUE(TweenInit::pausedTweens.has_value());
    // The tween paused by the game was not playing, so it is not remembered and will not be
    // resumed.
    EXPECT_EQ(TweenInit::pausedTweens->size(), 1u);
    TweenInit::OnPause(true);  // a repeated pause must not forget the first one's tweens
    TweenInit::OnPause(false);
    EXPECT_TRUE(running->IsPlaying());
    EXPECT_FALSE(paused_by_game->IsPlaying());
    // Resuming empties the memory, so a later resume cannot restart tweens from an earlier pause.
    EXPECT_FALSE(TweenInit::pausedTweens.has_value());

    running->Pause();
    TweenInit::OnPause(true);  // nothing was playing: nothing remembered
    EXPECT_FALSE(TweenInit::pausedTweens.has_value());
    // A resume with nothing remembered must leave alone the tween that the game itself had paused.
    TweenInit::OnPause(false);
    EXPECT_FALSE(running->IsPlaying());
}

TEST_F(AgentsTest, PauseManagerPauseStopsAndResumesTheTweens) {
    Brumo::Initialize::TweenInit::InitDefault();
    Brumo::Initialize::TweenInit::InitDefault();  // subscribes once
    auto running = sdk::tween::Tweens::To(0, 1, 10, nullptr);
    // The same behaviour as the direct OnPause calls, now reached through the subscription made by
    // InitDefault.
    Brumo::PauseManager::SetPause(true);
    EXPECT_FALSE(running->IsPlaying());
    Brumo::PauseManager::SetPause(false);
    EXPECT_TRUE(running->IsPlaying());
    EXPECT_FALSE(Brumo::Initialize::TweenInit::pausedTweens.has_value());
}

}  // namespace
