// Delayed calls and destroys end on the first frame whose elapsed time reaches their delay, the
// engine's rule for every timed wait.

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/coroutine_handler.h"
#include "core/delayed_call_handler.h"
#include "core/destroy_with_delay.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::CoroutineHandler;
using Brumo::DelayedCallHandler;
using engine::Time;
using engine::World;

class DelayedTimingTest : public testing_support::LogFixture {};

TEST_F(DelayedTimingTest, DelayedCallsEndOnTheFirstFrameThatReachesTheirDelay) {
    struct Row {
        const char* name;
        float delay;
        double frame_seconds;
        std::int64_t expected_frame;
    };
    // These lengths sit where rounding matters. As doubles, 0.1f and 0.3f are slightly above 0.1
    // and 0.3, and thirty additions of 1/60 need not give exactly 0.5. A wait that compared such
    // sums naively could end on frame 2, 31 or 4 instead of 1, 30 or 3.
    const Row rows[] = {
        {"one frame's length", 0.1f, 0.1, 1},
        {"0.5 s at 60 frames a second", 0.5f, 1.0 / 60, 30},
        {"0.3 s at 0.1 s frames", 0.3f, 0.1, 3},
    };
    struct Kind {
        const char* name;
        // Starts one wait of the given delay and stores the frame number in the second argument
        // when it ends. The reference is kept past the return of start, so the variable must
        // outlive the steps that follow.
        std::function<void(float, std::int64_t&)> start;
    };
    const Kind kinds[] = {
        {"DelayedCall (unscaled)",
         [](float delay, std::int64_t& at) {
             DelayedCallHandler::DelayedCall([&at] { at = Time::frameCount(); }, delay);
         }},
        {"DelayedCallScaled",
         [](float delay, std::int64_t& at) {
             DelayedCallHandler::DelayedCallScaled([&at] { at = Time::frameCount(); }, delay);
         }},
        {"Invoke, real time",
         [](float delay, std::int64_t& at) {
             DelayedCallHandler::Invoke(
                 nullptr, [&at] { at = Time::frameCount(); }, delay, true);
         }},
        {"the first call of InvokeRepeating",
         [](float delay, std::int64_t& at) {
             DelayedCallHandler::InvokeRepeating(
                 nullptr,
                 [&at] {
                     // Keeps the first call only: at starts as -1, so repeats that come after it
                     // find a frame number there and leave it alone.
                     if (at < 0) at = Time::frameCount();
                 },
                 delay);
         }},
        {"DestroyWithDelay",
         [](float delay, std::int64_t& at) {
             // Turns the destruction of the object into a recorded frame, since DestroyWithDelay
             // offers no callback of its own here. The pointer is filled in right after
             // AddComponent, before a frame can run.
             struct Watch : engine::Component {
                 std::int64_t* at = nullptr;
                 void OnDestroy() override { *at = Time::frameCount(); }
             };
             auto& go = engine::GameObject::Create("Doomed");
             go.AddComponent<Watch>().at = &at;
             // Counted from its first frame, whose Start sets the delay going.
             go.AddComponent<Brumo::DestroyWithDelay>().seconds = delay;
         }},
    };
    for (const Kind& kind : kinds) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            engine::StaticReset::ResetAll();
            // One frame first, so "the last frame" has a length, as in a running game.
            World::Get().Step(row.frame_seconds);
            const std::int64_t started = Time::frameCount();
            // No frame number is negative, so -1 means "not ended yet" and makes the final
            // comparison fail if the wait never ends.
            std::int64_t at = -1;
            kind.start(row.delay, at);
            // Runs well past the expected frame, 62 steps for an expected 30, so that a late end
            // is reported with its real frame and not as a missing one.
            for (int i = 0; i < 2 * row.expected_frame + 2; ++i)
                World::Get().Step(row.frame_seconds);
            // DestroyWithDelay starts counting in the frame after it was added.
            const std::int64_t offset = std::string(kind.name) == "DestroyWithDelay" ? 1 : 0;
            // With 0.3 s at 0.1 s frames, DestroyWithDelay ends at started + 4, and taking off the
            // offset of 1 leaves the expected 3.
            EXPECT_EQ(at - started - offset, row.expected_frame);
        }
    }
}

TEST_F(DelayedTimingTest, AFailingDelayedCallOfAnyTypeIsLoggedAndTheFrameGoesOn) {
    struct Row {
        const char* name;
        std::function<void()> raise;
        const char* logged;
    };
    const Row rows[] = {
        {"a standard exception", [] { throw std::runtime_error("bad call"); }, "bad call"},
        {"a value of another type", [] { throw 7; }, "int thrown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        log_->Clear();
        int later = 0;
        DelayedCallHandler::DelayedCall(row.raise, 0.1f);
        DelayedCallHandler::DelayedCall([&later] { ++later; }, 0.2f);
        // The failing call is due on the first step and the counting one on the second. The third
        // step would show a second run of either.
        for (int i = 0; i < 3; ++i) World::Get().Step(0.1);
        EXPECT_EQ(later, 1) << "the frame after the failure still runs";
        EXPECT_EQ(log_->Count(engine::LogType::Exception, row.logged), 1u);
        EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "CoroutineHandler"));
    }
}

}  // namespace
