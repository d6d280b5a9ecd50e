/*
 * Stress test for changing the list of analytics handlers from several threads while events are
 * being sent. The workers build their handlers, wait for a common start and then race; after they
 * are joined, one last event shows exactly which handlers remain. Each handler owns one counter,
 * so a lost or doubled subscription can be traced to its index.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/analytics_manager.h"
#include "engine/core/main_thread.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AnalyticsFields;
using Brumo::AnalyticsManager;
using Handler = engine::Delegate<AnalyticsManager::LogEventSignature>;

constexpr int kThreads = 8;
constexpr int kPerThread = 100;

class AnalyticsThreadsTest : public testing_support::LogFixture {};

// Eight threads subscribe and unsubscribe at once while the main thread keeps dispatching: no
// subscription may be lost to a racing swap, and every dispatch walks a whole, consistent list.
TEST_F(AnalyticsThreadsTest, SubscriptionsFromManyThreadsAreNeverLost) {
    // Handlers keep raw pointers to these counters, so the vector is sized once for all 800 and
    // must outlive every dispatch.
    std::vector<std::atomic<int>> hits(kThreads * kPerThread);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the rest is shared by reference and
        // lives until the join.
        workers.emplace_back([t, &hits, &ready, &go, &finished] {
            std::vector<Handler> mine;
            for (int i = 0; i < kPerThread; ++i) {
                // Each thread has its own block of 100: thread 3, handler 7 uses slot 307.
                std::atomic<int>* slot = &hits[static_cast<std::size_t>(t * kPerThread + i)];
                mine.emplace_back([slot](const std::string&, const AnalyticsFields&) {
                    slot->fetch_add(1, std::memory_order_relaxed);
                });
            }
            // Reported only after the handlers are built, so that the threads race on subscribing
            // and not on building.
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (const Handler& h : mine) AnalyticsManager::OnLogEvent += h;
            // Drop every odd one again.
            for (std::size_t i = 1; i < mine.size(); i += 2)
                AnalyticsManager::OnLogEvent -= mine[i];
            finished.fetch_add(1);
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go.store(true);
    int dispatches = 0;
    while (finished.load() < kThreads) {
        AnalyticsManager::Log("Race", "");
        ++dispatches;
    }
    for (auto& w : workers) w.join();
    engine::MainThread::Drain();  // the scene hook-up posted by the workers' first use

    // The race left arbitrary counts, so they are cleared once no worker is running and only the
    // final event is counted.
    for (auto& h : hits) h.store(0);
    AnalyticsManager::Log("Final", "");
    int subscribed = 0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Even positions stayed subscribed and must run exactly once; that makes 8 * 100 / 2 = 400
        // in total.
        const int expected = (i % kPerThread) % 2 == 0 ? 1 : 0;
        if (hits[i].load() != expected) ADD_FAILURE() << "handler " << i << " ran " << hits[i];
        subscribed += hits[i].load();
    }
    EXPECT_EQ(subscribed, kThreads * kPerThread / 2);
    EXPECT_GT(dispatches, 0);
}

}  // namespace
