#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "core/ads_interop.h"
#include "engine/core/main_thread.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "sim/ads_sdk.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AdsManager;
using sim::ads::Ads;

class AdsManagerThreadTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Resources::SetRoot(no_resources_.path());
        Ads::settings().interstitial_interval = 0;
        Ads::simulation().fullscreen_seconds = 1;
    }

    // Written on the main thread only, read after the fixture joined nothing: plain members.
    std::vector<std::string> heard_;
    // An empty resource folder: the built-in defaults, whatever the working folder holds.
    testing_support::TempDir no_resources_{"brumo-ads-none"};
    bool all_on_main_ = true;
    void Hear(std::string line) {
        all_on_main_ = all_on_main_ && engine::MainThread::IsMainThread();
        heard_.push_back(std::move(line));
    }
};

// A game may switch the SDK back to its own thread; the framework still hears everything on the
// main thread, in the SDK's order.
TEST_F(AdsManagerThreadTest, EventsFromTheSdkWorkerReachListenersOnTheMainThread) {
    AdsManager::CreateManager();
    ASSERT_TRUE(AdsManager::current());
    Ads::settings().deliver_events_on_main_thread = false;
    sim::ads::Simulator::MakeReadyNow();
    engine::World::Get().Step(0.1);

    AdsManager::OnRewardedComplete += [this] { Hear("complete"); };
    AdsManager::OnRewardedClosed += [this] { Hear("closed"); };
    ASSERT_TRUE(
        AdsManager::TryShowRewardedVideoAd([this] { Hear("success"); }, [this] { Hear("fail"); }));

    // Wall-clock guard: fail instead of hanging when a callback never arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (heard_.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        engine::World::Get().Step(0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(heard_, (std::vector<std::string>{"success", "complete", "closed"}));
    EXPECT_TRUE(all_on_main_);
    EXPECT_FALSE(Brumo::ADS::Core::AdsInterop::isFullscreenAdVisible());
}

}  // namespace
