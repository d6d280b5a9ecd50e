/*
 * Checks how the device identifier is created, stored and found again. The first request makes one
 * and writes it to a file in the persistent data folder; later requests in the same run reuse the
 * value held in memory, and a new run reads the file. The tests therefore steer two things, the
 * data path and the static state, and a reset stands for a process restart. A damaged file, a
 * folder that cannot be written and a value set by the headless back end are the special cases.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "headless/headless.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::SystemInfo;

class DeviceIdentifierTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The path lies inside this test's temporary folder, so no identifier from another run can
        // be found there.
        Application::state().persistent_data_path = (dir_.path() / "data").string();
    }
    // A new process on the same device: the statics are gone, the data folder stays.
    void Restart() {
        engine::StaticReset::ResetAll();
        // The reset also clears the data path, so it has to be set again before the identifier is
        // next asked for.
        Application::state().persistent_data_path = (dir_.path() / "data").string();
    }
    fs::path File() const { return dir_.path() / "data" / SystemInfo::kIdentifierFile; }

    testing_support::TempDir dir_{"brumo-device-id"};
};

TEST_F(DeviceIdentifierTest, IsMadeOnceAndKeptAcrossRestarts) {
    const std::string first = SystemInfo::deviceUniqueIdentifier();
    EXPECT_TRUE(SystemInfo::IsIdentifier(first)) << first;
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), first);
    EXPECT_TRUE(fs::exists(File()));
    // No temporary file may stay behind next to the finished one.
    EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
    Restart();
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), first);

    // Another device (another data folder) gets another identifier.
    Application::state().persistent_data_path = (dir_.path() / "other").string();
    // The identifier is also held in memory, so changing the path alone would still return the
    // first one.
    Application::state().device_unique_identifier.clear();
    EXPECT_NE(SystemInfo::deviceUniqueIdentifier(), first);
}

TEST_F(DeviceIdentifierTest, ABrokenFileIsReplacedWithAWarning) {
    fs::create_directories(File().parent_path());
    std::ofstream(File()) << "not an identifier\n";
    const std::string id = SystemInfo::deviceUniqueIdentifier();
    EXPECT_TRUE(SystemInfo::IsIdentifier(id));
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "holds no device identifier"));
    // Only a restart proves that the replacement reached the file; without it the value in memory
    // would answer.
    Restart();
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
}

TEST_F(DeviceIdentifierTest, AnUnwritableFolderKeepsTheIdentifierForTheRun) {
    // A plain file where the folder should be: nothing can be written below it.
    std::ofstream(dir_.path() / "blocked") << "x";
    Application::state().persistent_data_path = (dir_.path() / "blocked").string();
    const std::string id = SystemInfo::deviceUniqueIdentifier();
    EXPECT_TRUE(SystemInfo::IsIdentifier(id));
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "lasts for this run only"));
}

TEST_F(DeviceIdentifierTest, TheHeadlessBackEndSetsIt) {
    engine::headless::HeadlessBackend backend;
    backend.SetDeviceUniqueIdentifier("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), "0123456789abcdef0123456789abcdef");
    // A value set through the back end is answered from memory and never written to the data
    // folder.
    EXPECT_FALSE(fs::exists(File()));
}

}  // namespace
