/*
 * Checks the advert SDK's events when they are delivered on its own worker thread instead of the
 * main one. The test thread drives a simulator to load, show and close adverts, while listeners
 * report back through a locked inbox or atomic flags, for which the test waits with a time limit.
 * The cases cover the order of delivery, handing work over to the main thread, removing listeners
 * while events are running, and stopping the worker on reset.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/io/resources.h"
#include "sim/ads_sdk.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using namespace sdk::ads;
using namespace sim::ads;
using sim::ads::Ads;
using namespace std::chrono_literals;

// Lines heard on any thread, with a wait that fails instead of hanging.
class Inbox {
public:
    // Line and thread id are added under one lock, so both lists have the same length and the same
    // index belongs to the same event.
    void Push(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is checked under the lock before waiting, so lines pushed earlier are not
        // missed and a wake-up without new lines does not end the wait. The result is false after
        // five seconds.
        return changed_.wait_for(lock, 5s, [&] { return lines_.size() >= count; });
    }
    // Returns a copy, because the worker may push again as soon as the lock is released.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::thread::id> threads_;
};

class AdsSdkThreadTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Resources::SetRoot(no_resources_.path());
        Ads::settings().deliver_events_on_main_thread = false;  // the SDK's own thread
        // Banners are left out so that their events do not mix with the expected ones, and an
        // interval of 0 lets interstitials follow one another at once.
        Ads::preset().banner_size = AdSize::None;
        Ads::settings().interstitial_interval = 0;
    }

    // Members, not locals: the fixture's reset joins the worker before they are destroyed.
    Inbox inbox_;
    std::atomic<bool> flag_a_{false};
    std::atomic<bool> flag_b_{false};
    // An empty resource folder: the built-in defaults, whatever the working folder holds.
    testing_support::TempDir no_resources_{"brumo-ads-none"};

    // The adverts are made ready before the caller adds its listeners, so tests that use this
    // helper do not look at the load events.
    static std::shared_ptr<Manager> BuildReady() {
        auto m = Ads::BuildManager()
                     .WithEnabledFormats(AdFlags::Interstitial | AdFlags::Rewarded)
                     .Initialize()
                     .manager;
        EXPECT_TRUE(m);
        Simulator::MakeReadyNow();
        return m;
    }
};

TEST_F(AdsSdkThreadTest, WorkerDeliveryKeepsOrderOffTheMainThread) {
    Inbox& inbox = inbox_;
    auto m = Ads::BuildManager()
                 .WithEnabledFormats(AdFlags::Interstitial | AdFlags::Rewarded)
                 .Initialize()
                 .manager;
    ASSERT_TRUE(m);
    // These listeners are added before MakeReadyNow, which triggers the loads. Added after it,
    // they could miss the two Loaded lines.
    m->OnLoadedAd += [&](AdType t) { inbox.Push("Loaded " + std::string(NameOf(t))); };
    m->interstitial.OnShown += [&] { inbox.Push("Shown"); };
    m->interstitial.OnImpression +=
        [&](const AdMetaData& meta) { inbox.Push("Impression " + meta.network); };
    m->interstitial.OnClosed += [&] { inbox.Push("Closed"); };
    Simulator::MakeReadyNow();
    m->ShowInterstitial();
    Simulator::CloseFullscreen();
    ASSERT_TRUE(inbox.WaitFor(5));
    EXPECT_EQ(inbox.lines(),
              (std::vector<std::string>{"Loaded Interstitial", "Loaded Rewarded", "Shown",
                                        "Impression SimNetAlpha", "Closed"}));
    const auto threads = inbox.threads();
    // All events must come from one and the same thread, and not from the test's. A pool of
    // workers could not promise the order checked above.
    for (const auto& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
}

TEST_F(AdsSdkThreadTest, ListenerThatPostsToTheMainThreadIsHeardOnTheNextFrame) {
    auto m = BuildReady();
    std::atomic<bool>& posted = flag_a_;
    std::atomic<bool>& ran_on_main = flag_b_;
    m->interstitial.OnShown += [&] {
        engine::MainThread::Post([this] { flag_b_ = engine::MainThread::IsMainThread(); });
        // Set after Post, so once the test sees this flag the task is already queued and the next
        // frame is sure to find it.
        posted = true;
    };
    m->ShowInterstitial();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!posted && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(posted);
    // The posted task must still be waiting here: it runs when the main thread steps the world,
    // not on the thread that posted it.
    EXPECT_FALSE(ran_on_main);
    engine::World::Get().Step(0.1);
    EXPECT_TRUE(ran_on_main);
}

TEST_F(AdsSdkThreadTest, RemoveWaitsForADeliveryInProgress) {
    auto m = BuildReady();
    std::atomic<bool>& entered = flag_a_;
    std::atomic<bool>& finished = flag_b_;
    SdkEvent<>::Listener slow = [&] {
        entered = true;
        // The pause keeps the call running long enough for the main thread to ask for the removal
        // in the middle of it. The flag set afterwards tells whether the removal waited.
        std::this_thread::sleep_for(100ms);
        finished = true;
    };
    m->interstitial.OnShown += slow;
    m->ShowInterstitial();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(entered);
    // The same listener object is used for adding and removing, since a lambda written out again
    // would be a different listener.
    m->interstitial.OnShown -= slow;
    // Once Remove has returned the listener's object may go away: the call must be over.
    EXPECT_TRUE(finished);
    EXPECT_EQ(m->interstitial.OnShown.size(), 0u);
}

TEST_F(AdsSdkThreadTest, ListenerMayRemoveItselfOnTheWorker) {
    auto m = BuildReady();
    Inbox& inbox = inbox_;
    // Declared before it is assigned because the lambda refers to the variable itself in order to
    // remove it.
    SdkEvent<>::Listener once;
    once = [&] {
        m->interstitial.OnClosed -= once;  // on the worker: must not wait for itself
        inbox.Push("closed");
    };
    m->interstitial.OnClosed += once;
    // The second round shows that the removal worked: a listener still in place would push
    // "closed" twice.
    for (int i = 0; i < 2; ++i) {
        m->ShowInterstitial();
        Simulator::CloseFullscreen();
        Simulator::MakeReadyNow();
    }
    // Delivery is first in, first out: once this is heard, both closes have been delivered.
    m->rewarded.OnShown += [&] { inbox.Push("rewarded shown"); };
    m->ShowRewardedAd();
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.lines(), (std::vector<std::string>{"closed", "rewarded shown"}));
}

TEST_F(AdsSdkThreadTest, ResetStopsDeliveryAndJoinsTheWorker) {
    auto m = BuildReady();
    // A static outlives the test body, so a call still running on the worker has a valid counter
    // to write to. It keeps its value between repeated runs, hence the reset to 0.
    static std::atomic<int> calls{0};
    calls = 0;
    m->interstitial.OnShown += [] {
        std::this_thread::sleep_for(5ms);
        ++calls;
    };
    // The listener sleeps 5 ms each time, so 50 showings queue up at least 250 ms of work, and the
    // reset comes while most of it is still waiting.
    for (int i = 0; i < 50; ++i) {
        m->ShowInterstitial();
        Simulator::CloseFullscreen();
        Simulator::MakeReadyNow();
    }
    engine::StaticReset::ResetAll();
    const int after_reset = calls.load();
    // A worker still running could make up to ten more calls in this time, so an unchanged count
    // shows that delivery ended when the reset returned.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), after_reset);
    EXPECT_LT(after_reset, 50);  // what was still queued was dropped
}

}  // namespace
