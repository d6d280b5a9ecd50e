#include "engine/core/startup.h"

#include <gtest/gtest.h>

#include "analytics/analytics_startup.h"
#include "core/analytics_manager.h"
#include "core/awake_static.h"
#include "engine/io/prefs.h"
#include "sim/services.h"
#include "testing/world_fixture.h"

namespace {

using sim::services::Simulator;

class AnalyticsStartupTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        Brumo::RegisterAnalyticsInitialisers();
    }
    void TearDown() override {
        Brumo::AwakeStatic::enabled = true;
        LogFixture::TearDown();
    }
};

// With static start-up switched off only the guarded engine logger stays away; the SDK logger,
// the attribution hook and the update check are set up all the same.
TEST_F(AnalyticsStartupTest, OnlyTheGuardedInitialiserStopsWithStaticStartUpOff) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        TearDown();
        SetUp();
        Brumo::AwakeStatic::enabled = enabled;
        engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
        engine::Startup::Run(engine::StartupPhase::AfterFirstScene);
        Brumo::AnalyticsManager::Log("Started", "yes");
        EXPECT_EQ(Simulator::analyticsEvents().size(), 1u);
        EXPECT_EQ(Simulator::engineEvents().size(), enabled ? 1u : 0u);
        EXPECT_TRUE(log_->Contains(engine::LogType::Info, "Initialize Brumo Firebase Services"));
    }
}

}  // namespace
