/*
 * Checks work that is put off to a later frame: the next-frame queue, coroutines with waits,
 * delayed calls and gradual value changes. Tests schedule a callback or routine, step the world by
 * a fixed frame time and compare counters or recorded names, so a delay turns into an exact number
 * of frames. The parts build on one another: a delayed call without a real delay goes into the
 * next-frame queue, and smooth changes run as routines of the coroutine handler. A routine takes
 * its first step when it is started, before any frame, which shifts several expected counts by
 * one.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/coroutine_extensions.h"
#include "core/coroutine_handler.h"
#include "core/delayed_call_handler.h"
#include "core/do_smooth_instruction.h"
#include "core/next_frame_call.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::CoroutineHandler;
using Brumo::DelayedCallHandler;
using Brumo::DoSmoothInstruction;
using Brumo::NextFrameCall;
using engine::World;

// At this step 0.5 s is 30 frames, 0.25 s is 15 and 0.1 s is 6; the frame counts in the tests are
// worked out from it.
constexpr double kFrame = 1.0 / 60;

class DeferredTest : public testing_support::LogFixture {
protected:
    static void Frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) World::Get().Step(dt);
    }
    std::vector<std::string> calls_;
    // Returns a callback that appends `what` to calls_, so that the vector shows both order and
    // number of runs. The name is copied, but the fixture is captured by pointer and must outlive
    // the callback.
    engine::Action Note(std::string what) {
        return [this, what] { calls_.push_back(what); };
    }
};

// A member callback: two delegates of one object and method are the same callback.
struct Counter {
    int hits = 0;
    void Hit() { ++hits; }
};

// ---- NextFrameCall --------------------------------------------------------------------------

TEST_F(DeferredTest, NextFrameCallRunsInOrderOnTheNextFrameOnly) {
    NextFrameCall::Add(Note("a"));
    NextFrameCall::Add(Note("b"));
    EXPECT_TRUE(calls_.empty()) << "never inside the caller's stack";
    ASSERT_NE(NextFrameCall::Instance(), nullptr) << "the first Add creates the agent";
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b"}));
    Frames(3);
    EXPECT_EQ(calls_.size(), 2u) << "each callback runs once";
}

// The queue must not grow under its own walk: "inner", added while "outer" runs, comes neither
// directly after it nor behind "after" in the same frame, but one frame later.
TEST_F(DeferredTest, CallbackAddedWhileTheQueueRunsWaitsAFrame) {
    NextFrameCall::Add([this] {
        calls_.push_back("outer");
        NextFrameCall::Add(Note("inner"));
    });
    NextFrameCall::Add(Note("after"));
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"outer", "after"}));
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"outer", "after", "inner"}));
}

TEST_F(DeferredTest, OneTimeCallsDeduplicateByCallbackIdentity) {
    struct Case {
        const char* name;
        bool one_time;
        bool same_delegate;
        int expected;
    };
    const Case cases[] = {
        {"Add twice runs twice", false, true, 2},
        {"AddOneTimeCall twice runs once", true, true, 1},
        {"AddOneTimeCall of two different callbacks runs both", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hits are summed over both counters, so one expected number fits the rows with one shared
        // callback and the row with two different ones.
        Counter counter, other;
        const engine::Action first(&counter, &Counter::Hit);
        const engine::Action second = c.same_delegate ? engine::Action(&counter, &Counter::Hit)
                                                      : engine::Action(&other, &Counter::Hit);
        // Picks the function under test by pointer; the rest of the case is the same for both.
        auto add = c.one_time ? &NextFrameCall::AddOneTimeCall : &NextFrameCall::Add;
        add(first);
        add(second);
        // Asks with a newly built delegate, which shows that the match is by object and method and
        // not by the delegate instance.
        EXPECT_TRUE(NextFrameCall::Contains(engine::Action(&counter, &Counter::Hit)));
        Frames(1);
        EXPECT_EQ(counter.hits + other.hits, c.expected);
        EXPECT_FALSE(NextFrameCall::Contains(first)) << "the queue is empty after its frame";
    }
}

TEST_F(DeferredTest, NullAndFailingCallbacksAreLoggedAndTheOthersRun) {
    // The empty callback is reported inside Add, before any frame, where the caller is still on
    // the stack. It is an Error entry, so it does not count among the Exception entries below.
    NextFrameCall::Add(engine::Action{});
    EXPECT_TRUE(
        log_->Contains(engine::LogType::Error, "NextFrameCall Please remove call to empty Action"));
    NextFrameCall::Add([] { throw std::runtime_error("boom"); });
    NextFrameCall::Add(Note("survivor"));
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"survivor"}));
    // Both counts are 1 because the same entry carries the queue's name and the exception's text.
    EXPECT_EQ(log_->Count(engine::LogType::Exception, "NextFrameCall"), 1u);
    EXPECT_EQ(log_->Count(engine::LogType::Exception, "boom"), 1u);
}

TEST_F(DeferredTest, CallbacksQueuedWhenTheAgentDiesRunOnItsSuccessor) {
    NextFrameCall::Add(Note("first"));
    // The queued callback outlives the agent, so the queue cannot be held by the agent alone.
    Brumo::NextFrameCall::Destroy(NextFrameCall::Instance());
    Frames(1);  // a dying agent runs nothing; the callback stays queued
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(NextFrameCall::Instance(), nullptr);
    Frames(1);  // nothing else is added: the successor still comes and runs the queue
    EXPECT_NE(NextFrameCall::Instance(), nullptr);
    EXPECT_EQ(calls_, (std::vector<std::string>{"first"}));
    NextFrameCall::Add(Note("second"));
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DeferredTest, SavePrefsSavesOnceOnTheNextFrame) {
    engine::Prefs::SetInt("a", 1);
    NextFrameCall::SavePrefs();
    // Set after the first request and still covered by it, since the save happens in the next
    // frame and not at the call.
    engine::Prefs::SetInt("b", 2);
    NextFrameCall::SavePrefs();
    EXPECT_TRUE(engine::Prefs::HasUnsavedChanges());
    // Any number of requests within a frame is one queued save.
    NextFrameCall::Add(Note("marker"));
    Frames(1);
    EXPECT_FALSE(engine::Prefs::HasUnsavedChanges());
    // The marker ran in the same frame as the save, so the save request did not displace an
    // ordinary callback.
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(DeferredTest, MainThreadDispatcherIsTheSameQueue) {
    Brumo::MainThreadDispatcher::Enqueue(Note("a"));
    NextFrameCall::Add(Note("b"));
    Frames(1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b"}));
}

// ---- CoroutineHandler -----------------------------------------------------------------------

engine::Routine CountFrames(int* frames) {
    for (;;) {
        ++*frames;
        co_yield nullptr;
    }
}

TEST_F(DeferredTest, SceneBoundRoutinesStopWithTheSceneAndPersistentOnesGoOn) {
    engine::SceneManager::SetBuildList({{"One", nullptr, 1}, {"Two", nullptr, 1}});
    int bound = 0, persistent = 0;
    CoroutineHandler::StartOnScene(CountFrames(&bound));
    CoroutineHandler::Start(CountFrames(&persistent), false);
    ASSERT_NE(CoroutineHandler::coroutinesOnScene(), nullptr);
    EXPECT_EQ(CoroutineHandler::coroutinesOnScene()->gameObject().name(), "CoroutineOnScene");
    Frames(2);
    engine::SceneManager::LoadSceneAsync("Two");
    // Gives the asynchronous load time to finish before the counters are read, so that the
    // comparison below starts in the new scene.
    Frames(4);
    const int bound_after_change = bound;
    const int persistent_after_change = persistent;
    Frames(5);
    EXPECT_EQ(bound, bound_after_change);
    // The persistent routine advances by exactly one step a frame, also after the scene change.
    EXPECT_EQ(persistent, persistent_after_change + 5);
    EXPECT_EQ(CoroutineHandler::coroutinesOnScene(), nullptr);

    // The host went away with the old scene, so this call has to create another one, and it must
    // belong to the scene now loaded.
    CoroutineHandler::StartOnScene(CountFrames(&bound));
    ASSERT_NE(CoroutineHandler::coroutinesOnScene(), nullptr) << "a new host in the new scene";
    EXPECT_EQ(CoroutineHandler::coroutinesOnScene()->gameObject().scene()->name(), "Two");
}

TEST_F(DeferredTest, StopByHandleByRoutineAndAllOnScene) {
    int by_handle = 0, by_routine = 0, on_scene = 0;
    auto handle = CoroutineHandler::Start(CountFrames(&by_handle), true);
    auto routine = engine::MakeRoutine(CountFrames(&by_routine));
    CoroutineHandler::Start(routine, false);
    CoroutineHandler::StartOnScene(CountFrames(&on_scene));
    Frames(1);
    CoroutineHandler::Stop(handle);
    CoroutineHandler::Stop(routine);
    CoroutineHandler::StopAllOnScene();
    // Stopping a default-constructed handle has to be harmless.
    CoroutineHandler::Stop(engine::Coroutine{});
    Frames(3);
    // One step at the start and one in the single frame before the stop make 2; the three frames
    // after it must add nothing.
    EXPECT_EQ(by_handle, 2);
    EXPECT_EQ(by_routine, 2);
    EXPECT_EQ(on_scene, 2);
}

TEST_F(DeferredTest, WaitCallsBackAfterTheWaitAndRepeatsUntilStopped) {
    int once = 0, repeated = 0;
    CoroutineHandler::Start(engine::WaitForSeconds{0.5f}, [&once] { ++once; });
    auto repeating = CoroutineHandler::Start(
        engine::WaitForSeconds{0.25f}, [&repeated] { ++repeated; }, false, true);
    // Frame 29 is one short of the 0.5 s wait, while the 0.25 s wait has ended once, on frame 15.
    Frames(29);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 1);
    Frames(1);
    EXPECT_EQ(once, 1) << "0.5 s at 60 frames a second ends on frame 30";
    // Each period starts when the previous callback ran: frames 15, 30, 45, 60, 75, 90.
    Frames(70);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 6);
    CoroutineHandler::Stop(repeating);
    // Four more periods would fit into these 60 frames, so an unchanged count shows that the stop
    // took hold.
    Frames(60);
    EXPECT_EQ(repeated, 6);
}

TEST_F(DeferredTest, FailingWaitCallbackIsLoggedAndARepeatingWaitGoesOn) {
    int calls = 0;
    CoroutineHandler::Start(
        engine::WaitForSeconds{0.1f},
        [&calls] {
            ++calls;
            throw std::runtime_error("bad tick");
        },
        false, true);
    Frames(40);
    EXPECT_EQ(calls, 6) << "every 0.1 s: frames 6, 12, ..., 36";
    // A throw must not end the repetition, and each failed call leaves its own entry, so the
    // entries equal the calls.
    EXPECT_EQ(log_->Count(engine::LogType::Exception, "CoroutineHandler"),
              static_cast<std::size_t>(calls));
}

TEST_F(DeferredTest, RealtimeWaitsIgnoreTheTimeScale) {
    struct Case {
        bool realtime;
        bool expect_called;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.realtime ? "realtime" : "scaled");
        // At scale 0 scaled time stands still. The 40 frames still pass about 0.67 s of real time,
        // enough for the 0.5 s realtime wait.
        engine::Time::set_timeScale(0);
        bool called = false;
        CoroutineHandler::Start(std::make_shared<CoroutineHandler::Wait>(
            0.5f, [&called] { called = true; }, false, c.realtime));
        Frames(40);
        EXPECT_EQ(called, c.expect_called);
        // The scaled wait has not finished and its callback still refers to `called`, so the reset
        // is done while that local is alive. It also keeps the time scale of 0 from reaching later
        // code.
        engine::StaticReset::ResetAll();
    }
}

// Finishes on its first step without yielding, so waiting for it takes no time.
engine::Routine EndsAtOnce() { co_return; }

TEST_F(DeferredTest, RepeatingWaitOnARoutineThatEndsAtOnceDoesNotSpin) {
    int calls = 0;
    CoroutineHandler::Start(
        engine::MakeRoutine(EndsAtOnce()), [&calls] { ++calls; }, false, true);
    Frames(5);
    EXPECT_GE(calls, 1);
    // The bound is one callback at the start plus one in each of the five frames. A repetition
    // that restarted the finished routine without yielding would never return from the step.
    EXPECT_LE(calls, 6) << "at most one callback per frame";
}

// ---- DelayedCallHandler and CoroutineExtensions --------------------------------------------

TEST_F(DeferredTest, InvokeWithoutDelayGoesThroughTheNextFrameQueue) {
    int calls = 0;
    // A null handle means that no coroutine was started; the call sits in the next-frame queue,
    // which is why the agent exists on the following line.
    EXPECT_EQ(DelayedCallHandler::Invoke(
                  nullptr, [&calls] { ++calls; }, 0),
              nullptr);
    EXPECT_TRUE(NextFrameCall::Instance() != nullptr);
    Frames(1);
    EXPECT_EQ(calls, 1);
    Frames(1);
    // 0.001 s is shorter than the 1/60 s (about 0.017 s) of the last frame, so it is treated like
    // no delay.
    EXPECT_EQ(DelayedCallHandler::Invoke(
                  nullptr, [&calls] { ++calls; }, 0.001f),
              nullptr)
        << "below the last frame's duration";
    // A delay longer than a frame gets a coroutine and therefore a handle.
    EXPECT_NE(DelayedCallHandler::Invoke(
                  nullptr, [&calls] { ++calls; }, 0.5f),
              nullptr);
    Frames(1);
    EXPECT_EQ(calls, 2);
    // Brings the count to frame 31, one short of the 30 frames that 0.5 s needs from frame 2.
    Frames(28);
    EXPECT_EQ(calls, 2);
    Frames(1);
    EXPECT_EQ(calls, 3) << "0.5 s after frame 2 is frame 32";
}

TEST_F(DeferredTest, DelayedCallsAndRepeatingInvokes) {
    int real = 0, scaled = 0, repeating = 0;
    // Separates the two clocks: 0.5 s of real time is 30 frames, while 0.5 s of scaled time takes
    // 60.
    engine::Time::set_timeScale(0.5f);
    DelayedCallHandler::DelayedCall([&real] { ++real; }, 0.5f);
    DelayedCallHandler::DelayedCallScaled([&scaled] { ++scaled; }, 0.5f);
    auto handle = DelayedCallHandler::InvokeRepeating(
        nullptr, [&repeating] { ++repeating; }, 0.5f, true, true);
    Frames(29);
    EXPECT_EQ(real, 0);
    Frames(1);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(scaled, 0) << "half speed: the scaled call needs a second of real time";
    EXPECT_EQ(repeating, 1) << "the first repeat comes after one period";
    Frames(29);
    EXPECT_EQ(scaled, 0);
    Frames(1);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(repeating, 2);
    DelayedCallHandler::StopDelayedCall(handle);
    // Unstopped, the repeating call would fire twice more, on frames 90 and 120.
    Frames(60);
    EXPECT_EQ(repeating, 2);
    EXPECT_EQ(real, 1);
}

TEST_F(DeferredTest, InvokeRejectsBadArguments) {
    struct Case {
        const char* name;
        bool repeating;
        bool null_callback;
        // Passed as the repeat rate or, for plain Invoke, as the delay.
        float rate;
        const char* param;
    };
    const Case cases[] = {
        {"Invoke null", false, true, 1, "callback"},
        {"InvokeRepeating null", true, true, 1, "callback"},
        {"InvokeRepeating zero rate", true, false, 0, "repeat_rate"},
        {"InvokeRepeating negative rate", true, false, -1, "repeat_rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for the null rows, which is the bad argument they test.
        engine::Action callback;
        if (!c.null_callback) callback = [] {};
        try {
            if (c.repeating) {
                DelayedCallHandler::InvokeRepeating(nullptr, callback, c.rate);
            } else {
                DelayedCallHandler::Invoke(nullptr, callback, c.rate);
            }
            // Reached when the call returns instead of throwing, which would otherwise let the
            // case pass unnoticed.
            ADD_FAILURE() << "no error raised";
        } catch (const DelayedCallHandler::ArgumentError& e) {
            EXPECT_EQ(e.paramName(), c.param);
            if (std::string(c.param) == "repeat_rate") {
                // Holds for the row with -1 too: zero and negative rates share one message.
                EXPECT_NE(std::string(e.what()).find("cannot be zero"), std::string::npos);
            }
        }
    }
}

// Takes n + 1 steps, since the step after the last yield is the one that ends it.
engine::Routine FramesThenEnd(int n) {
    for (int i = 0; i < n; ++i) co_yield nullptr;
}

TEST_F(DeferredTest, OnCompleteFollowsTheTargetAndKillStopsIt) {
    bool done = false;
    auto target = CoroutineHandler::Start(FramesThenEnd(3));
    Brumo::CoroutineExtensions::OnComplete(target, [&done] { done = true; });
    // With n = 3 the start and these two frames use up the three yields. The next frame ends the
    // target, and the completion callback follows it.
    Frames(2);
    EXPECT_FALSE(done);
    Frames(3);
    EXPECT_TRUE(done);

    bool killed_done = false;
    // Far more yields than the frames stepped here, so the completion seen below can come from
    // Kill and not from a natural end.
    auto endless = CoroutineHandler::Start(FramesThenEnd(1000));
    Brumo::CoroutineExtensions::OnComplete(
        endless, [&killed_done] { killed_done = true; }, true);
    Brumo::CoroutineExtensions::Kill(endless);
    Frames(3);
    EXPECT_FALSE(endless->running());
    EXPECT_TRUE(killed_done) << "a killed routine has finished";
}

// ---- DoSmoothInstruction --------------------------------------------------------------------

TEST_F(DeferredTest, SmoothScalarLoops) {
    struct Case {
        const char* name;
        int loops;
        bool yoyo;
        int frames;
        std::vector<float> reached;  // values at which the change hit an end
        int completions;
    };
    // 0 -> 1 over 0.1 s at 60 frames/s: six steps per run (the last one lands on the end).
    const Case cases[] = {
        {"no loop", 1, false, 30, {1}, 1},
        {"yoyo three times", 3, true, 60, {1, 0, 1}, 1},
        {"restart endlessly", -1, false, 60, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
    };
    Frames(1);  // the first step runs at start, with the last frame's time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> ends;
        int completions = 0;
        auto smooth = DoSmoothInstruction::Create(0, 1, 0.1f, [&ends](float v) {
            // The exact comparison works because a run lands precisely on its end value. The
            // starting 0 is not reported, so the first row records just {1}.
            if (v == 0 || v == 1) ends.push_back(v);
        });
        smooth->SetLoop(c.loops, c.yoyo).OnComplete([&completions] { ++completions; });
        auto handle = CoroutineHandler::Start(smooth);
        Frames(c.frames);
        // Endless runs are counted over what fits in the frames.
        if (c.loops < 0) {
            // 60 frames at six steps a run hold about ten runs; 8 leaves slack for where the steps
            // fall.
            EXPECT_GE(ends.size(), 8u);
            EXPECT_TRUE(handle->running());
        } else {
            EXPECT_EQ(ends, c.reached);
            EXPECT_FALSE(handle->running());
        }
        EXPECT_EQ(completions, c.completions);
        // Needed for the endless row: its callbacks refer to `ends` and `completions`, which go
        // out of scope here.
        CoroutineHandler::Stop(handle);
    }
}

TEST_F(DeferredTest, SmoothWithoutDurationReportsTheTargetAtOnce) {
    std::vector<float> seen;
    bool completed = false;
    auto smooth = DoSmoothInstruction::Create(3, 7, 0, [&seen](float v) { seen.push_back(v); });
    smooth->OnComplete([&completed] { completed = true; });
    // Stepped by hand, without the handler or a frame. One step reports the target, calls the
    // completion and returns false; the start value 3 is not reported.
    EXPECT_FALSE(smooth->MoveNext());
    EXPECT_EQ(seen, (std::vector<float>{7}));
    EXPECT_TRUE(completed);
}

TEST_F(DeferredTest, SmoothVectorMovesAlongTheLineAndFromRunsBackwards) {
    std::vector<engine::Vector3> seen;
    auto forward =
        DoSmoothInstruction::Create(engine::Vector3{0, 0, 0}, engine::Vector3{3, 4, 0}, 0.5f,
                                    [&seen](engine::Vector3 v) { seen.push_back(v); });
    // The line from the origin to (3, 4, 0) is 5 long, and 5 units in 0.5 s make a speed of 10
    // units a second.
    EXPECT_FLOAT_EQ(forward->multiplier, 10);
    Frames(1);  // a frame time for the steps
    // The world is not stepped in this loop, so each MoveNext uses the last frame's time again: 10
    // / 60, about 0.17 units along the line.
    while (forward->MoveNext()) {
    }
    // With at least two values, the first is a point on the way and not the end, which gives the
    // slope check its meaning.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_NEAR(seen[0].y / seen[0].x, 4.0 / 3.0, 1e-4) << "on the straight line";
    EXPECT_EQ(seen.back(), (engine::Vector3{3, 4, 0}));

    std::vector<float> back;
    auto reversed =
        DoSmoothInstruction::Create(0, 1, 0.05f, [&back](float v) { back.push_back(v); });
    reversed->From().SetLoop(2, false);
    while (reversed->MoveNext()) {
    }
    ASSERT_FALSE(back.empty());
    // The reversed change starts from 1 but first reports a value after one step, about 0.67 at 20
    // units a second.
    EXPECT_LT(back.front(), 1);
    EXPECT_EQ(back.back(), 0);
    const auto restarts = std::count(back.begin(), back.end(), 0.0f);
    // 0.05 s is three steps, so two loops report about 0.67, 0.33, 0 twice over and land on 0
    // twice.
    EXPECT_EQ(restarts, 2) << "a restarted loop runs the reversed change again, from 1";
}

TEST_F(DeferredTest, SmoothInUnscaledTimeRunsWhilePaused) {
    engine::Time::set_timeScale(0);
    float scaled = 0, unscaled = 0;
    CoroutineHandler::Start(
        DoSmoothInstruction::Create(0, 1, 0.5f, [&scaled](float v) { scaled = v; }));
    auto realtime = DoSmoothInstruction::Create(0, 1, 0.5f, [&unscaled](float v) { unscaled = v; });
    // Set before Start, because the first step is taken there and already needs the right clock.
    realtime->SetUnscaleTime(true);
    CoroutineHandler::Start(realtime);
    // Ten frames more than the 30 that 0.5 s of unscaled time takes, so the unscaled change has
    // landed on 1 while the scaled one has not moved.
    Frames(40);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(unscaled, 1);
}

}  // namespace
