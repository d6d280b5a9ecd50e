/*
 * Checks how the scheduler steps routines: the frame on which each wait ends, what stops a
 * routine, and how nested, shared and hand-written routines behave. The fixture makes one host;
 * tests start routines on it, step the world through Frames, and read what the bodies wrote into
 * local variables. StartCoroutine already runs a body to its first wait, so counters begin one
 * ahead of the frames. A coroutine lambda's captures stay in the lambda object, so that object and
 * the captured locals must outlive the routine's last step.
 */
#include "engine/core/routine.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using engine::Coroutine;
using engine::GameObject;
using engine::Routine;
using engine::World;

class Host : public engine::Component {};

class RoutineTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        host_ = &GameObject::Create("Host").AddComponent<Host>();
    }
    // Steps frames of `dt` until `done` or `max_frames`; returns the frame count at the end.
    void Frames(int n, double dt = 0.1) {
        // Runs exactly n steps with no early exit. Each step is one frame, so n steps after a
        // reset leave frameCount at n.
        for (int i = 0; i < n; ++i) World::Get().Step(dt);
    }
    // Borrowed from the world, which owns the component. After StaticReset::ResetAll it must be
    // set again from a new object.
    Host* host_ = nullptr;
};

// Each row yields one wait and records the frame on which the routine resumed.
TEST_F(RoutineTest, EveryWaitResumesOnTheExactFrame) {
    struct Row {
        const char* name;
        // The bodies capture nothing and take their result slot as a parameter. The reference is
        // kept in the coroutine's own frame, so only the variable it names has to outlive the
        // routine.
        std::function<Routine(std::int64_t&)> make;
        double time_scale;
        std::int64_t expected_frame;  // started during frame 0 (before any step)
        double frame_seconds = 0.1;
    };
    const Row rows[] = {
        {"next frame",
         [](std::int64_t& at) -> Routine {
             co_yield nullptr;
             at = engine::Time::frameCount();
         },
         1, 1},
        {"0.35 scaled seconds",
         [](std::int64_t& at) -> Routine {
             // Frames end at 0.1, 0.2, 0.3 and 0.4 s; 0.4 is the first to reach 0.35, hence frame
             // 4.
             co_yield engine::WaitForSeconds{0.35f};
             at = engine::Time::frameCount();
         },
         1, 4},
        {"0.3 scaled seconds at half speed",
         [](std::int64_t& at) -> Routine {
             // At half speed a 0.1 s frame adds 0.05 s of scaled time, so 0.3 s takes six frames.
             co_yield engine::WaitForSeconds{0.3f};
             at = engine::Time::frameCount();
         },
         0.5, 6},
        {"0.3 real seconds at half speed",
         [](std::int64_t& at) -> Routine {
             // Real time ignores the time scale: three frames of 0.1 s reach 0.3 s, where the
             // scaled wait above needs six.
             co_yield engine::WaitForSecondsRealtime{0.3f};
             at = engine::Time::frameCount();
         },
         0.5, 3},
        {"0.2 real seconds while paused",
         [](std::int64_t& at) -> Routine {
             // At time scale 0 scaled time stands still, but frames and real time go on, so the
             // routine resumes on frame 2.
             co_yield engine::WaitForSecondsRealtime{0.2f};
             at = engine::Time::frameCount();
         },
         0, 2},
        // A wait of T ends on the first frame whose elapsed time reaches T, although neither the
        // float length nor the summed clock is exact.
        {"one frame's length",
         [](std::int64_t& at) -> Routine {
             // 0.1f is slightly more than the double 0.1 of one step, so an exact comparison in
             // double would resume a frame late.
             co_yield engine::WaitForSeconds{0.1f};
             at = engine::Time::frameCount();
         },
         1, 1},
        {"0.5 scaled seconds at 60 frames a second",
         [](std::int64_t& at) -> Routine {
             // 1/60 has no exact binary form. The wait must end on frame 30 whichever side of 0.5
             // the thirty summed steps fall.
             co_yield engine::WaitForSeconds{0.5f};
             at = engine::Time::frameCount();
         },
         1, 30, 1.0 / 60},
        {"0.5 real seconds at 60 frames a second",
         [](std::int64_t& at) -> Routine {
             co_yield engine::WaitForSecondsRealtime{0.5f};
             at = engine::Time::frameCount();
         },
         1, 30, 1.0 / 60},
        {"0.7 scaled seconds at 0.1 s frames",
         [](std::int64_t& at) -> Routine {
             co_yield engine::WaitForSeconds{0.7f};
             at = engine::Time::frameCount();
         },
         1, 7},
        {"until a frame count",
         [](std::int64_t& at) -> Routine {
             // The condition first holds at frame count 5, and the routine resumes in that same
             // frame, not in the one after.
             co_yield engine::WaitUntil{[] { return engine::Time::frameCount() >= 5; }};
             at = engine::Time::frameCount();
         },
         1, 5},
        {"while before a frame count",
         [](std::int64_t& at) -> Routine {
             // The opposite sense of WaitUntil: the wait lasts while the condition is true, which
             // ends at frame count 3.
             co_yield engine::WaitWhile{[] { return engine::Time::frameCount() < 3; }};
             at = engine::Time::frameCount();
         },
         1, 3},
        {"end of the current frame",
         [](std::int64_t& at) -> Routine {
             // The routine starts before any step, so the first frame end it can meet is that of
             // frame 1.
             co_yield engine::WaitForEndOfFrame{};
             at = engine::Time::frameCount();
         },
         1, 1},
        {"zero seconds still waits a frame",
         [](std::int64_t& at) -> Routine {
             co_yield engine::WaitForSeconds{0};
             at = engine::Time::frameCount();
         },
         1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share the global clock and world, and expected_frame counts from frame 0. The reset
        // therefore comes before the new host and the row's time scale are set up.
        engine::StaticReset::ResetAll();
        host_ = &GameObject::Create("Host").AddComponent<Host>();
        engine::Time::set_timeScale(static_cast<float>(row.time_scale));
        // Stays -1 if the routine never resumes, which no expected frame equals.
        std::int64_t resumed = -1;
        host_->StartCoroutine(row.make(resumed));
        // Goes past the latest expected frame, 30, so a late resume shows up with its real frame
        // number.
        Frames(40, row.frame_seconds);
        EXPECT_EQ(resumed, row.expected_frame);
    }
}

TEST_F(RoutineTest, FixedStepWaitResumesAfterTheNextFixedTick) {
    // 0.25 and its multiples are exact in binary, so the times can be compared for equality.
    // Frames of 0.1 s and ticks of 0.25 s do not line up, which keeps the two clocks apart.
    engine::Time::set_fixedDeltaTime(0.25f);
    std::vector<float> fixed_times;
    auto body = [&]() -> Routine {
        for (int i = 0; i < 3; ++i) {
            co_yield engine::WaitForFixedUpdate{};
            fixed_times.push_back(engine::Time::fixedTime());
        }
    };
    host_->StartCoroutine(body());
    Frames(10);  // 1 s: fixed ticks at 0.25, 0.5, 0.75, 1.0
    // Each value is the time of the tick that has just run; a resume ahead of the tick would give
    // 0 first. The tick at 1.0 adds nothing, as the body ends after three waits.
    EXPECT_THAT(fixed_times, testing::ElementsAre(0.25f, 0.5f, 0.75f));
}

TEST_F(RoutineTest, StartRunsToTheFirstWaitAtOnce) {
    int steps = 0;
    auto body = [&]() -> Routine {
        ++steps;
        co_yield nullptr;
        ++steps;
    };
    host_->StartCoroutine(body());
    EXPECT_EQ(steps, 1);
    Frames(1);
    EXPECT_EQ(steps, 2);
}

TEST_F(RoutineTest, NestedRoutinesRunInTheSameStep) {
    std::vector<std::string> trace;
    auto inner = [&]() -> Routine {
        trace.push_back("inner start");
        co_yield nullptr;
        trace.push_back("inner end");
    };
    auto outer = [&]() -> Routine {
        trace.push_back("outer start");
        // The inner routine starts inside the outer's own step, and the outer goes on in the very
        // frame in which the inner ends. Nesting costs no extra frame: both end on frame 1.
        co_yield inner();
        trace.push_back("outer end @" + std::to_string(engine::Time::frameCount()));
    };
    host_->StartCoroutine(outer());
    EXPECT_THAT(trace, testing::ElementsAre("outer start", "inner start"));
    Frames(1);
    EXPECT_THAT(trace,
                testing::ElementsAre("outer start", "inner start", "inner end", "outer end @1"));
}

TEST_F(RoutineTest, WaitingOnAnotherRoutineAndOnAnAsyncOperation) {
    Coroutine slow =
        host_->StartCoroutine([]() -> Routine { co_yield engine::WaitForSeconds{0.5f}; }());
    std::int64_t after_other = -1;
    auto wait_other = [&]() -> Routine {
        // Waits for a routine the host is already running and does not start it again. Its 0.5 s
        // end on frame 5, and the waiter goes on in that same frame.
        co_yield slow;
        after_other = engine::Time::frameCount();
    };
    host_->StartCoroutine(wait_other());
    engine::SceneManager::SetBuildList({{"Level", nullptr, 3}});
    auto load = engine::SceneManager::LoadSceneAsync("Level", engine::LoadSceneMode::Additive);
    std::int64_t after_load = -1;
    auto wait_load = [&]() -> Routine {
        co_yield engine::AsyncOperationPtr(load);
        after_load = engine::Time::frameCount();
    };
    host_->StartCoroutine(wait_load());
    // Eight frames pass both expected resumes, 3 and 5, so a late one is told apart from one that
    // never came and left -1.
    Frames(8);
    EXPECT_EQ(after_other, 5);
    EXPECT_EQ(after_load, 3)
        << "the load activates on frame 3 and the waiter resumes in that frame's routine pass";
}

TEST_F(RoutineTest, RoutinesStopWithTheirHost) {
    struct Row {
        const char* name;
        std::function<void(GameObject&, Host&)> stop;
        int ticks_after;  // a deferred destroy lets the routine run once more in that frame
    };
    const Row rows[] = {
        {"object deactivated", [](GameObject& go, Host&) { go.SetActive(false); }, 3},
        {"host destroyed", [](GameObject&, Host& h) { engine::Destroy(h); }, 4},
        {"object destroyed", [](GameObject& go, Host&) { engine::Destroy(go); }, 4},
        {"host destroyed at once", [](GameObject&, Host& h) { engine::DestroyImmediate(&h); }, 3},
        {"StopAllCoroutines", [](GameObject&, Host& h) { h.StopAllCoroutines(); }, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameObject& go = GameObject::Create("Other");
        Host& host = go.AddComponent<Host>();
        int ticks = 0;
        // The lambda and ticks end with this loop pass, so the routine has to be stopped by then:
        // the next row's frames would otherwise step it with dead captures.
        auto forever = [&]() -> Routine {
            for (;;) {
                ++ticks;
                co_yield nullptr;
            }
        };
        // The handle is kept because it can still answer running() after the host is gone.
        Coroutine c = host.StartCoroutine(forever());
        Frames(2);
        // One tick comes from StartCoroutine and one from each of the two frames.
        EXPECT_EQ(ticks, 3);
        row.stop(go, host);
        // From here on the host may be destroyed, so only the counter and the handle are read.
        Frames(3);
        EXPECT_EQ(ticks, row.ticks_after);
        EXPECT_FALSE(c->running());
    }
}

TEST_F(RoutineTest, DisablingOnlyTheComponentKeepsItsRoutines) {
    int ticks = 0;
    auto forever = [&]() -> Routine {
        for (;;) {
            ++ticks;
            co_yield nullptr;
        }
    };
    host_->StartCoroutine(forever());
    // The object stays active, and that is what routines depend on; deactivating the object does
    // stop them, as the table above shows.
    host_->set_enabled(false);
    Frames(2);
    EXPECT_EQ(ticks, 3);
}

TEST_F(RoutineTest, InactiveHostRefusesToStart) {
    host_->gameObject().SetActive(false);
    // A refused start gives a null handle as well as a logged error, so callers must check the
    // handle before using it.
    EXPECT_EQ(host_->StartCoroutine([]() -> Routine { co_yield nullptr; }()), nullptr);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "inactive"));
}

