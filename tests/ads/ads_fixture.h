#pragma once

#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "core/brumo_debug.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "sim/ads_sdk.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace ads_testing {

// A clean world with the simulated SDK on its built-in defaults, quick delays, events delivered
// on the main thread, and the ADS log category on, so its info lines can be checked.
class AdsFixture : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Resources::SetRoot(no_resources_.path());
        Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::ADS, true);
        sim::ads::Simulation& sim = sim::ads::Ads::simulation();
        sim.init_delay = 0.5;
        sim.load_delay = 1;
        sim.fullscreen_seconds = 3;
    }

    static void Frame(double dt = 0.1) { engine::World::Get().Step(dt); }
    static void RunFor(double seconds) {
        const double end = engine::Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (engine::Time::unscaledTimeAsDouble() < end) Frame();
    }
    // Creates the managers and lets every advert load and the interstitial interval pass.
    static void CreateReady() {
        Brumo::AdsManager::CreateManager();
        ASSERT_TRUE(Brumo::AdsManager::current());
        sim::ads::Simulator::MakeReadyNow();
        Frame();
        sim::ads::Simulator::MakeReadyNow();
        Frame();
        RunFor(sim::ads::Ads::InterstitialIntervalLeft() + 0.1);
    }

    [[nodiscard]] bool Logged(engine::LogType type, std::string_view text) const {
        return log_->Contains(type, text);
    }

    // An empty resource folder: the built-in defaults, whatever the working folder holds.
    testing_support::TempDir no_resources_{"brumo-ads-none"};
};

}  // namespace ads_testing
