#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/remote_config.h"
#include "engine/core/main_thread.h"
#include "sim/services.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::Services::RemoteConfig;
using testing_support::Frame;

class RemoteConfigMtTest : public testing_support::LogFixture {};

// Subscribers on other threads race the SDK thread that ends the fetch: every callback runs
// exactly once, on the main thread, whether it subscribed before or after the end.
TEST_F(RemoteConfigMtTest, CallbacksSubscribedWhileTheFetchEndsAreNeverLost) {
    auto& rc = sim::services::Simulator::simulation().remote_config;
    rc.activate_delay = 0;
    rc.fetch_delay = 0.05;
    RemoteConfig::IService& service = RemoteConfig::GetService();

    constexpr int kThreads = 4;
    std::atomic<int> attempts{0};
    std::atomic<int> calls{0};
    std::atomic<int> off_main{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Keeps subscribing across the end of the fetch, and a few times after it.
            int after_done = 0;
            while (after_done < 5) {
                if (service.isDone()) ++after_done;
                attempts.fetch_add(1);
                // Off the main thread only the subscription is allowed; a late one is called
                // back here at once, as RemoteConfig::Update does on the main thread.
                if (!service.SubscribeUpdated([&] {
                        if (!engine::MainThread::IsMainThread()) off_main.fetch_add(1);
                        calls.fetch_add(1);
                    }))
                    calls.fetch_add(1);
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 120 && !RemoteConfig::IsUpdated(); ++i) Frame();
    for (auto& thread : threads) thread.join();
    Frame();
    Frame();
    EXPECT_TRUE(RemoteConfig::IsUpdated());
    EXPECT_EQ(calls.load(), attempts.load());
    EXPECT_EQ(off_main.load(), 0);
}

}  // namespace