TEST_F(RoutineTest, AFailingRoutineIsLoggedAndEnds) {
    int after = 0;
    auto failing = [&]() -> Routine {
        // The wait makes the throw happen in a scheduler step, not inside StartCoroutine.
        co_yield nullptr;
        throw std::runtime_error("boom");
        ++after;
    };
    Coroutine c = host_->StartCoroutine(failing());
    Frames(2);
    EXPECT_FALSE(c->running());
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "boom"));
}

TEST_F(RoutineTest, StoppingItselfFromInside) {
    Coroutine self;
    int steps = 0;
    auto body = [&]() -> Routine {
        // self is assigned only once StartCoroutine has returned, and the body runs inside that
        // call up to here. Without this wait it would stop a null handle.
        co_yield nullptr;
        ++steps;
        // Takes effect at the next co_yield: the body runs on to it and is not resumed from there,
        // so steps stays at 1.
        host_->StopCoroutine(self);
        co_yield nullptr;
        ++steps;
    };
    self = host_->StartCoroutine(body());
    Frames(3);
    EXPECT_EQ(steps, 1);
}

// A hand-written routine object stepped by the same scheduler.
class CountDown final : public engine::IRoutine {
public:
    explicit CountDown(int n) : n_(n) {}
    // Counts down on the failing call too: with n = 2 the calls see 2, 1 and 0, return true, true
    // and false, and leave n_ at -1.
    bool MoveNext() override { return n_-- > 0; }
    // Hands out the same plain instruction after each step; the scheduler treats it as a wait of
    // one frame.
    engine::YieldInstruction& Current() override { return current_; }
    int left() const { return n_; }

private:
    int n_;
    engine::YieldInstruction current_;
};

