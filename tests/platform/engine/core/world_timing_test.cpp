// Timed waits, delayed destroys, fixed steps and stepping by seconds all follow one rule: a wait
// of T ends on the first frame whose elapsed time reaches T.

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Routine;
using engine::Time;
using engine::World;

// Has no behaviour of its own; the tests need a component only because StartCoroutine is called on
// one.
class TimingHost : public engine::Component {};

class FixedTicks : public engine::Component {
public:
    // Counts FixedUpdate calls since the component was added, or since a test last set it back to
    // zero.
    int fixed = 0;

protected:
    void FixedUpdate() override { ++fixed; }
};

class TimingTest : public testing_support::LogFixture {};

// One wait and the frame on which it must end, which is the smallest n for which n frames of
// `frame_seconds` reach `seconds`. For 0.35 s at 0.1 s frames, three frames give 0.3 and fall
// short, so the answer is 4.
struct WaitRow {
    const char* name;
    float seconds;
    double frame_seconds;
    std::int64_t expected_frame;
};

// Waits that are a whole number of frames long are the delicate ones. 0.3f widens to about
// 0.300000012, while three frames of 0.1 add up to about 0.30000000000000004, so a bare comparison
// of the two would end the wait on frame 4 instead of 3.
constexpr WaitRow kWaitRows[] = {
    {"one frame's length", 0.1f, 0.1, 1},
    {"0.5 s at 60 frames a second", 0.5f, 1.0 / 60, 30},
    {"1 s at 60 frames a second", 1.0f, 1.0 / 60, 60},
    {"0.3 s at 0.1 s frames", 0.3f, 0.1, 3},
    {"0.35 s at 0.1 s frames", 0.35f, 0.1, 4},
    {"0.2 s at 0.02 s frames", 0.2f, 0.02, 10},
};

// Every kind of timed wait, started before frame 1, against the frame on which it ends.
TEST_F(TimingTest, EveryTimedWaitEndsOnTheFirstFrameThatReachesIt) {
    struct Kind {
        const char* name;
        // Starts the wait; `ended` is set to the frame on which it is over.
        std::function<void(float, std::int64_t&)> start;
    };
    const Kind kinds[] = {
        {"scaled routine wait",
         [](float seconds, std::int64_t& ended) {
             auto& host = GameObject::Create("TimingHost").AddComponent<TimingHost>();
             // The lambda takes its values as parameters and captures nothing, because the closure
             // is a temporary that dies with this statement while the coroutine resumes frames
             // later. Parameters are copied into the coroutine's own frame and stay valid.
             host.StartCoroutine([](float s, std::int64_t* at) -> Routine {
                 co_yield engine::WaitForSeconds{s};
                 *at = Time::frameCount();
             }(seconds, &ended));
         }},
        {"realtime routine wait",
         [](float seconds, std::int64_t& ended) {
             auto& host = GameObject::Create("TimingHost").AddComponent<TimingHost>();
             host.StartCoroutine([](float s, std::int64_t* at) -> Routine {
                 co_yield engine::WaitForSecondsRealtime{s};
                 *at = Time::frameCount();
             }(seconds, &ended));
         }},
        {"delayed destroy",
         [](float seconds, std::int64_t& ended) {
             // A delayed destroy has no code that runs after the wait, so OnDestroy records the
             // frame instead.
             struct Watch : engine::Component {
                 std::int64_t* at = nullptr;
                 void OnDestroy() override { *at = Time::frameCount(); }
             };
             GameObject& go = GameObject::Create("Doomed");
             go.AddComponent<Watch>().at = &ended;
             engine::Destroy(go, seconds);
         }},
    };
    for (const Kind& kind : kinds) {
        for (const WaitRow& row : kWaitRows) {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            // Expected frames are counted from zero, so each pair of kind and row starts from a
            // reset world.
            engine::StaticReset::ResetAll();
            // No frame has the number -1, so a wait that never ends shows up as -1 in the failure.
            std::int64_t ended = -1;
            kind.start(row.seconds, ended);
            // Runs well past the expected frame, 62 steps for an expected 30, so a wait that ends
            // late reports its real frame.
            for (int i = 0; i < 2 * row.expected_frame + 2; ++i)
                World::Get().Step(row.frame_seconds);
            EXPECT_EQ(ended, row.expected_frame);
        }
    }
}

