/*
 * Stresses the two ways of handing work to the main thread, NextFrameCall and
 * MainThreadDispatcher, by calling them from eight workers at once. The main thread steps the
 * world so that the queued callbacks run, and a counter per callback shows whether it was lost,
 * repeated or run on the wrong thread. A second test checks that one function queued many times as
 * a one-time call runs once.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/next_frame_call.h"
#include "engine/core/main_thread.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::NextFrameCall;

constexpr int kCallers = 8;
constexpr int kCallsPerCaller = 5000;

// Fails instead of hanging when callbacks never arrive.
constexpr auto kDeadline = std::chrono::seconds(30);

class NextFrameCallThreadsTest : public testing_support::LogFixture {};

// Touched on the main thread only, by the callbacks.
std::vector<int>* g_hits = nullptr;
int g_off_main = 0;
std::thread::id g_main;

// The counters are plain ints, which is enough only as long as callbacks stay on the main thread;
// a stray one is counted in g_off_main.
void Record(int slot) {
    if (std::this_thread::get_id() != g_main) ++g_off_main;
    ++(*g_hits)[static_cast<std::size_t>(slot)];
}

TEST_F(NextFrameCallThreadsTest, AddFromEightThreadsLosesNothingAndRunsEachOnceOnTheMainThread) {
    std::vector<int> hits(kCallers * kCallsPerCaller, 0);
    g_hits = &hits;
    g_off_main = 0;
    g_main = std::this_thread::get_id();
    // No agent may exist yet, otherwise the test would not cover its creation through a call made
    // off the main thread.
    ASSERT_EQ(NextFrameCall::Instance(), nullptr) << "the agent must come from a worker's Add";

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kCallers; ++t) {
        workers.emplace_back([t, &ready, &go, &finished] {
            // Each worker reports in and then spins until go is set, so that they all start adding
            // at about the same time and contend for the queues.
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kCallsPerCaller; ++i) {
                // Gives every callback its own counter: worker 2 at i = 10 uses slot 2 * 5000 + 10
                // = 10010.
                const int slot = t * kCallsPerCaller + i;
                if (i % 2 == 0) {
                    NextFrameCall::Add([slot] { Record(slot); });
                } else {
                    Brumo::MainThreadDispatcher::Enqueue([slot] { Record(slot); });
                }
            }
            finished.fetch_add(1);
        });
    }
    while (ready.load() < kCallers) std::this_thread::yield();
    go.store(true);

    // The main thread keeps stepping frames while the workers add, as a running game does.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    auto total = [&hits] {
        long sum = 0;
        for (int h : hits) sum += h;
        return sum;
    };
    // Finished workers are not enough, since their last callbacks may still be queued. The sum
    // must also reach 8 * 5000 = 40000.
    while (finished.load() < kCallers || total() < kCallers * kCallsPerCaller) {
        engine::World::Get().Step(1.0 / 60);
        if (std::chrono::steady_clock::now() > deadline) {
            go.store(true);
            // FAIL returns from the test, and destroying a thread that is still joinable
            // terminates the process. The workers also use locals of this function, so they must
            // end first.
            for (auto& w : workers) w.join();
            FAIL() << "only " << total() << " of " << kCallers * kCallsPerCaller
                   << " callbacks ran";
        }
    }
    for (auto& w : workers) w.join();
    // The extra frames give a callback that was queued twice the chance to run again and show up
    // as a count of 2.
    engine::World::Get().Step(1.0 / 60);
    engine::World::Get().Step(1.0 / 60);

    EXPECT_NE(NextFrameCall::Instance(), nullptr);
    EXPECT_EQ(g_off_main, 0);
    int wrong = 0;
    for (int h : hits) wrong += h != 1;
    EXPECT_EQ(wrong, 0) << "every callback runs exactly once";
    g_hits = nullptr;
}

int g_one_time_runs = 0;
void OneTime() { ++g_one_time_runs; }

TEST_F(NextFrameCallThreadsTest, OneTimeCallFromManyThreadsIsQueuedOnce) {
    g_one_time_runs = 0;
    NextFrameCall::CheckAgent();
    std::atomic<int> seen{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kCallers; ++t) {
        workers.emplace_back([&seen] {
            for (int i = 0; i < 200; ++i) {
                NextFrameCall::AddOneTimeCall(&OneTime);
                if (NextFrameCall::Contains(&OneTime)) seen.fetch_add(1);
            }
        });
    }
    for (auto& w : workers) w.join();
    // No frame is stepped while the workers run, so the call stays queued and each of the 1600
    // checks must find it.
    EXPECT_EQ(seen.load(), kCallers * 200);
    engine::World::Get().Step(1.0 / 60);
    engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(g_one_time_runs, 1);
}

}  // namespace