TEST_F(RoutineTest, HandWrittenRoutinesShareTheInterface) {
    auto countdown = std::make_shared<CountDown>(3);
    Coroutine c = host_->StartCoroutine(engine::RoutinePtr(countdown));
    Frames(1);
    // StartCoroutine makes the first MoveNext call and each frame one more. With 3, the start and
    // frames 1 and 2 return true; frame 3 returns false and ends the routine.
    EXPECT_TRUE(c->running());
    Frames(2);
    EXPECT_FALSE(c->running());
    // Stepped by hand, as the loadables step does.
    CountDown by_hand(2);
    EXPECT_TRUE(by_hand.MoveNext());
    EXPECT_TRUE(by_hand.MoveNext());
    EXPECT_FALSE(by_hand.MoveNext());
}

}  // namespace

namespace {

// The co_return makes this a coroutine although it never yields, so it is finished after its first
// step.
engine::Routine OneStep(int* steps) {
    ++*steps;
    co_return;
}

// Taking nested by value lets the coroutine frame share its ownership, so the finished routine
// still exists at the second yield.
engine::Routine YieldsTheSameRoutineTwice(engine::RoutinePtr nested, int* after) {
    co_yield nested;
    co_yield nested;  // already finished: must count as done, not be resumed again
    ++*after;
}

TEST_F(RoutineTest, YieldingAFinishedRoutineAgainContinuesAtOnce) {
    int steps = 0, after = 0;
    auto nested = engine::MakeRoutine(OneStep(&steps));
    host_->StartCoroutine(YieldsTheSameRoutineTwice(nested, &after));
    // No frame has been stepped: both yields were passed inside StartCoroutine. A count of 1 shows
    // that the second yield did not run the nested body again.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(after, 1);
}

}  // namespace
