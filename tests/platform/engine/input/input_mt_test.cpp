// Injection from other threads. Built into its own executable so it also runs under
// ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "testing/world_fixture.h"

namespace {

using engine::Input;
using engine::KeyCode;

class InputThreadsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Input::Install();
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
};

TEST_F(InputThreadsTest, InjectionFromAnotherThreadLandsOnTheNextFrame) {
    std::thread worker([] {
        Input::InjectKeyPress(KeyCode::Escape);
        Input::InjectTap({12, 34});
    });
    worker.join();
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape)) << "not before a frame applies it";
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    ASSERT_EQ(Input::pointerTaps().size(), 1u);
    EXPECT_EQ(Input::pointerTaps()[0], (engine::Vector2{12, 34}));
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(Input::pointerTaps().empty());
}

// Frames run while another thread injects: every tap arrives once, in order, and every press
// gives exactly one frame with the key down.
TEST_F(InputThreadsTest, ConcurrentInjectionsAreNeitherLostNorRepeated) {
    constexpr int kTaps = 2000;
    constexpr int kPresses = 200;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kTaps; ++i) {
            Input::InjectTap({static_cast<float>(i), 0});
            if (i % (kTaps / kPresses) == 0) Input::InjectKeyPress(KeyCode::Space);
        }
        done = true;
    });

    std::vector<float> taps;
    int downs = 0;
    const auto frame = [&] {
        Frame();
        for (const auto& tap : Input::pointerTaps()) taps.push_back(tap.x);
        if (Input::GetKeyDown(KeyCode::Space)) ++downs;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) frame();
    worker.join();
    // Presses queued faster than frames run take two frames each: give them all time to land.
    for (int i = 0; i < 2 * kPresses + 2; ++i) frame();
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(kTaps));
    for (int i = 0; i < kTaps; ++i) ASSERT_EQ(taps[i], static_cast<float>(i)) << "tap " << i;
    EXPECT_EQ(downs, kPresses);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space)) << "every press ends released";
}

}  // namespace
