// The pointer (press, move, release), the clipboard and the device's system information.

#include <limits>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "testing/world_fixture.h"

namespace {

using engine::Input;
using engine::Vector2;

class PointerTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Input::Install();
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    // D pressed this frame, H held, U released this frame, '.' up.
    static char State() {
        const bool down = Input::GetMouseButtonDown(0), held = Input::GetMouseButton(0),
                   up = Input::GetMouseButtonUp(0);
        if (down && held && !up) return 'D';
        if (up && !held && !down) return 'U';
        if (held && !down && !up) return 'H';
        if (!held && !down && !up) return '.';
        return '?';
    }
};

TEST_F(PointerTest, APressAndReleaseBetweenTwoFramesAreBothSeen) {
    Input::InjectPointerDown({10, 20});
    Input::InjectPointerMove({30, 40});
    Input::InjectPointerUp({30, 40});
    Frame();
    EXPECT_EQ(State(), 'D');
    // The move after the press waits with the release, so the release lands where it was made.
    EXPECT_EQ(Input::mousePosition().x, 10);
    Frame();
    EXPECT_EQ(State(), 'U');
    EXPECT_EQ(Input::mousePosition().x, 30);
    Frame();
    EXPECT_EQ(State(), '.');
    // Only button 0 exists; taps do not press it.
    Input::InjectTap({1, 1});
    Frame();
    EXPECT_EQ(State(), '.');
    EXPECT_FALSE(Input::GetMouseButton(1));
}

TEST_F(PointerTest, MovesWhileHeldApplyInOrderAndNonFinitePointsAreIgnored) {
    Input::InjectPointerDown({0, 0});
    Frame();
    Input::InjectPointerMove({5, 5});
    Input::InjectPointerMove({7, 9});
    Input::InjectPointerMove({std::numeric_limits<float>::quiet_NaN(), 0});
    Frame();
    EXPECT_EQ(State(), 'H');
    EXPECT_EQ(Input::mousePosition().x, 7);
    EXPECT_EQ(Input::mousePosition().y, 9);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "non-finite"));
    // A second press while held is no press.
    Input::InjectPointerDown({7, 9});
    Frame();
    EXPECT_EQ(State(), 'H');
}

TEST_F(PointerTest, ClipboardAndSystemInformationStartFreshAfterAReset) {
    engine::Clipboard::set_systemCopyBuffer("copied");
    engine::SystemInfo::state().device_model = "Phone X";
    EXPECT_EQ(engine::Clipboard::systemCopyBuffer(), "copied");
    engine::StaticReset::ResetAll();
    EXPECT_EQ(engine::Clipboard::systemCopyBuffer(), "");
    EXPECT_EQ(engine::SystemInfo::deviceModel(), "Brumo Headless Phone");
    EXPECT_GT(engine::SystemInfo::processorCount(), 0);
    EXPECT_GT(engine::SystemInfo::systemMemorySize(), 0);
}

}  // namespace
