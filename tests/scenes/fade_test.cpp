/*
 * Drives the screen fade service frame by frame and checks how long a fade takes, when its
 * completion callback runs, what receivers are told, and what happens with no duration, no overlay
 * template or a stopped clock. The service's state is static, so each test puts it in a known
 * state, starts a fade, and then steps frames until the callback or an empty fade job shows that
 * it is over. Recorder and ReceiverComponent are the listening side and note which notifications
 * arrive. Recorders live on the stack, so a test that registers one removes it before it goes out
 * of scope.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene_flow_fixture.h"
#include "scenes/service_fade.h"

namespace {

using Brumo::SceneManagement::IFadeCallbackReceiver;
using Brumo::SceneManagement::ServiceFade;
using engine::LogType;

class FadeTest : public scene_test::SceneFlowTest {};

struct Recorder final : IFadeCallbackReceiver {
    // Tests compare the whole list, so a repeated or misplaced notification fails just as a
    // missing one does.
    std::vector<std::string> calls;
    void OnScreenBeganToGetDark() override { calls.push_back("dark"); }
    void OnScreenBecameFullyVisible() override { calls.push_back("visible"); }
};

TEST_F(FadeTest, FadeTakesItsShareOfTheDurationAtConstantSpeed) {
    struct Case {
        float from, to, duration;
        int frames;  // 60 frames per second
    };
    // The expected count is distance * duration * 60: the second row gives 0.5 * 0.5 * 60 = 15 and
    // the third 1 * 0.25 * 60 = 15.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 30},   // a full fade takes the duration
        {0.5f, 1.0f, 0.5f, 15},   // half the way takes half of it
        {1.0f, 0.0f, 0.25f, 15},  // fading out works the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Each row needs its own starting opacity, whatever the row before left behind.
        ServiceFade::SetAlpha(c.from);
        int done = 0;
        ServiceFade::FadeScreen(c.to, c.duration, [&done] { ++done; });
        const int frames = RunUntil([&] { return done > 0; });
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(done, 1);
        EXPECT_FLOAT_EQ(ServiceFade::alpha(), c.to);
        EXPECT_EQ(ServiceFade::fadeJob(), nullptr);
    }
}

TEST_F(FadeTest, InterruptedFadeStillCallsItsCallbackAndTheNextGoesOnFromThere) {
    int first = 0, second = 0;
    ServiceFade::FadeScreen(1, 0.5f, [&first] { ++first; });
    // Ten of the thirty frames bring the opacity to about a third, well inside the bounds below.
    Frames(10);
    const float reached = ServiceFade::alpha();
    ASSERT_GT(reached, 0.2f);
    ASSERT_LT(reached, 0.6f);

    ServiceFade::FadeScreen(0, 0.5f, [&second] { ++second; });
    EXPECT_TRUE(Logged(LogType::Warning,
                       "ServieFade \u25BA The current dimming operation is interrupted to start a "
                       "new one."));
    EXPECT_EQ(first, 1) << "the interrupted fade's waiter is never left waiting";
    EXPECT_LT(ServiceFade::alpha(), reached) << "goes on from where the first one stopped";
    EXPECT_TRUE(ServiceFade::isShown());

    EXPECT_GE(RunUntil([&] { return second > 0; }), 0);
    // Checked again because the end of the second fade must not call the replaced callback a
    // second time.
    EXPECT_EQ(first, 1);
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 0);
    EXPECT_FALSE(ServiceFade::isShown()) << "transparent and idle: the overlay is inactive";
}

TEST_F(FadeTest, ZeroDurationFadeCompletesInTheCall) {
    int done = 0;
    EXPECT_EQ(ServiceFade::FadeScreen(1, 0, [&done] { ++done; }), nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 1);
    EXPECT_TRUE(ServiceFade::isShown());
}

TEST_F(FadeTest, ReceiversHearDarkeningAndFullVisibilityOnce) {
    Recorder recorder;
    ServiceFade::AddReceiver(&recorder);
    // Adding the same receiver twice must count once, or "dark" would appear twice below.
    ServiceFade::AddReceiver(&recorder);
    ServiceFade::FadeScreen(1, 0.1f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"dark"})) << "told as darkening begins";
    RunUntil([] { return ServiceFade::fadeJob() == nullptr; });
    ServiceFade::FadeScreen(0, 0.1f);
    RunUntil([] { return ServiceFade::fadeJob() == nullptr; });
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"dark", "visible"}));
    EXPECT_EQ(ServiceFade::FindReceiver<Recorder>(), &recorder);
    ServiceFade::RemoveReceiver<Recorder>();
    EXPECT_EQ(ServiceFade::FindReceiver<Recorder>(), nullptr);
}

TEST_F(FadeTest, SetAlphaChangesOnlyTheOpacity) {
    Recorder recorder;
    // Darkens before the recorder is registered, so an empty list later speaks for SetAlpha alone.
    ServiceFade::FadeScreen(1, 0);
    ServiceFade::AddReceiver(&recorder);
    ServiceFade::SetAlpha(0);
    EXPECT_FLOAT_EQ(ServiceFade::alpha(), 0);
    EXPECT_TRUE(ServiceFade::isShown()) << "the overlay object stays active";
    EXPECT_TRUE(recorder.calls.empty());
    ServiceFade::RemoveReceiver(&recorder);
}

// A receiver component destroyed without removing itself is dropped, never called.
class ReceiverComponent final : public engine::Component, public IFadeCallbackReceiver {
public:
    void OnScreenBeganToGetDark() override { ++calls; }
    void OnScreenBecameFullyVisible() override { ++calls; }
    static inline int calls = 0;
};

TEST_F(FadeTest, DestroyedReceiverComponentIsDropped) {
    // The counter is static because the instance no longer exists when it is read.
    ReceiverComponent::calls = 0;
    auto& object = engine::GameObject::Create("Banner");
    ServiceFade::AddReceiver(&object.AddComponent<ReceiverComponent>());
    // The fade below completes without a frame being stepped, so the object has to be gone at
    // once.
    engine::DestroyImmediate(&object);
    ServiceFade::FadeScreen(1, 0);
    EXPECT_EQ(ReceiverComponent::calls, 0);
    EXPECT_EQ(ServiceFade::FindReceiver<ReceiverComponent>(), nullptr);
}

TEST_F(FadeTest, WithoutTheTemplateFadesCompleteAtOnce) {
    engine::Templates::Unregister("FadeScreen");
    struct Case {
        float target;
        std::vector<std::string> told;
    };
    // Only the two ends of the range notify: 0.5 tells receivers nothing, though its callback
    // still runs.
    const Case cases[] = {{1.0f, {"dark"}}, {0.0f, {"visible"}}, {0.5f, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Recorder recorder;
        ServiceFade::AddReceiver(&recorder);
        int done = 0;
        EXPECT_EQ(ServiceFade::FadeScreen(c.target, 0.5f, [&done] { ++done; }), nullptr);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(recorder.calls, c.told);
        ServiceFade::RemoveReceiver(&recorder);
    }
    EXPECT_TRUE(Logged(LogType::Warning, "Prefab not found to path FadeScreen"));
}

TEST_F(FadeTest, FadesRunInUnscaledTime) {
    engine::Time::set_timeScale(0);
    int done = 0;
    ServiceFade::FadeScreen(1, 0.5f, [&done] { ++done; });
    EXPECT_EQ(RunUntil([&] { return done > 0; }), 30) << "a paused game still fades";
}

}  // namespace
