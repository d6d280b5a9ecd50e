// The vibrator through the simulated plug-in bridge: the user's switch, platforms, and a plug-in
// that is missing or failing.

#include "audio/vibration.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "headless/headless.h"
#include "sim/vibration.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace vibration_test {

using Brumo::Vibration;
using engine::LogType;
using SimVibration = sim::Vibration;

// The simulated platform is Android and the preferences live in memory when a test body begins, so
// a test that says nothing more can reach the plug-in. A test that needs a preference file or
// another platform replaces these in its body.
class VibrationTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        backend_.SetPlatform(engine::RuntimePlatform::Android);
    }
    engine::headless::HeadlessBackend backend_;
};

TEST_F(VibrationTest, CallsReachThePlugInWhileEnabled) {
    EXPECT_TRUE(Vibration::IsEnabled());  // first start: default on
    Vibration::Vibrate(20);
    Vibration::VibratePattern({0, 100, 50, 100});
    Vibration::Cancel();
    const auto& calls = SimVibration::calls();
    // The size is asserted, not just expected, because the checks below index the three entries.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "Vibrate");
    EXPECT_EQ(std::get<std::int64_t>(calls[0].argument), 20);
    EXPECT_EQ(calls[1].method, "VibratePattern");
    EXPECT_EQ(std::get<std::vector<std::int64_t>>(calls[1].argument),
              (std::vector<std::int64_t>{0, 100, 50, 100}));
    EXPECT_EQ(calls[2].method, "Stop");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(calls[2].argument));
    // Three calls made one lookup: the class is found on first use and kept for the later calls.
    EXPECT_EQ(SimVibration::lookups(),
              (std::vector<std::string>{"com.brumoplugins.nativevibration.Vibration"}));
}

TEST_F(VibrationTest, SwitchedOffSurvivesARestart) {
    testing_support::TempDir dir("brumo-vibration");
    const std::string file = (dir.path() / "prefs.db").string();
    ASSERT_TRUE(engine::Prefs::OpenFile(file));
    std::vector<bool> heard;
    Vibration::AddVibroEnabled([&](bool on) { heard.push_back(on); });
    Vibration::SetEnabled(false, true);
    EXPECT_EQ(heard, std::vector<bool>{false});
    engine::World::Get().Step(1.0 / 60);  // saved on the next frame

    // The reset stands in for a restart: what the class held in static fields is dropped, so the
    // answer "off" below can come only from the reopened file. Preferences and platform are then
    // set up again, as at a fresh start.
    engine::StaticReset::ResetAll();
    ASSERT_TRUE(engine::Prefs::OpenFile(file));
    backend_.SetPlatform(engine::RuntimePlatform::Android);
    EXPECT_FALSE(Vibration::IsEnabled());
    Vibration::Vibrate(20);
    EXPECT_TRUE(SimVibration::calls().empty());
    // The switch is checked before the class is looked up, so a user who turned vibration off
    // causes no plug-in traffic.
    EXPECT_TRUE(SimVibration::lookups().empty());
    // The directory object goes out of scope when the test ends, so the file is closed first,
    // while its directory still exists.
    engine::Prefs::Close();
}

TEST_F(VibrationTest, OtherPlatformsTouchNeitherPreferencesNorThePlugIn) {
    backend_.SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    Vibration::Vibrate(20);
    Vibration::Cancel();
    // The state is still unknown, not invalid: a platform without support is not recorded as a
    // failed plug-in.
    EXPECT_EQ(Vibration::valid_state(), Vibration::code_unknown);
    EXPECT_TRUE(SimVibration::lookups().empty());
    EXPECT_FALSE(Vibration::IsAllowPlatform(engine::RuntimePlatform::IPhonePlayer));
    // The answer depends on the argument and not on the running platform, which is still the
    // iPhone here.
    EXPECT_TRUE(Vibration::IsAllowPlatform(engine::RuntimePlatform::Android));
}

TEST_F(VibrationTest, UnusablePlugInLatchesOffForTheRun) {
    for (auto mode : {SimVibration::ClassMode::Absent, SimVibration::ClassMode::Throwing}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The latch lasts for the run, so the second mode needs a reset or it would start out
        // already invalid.
        engine::StaticReset::ResetAll();
        engine::Prefs::OpenInMemory();
        backend_.SetPlatform(engine::RuntimePlatform::Android);
        SimVibration::SetMode(mode);
        // Lines from the previous mode are dropped, so the counts below belong to this turn alone.
        log_->Clear();
        Vibration::Vibrate(20);
        EXPECT_EQ(Vibration::valid_state(), Vibration::code_invalid);
        const std::size_t logged = log_->Count(
            LogType::Exception, "Vibration: com.brumoplugins.nativevibration.Vibration class not");
        // A class that is merely absent is quiet here, while a lookup that throws is logged once.
        EXPECT_EQ(logged, mode == SimVibration::ClassMode::Throwing ? 1u : 0u);
        Vibration::Vibrate(20);
        Vibration::VibratePattern({1, 2});
        EXPECT_EQ(SimVibration::lookups().size(), 1u);
        // The shorter text matches the earlier message too, so an unchanged count means the two
        // extra calls logged no exception of their own.
        EXPECT_EQ(log_->Count(LogType::Exception, "Vibration: "), logged);

        // The choice is still saved and announced, but vibration stays off until the next start.
        bool heard = false;
        Vibration::AddVibroEnabled([&](bool) { heard = true; });
        Vibration::SetEnabled(true, true);
        EXPECT_TRUE(heard);
        // The fallback of -1 tells a missing key from a stored 0, so a result of 1 proves that the
        // choice was written.
        EXPECT_EQ(engine::Prefs::GetInt("vibroEnabled", -1), 1);
        EXPECT_FALSE(Vibration::IsEnabled());
        EXPECT_TRUE(SimVibration::calls().empty());
    }
}

TEST_F(VibrationTest, FailingListenerIsLogged) {
    Vibration::AddVibroEnabled([](bool) { throw std::runtime_error("listener broke"); });
    // The exception must be caught inside this call. If it escaped, the test would end here, and
    // the checks that it was logged and that the switch still took effect would not run.
    Vibration::SetEnabled(false, false);
    EXPECT_TRUE(log_->Contains(LogType::Exception, "Vibration"));
    EXPECT_FALSE(Vibration::IsEnabled());
}

}  // namespace vibration_test