TEST_F(TimingTest, SteppingSecondsLeavesNoWaitOfThatLengthRunning) {
    for (const WaitRow& row : kWaitRows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        engine::headless::HeadlessBackend backend({row.frame_seconds});
        auto& host = GameObject::Create("TimingHost").AddComponent<TimingHost>();
        engine::Coroutine wait = host.StartCoroutine(
            [](float s) -> Routine { co_yield engine::WaitForSeconds{s}; }(row.seconds));
        // StepSeconds must apply the same rounding as the waits: asked for 0.35 s at 0.1 s frames
        // it runs 4 frames, after which a wait of that length is over.
        EXPECT_EQ(backend.StepSeconds(row.seconds), row.expected_frame);
        EXPECT_FALSE(wait->running());
        EXPECT_EQ(Time::frameCount(), row.expected_frame);
    }
}

TEST_F(TimingTest, FixedStepsAreNotLostToRounding) {
    struct Row {
        const char* name;
        float fixed;
        double frame_seconds;
        int frames;
        int expected_ticks;
    };
    // Expected ticks are the total time divided by the step, such as 0.5 / 0.025 = 20. At 60
    // frames a second a 0.025 s step spans one and a half frames, so ticks fall unevenly and a
    // remainder dropped in one frame would show in the total.
    const Row rows[] = {
        {"0.025 s steps in 0.5 s at 60 frames a second", 0.025f, 1.0 / 60, 30, 20},
        {"0.025 s steps in 0.5 s at 0.05 s frames", 0.025f, 0.05, 10, 20},
        {"0.02 s steps in 1 s at 60 frames a second", 0.02f, 1.0 / 60, 60, 50},
        {"0.1 s steps in 0.3 s at 0.1 s frames", 0.1f, 0.1, 3, 3},
        {"0.03 s steps in 0.09 s at 0.01 s frames", 0.03f, 0.01, 9, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        Time::set_fixedDeltaTime(row.fixed);
        auto& counter = GameObject::Create("F").AddComponent<FixedTicks>();
        for (int i = 0; i < row.frames; ++i) World::Get().Step(row.frame_seconds);
        EXPECT_EQ(counter.fixed, row.expected_ticks);
    }
}

TEST_F(TimingTest, AHugeTimeScaleOrFrameTimeCapsTheFixedStepsOfAFrame) {
    struct Row {
        const char* name;
        float time_scale;
        double frame_seconds;
    };
    const Row rows[] = {
        {"time scale 1e9", 1e9f, 1.0 / 60},
        {"a frame of 1e300 s", 1, 1e300},
        {"a frame of 10 s", 1, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        // Cleared per row, since the count of exactly one warning below covers this row's three
        // frames only.
        log_->Clear();
        Time::set_timeScale(row.time_scale);
        auto& counter = GameObject::Create("F").AddComponent<FixedTicks>();
        for (int i = 0; i < 3; ++i) World::Get().Step(row.frame_seconds);
        // Each of the three frames owes more steps than the cap allows, so each runs exactly the
        // cap.
        EXPECT_EQ(counter.fixed, 3 * Time::kMaxFixedStepsPerFrame);
        EXPECT_EQ(log_->Count(engine::LogType::Warning, "Fixed steps fell"), 1u)
            << "one warning per run";
        // The debt is dropped: at an ordinary pace the fixed steps follow the clock again.
        Time::set_timeScale(1);
        counter.fixed = 0;
        World::Get().Step(Time::fixedDeltaTime());
        // After frames of 1e300 s, adding one fixed step to a double clock does not change it, so
        // no tick can be demanded of that row.
        if (row.frame_seconds < 1e100) {
            EXPECT_EQ(counter.fixed, 1);
        }
    }
}

}  // namespace
