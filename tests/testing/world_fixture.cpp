#include "testing/world_fixture.h"

#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "sim/install.h"

namespace testing_support {

void LogFixture::SetUp() {
    engine::StaticReset::ResetAll();
    // The framework under test reaches its SDKs through sdk/; headless, the simulations answer.
    sim::InstallAll();
    engine::MainThread::BindToCurrentThread();
    engine::MainThread::Clear();
    engine::Log::ClearSinks();
    log_ = std::make_shared<engine::CaptureSink>();
    engine::Log::AddSink(log_);
}

void LogFixture::TearDown() {
    engine::Log::ClearSinks();
    engine::MainThread::Clear();
    engine::StaticReset::ResetAll();
}

}  // namespace testing_support
