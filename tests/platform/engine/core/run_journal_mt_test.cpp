// The main-thread queue under a run journal: a recording notes where other threads' calls ran in
// a drain; a replay holds them back to the drain, and the place, the recording noted.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "testing/world_fixture.h"

namespace {

namespace MainThread = engine::MainThread;

class QueueJournal final : public engine::RunJournal {
public:
    bool replay = false;
    std::vector<std::vector<engine::JournalForeignCall>> drained;
    std::vector<std::vector<engine::JournalForeignCall>> plans;  // one per drain, in order

    [[nodiscard]] bool replaying() const override { return replay; }
    void Drained(const std::vector<engine::JournalForeignCall>& foreign) override {
        drained.push_back(foreign);
    }
    std::vector<engine::JournalForeignCall> PlannedForeign() override {
        if (plans.empty()) return {};
        auto plan = plans.front();
        plans.erase(plans.begin());
        return plan;
    }
};

class MainThreadJournalTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        MainThread::BindToCurrentThread();
        engine::RunJournal::Install(&journal_);
    }
    void TearDown() override {
        engine::RunJournal::Install(nullptr);
        MainThread::Clear();
        LogFixture::TearDown();
    }
    void Post(const std::string& name) {
        MainThread::Post([this, name] { ran_.push_back(name); });
    }
    void PostFromThread(const std::string& name, std::uint8_t origin = 0) {
        std::thread([this, name, origin] {
            MainThread::SetThreadOrigin(origin);
            MainThread::Post([this, name] { ran_.push_back(name); });
        }).join();
    }
    QueueJournal journal_;
    std::vector<std::string> ran_;
};

TEST_F(MainThreadJournalTest, ARecordingNotesWhereOtherThreadsCallsRan) {
    Post("main 1");
    PostFromThread("worker", 7);
    Post("main 2");
    MainThread::Drain();
    MainThread::Drain();  // nothing queued: nothing noted
    EXPECT_THAT(ran_, testing::ElementsAre("main 1", "worker", "main 2"));
    ASSERT_EQ(journal_.drained.size(), 1u);
    EXPECT_THAT(journal_.drained[0], testing::ElementsAre(engine::JournalForeignCall{1, 7}));
}

TEST_F(MainThreadJournalTest, AReplayHoldsOtherThreadsCallsToTheirRecordedDrainAndPlace) {
    journal_.replay = true;
    // The worker's call arrived early this time; the recording ran it in the second drain,
    // first.
    PostFromThread("worker");
    Post("main 1");
    journal_.plans = {{}, {{0, 0}}};
    MainThread::Drain();
    EXPECT_THAT(ran_, testing::ElementsAre("main 1"));
    Post("main 2");
    MainThread::Drain();
    EXPECT_THAT(ran_, testing::ElementsAre("main 1", "worker", "main 2"));
}

// Two threads raced: this time the store's answer came before the advert's, which the
// recording ran a drain earlier. Each planned place takes the first call of its own origin.
TEST_F(MainThreadJournalTest, AReplayTellsTwoThreadsCallsApartByOrigin) {
    journal_.replay = true;
    PostFromThread("store", MainThread::kOriginStoreSdk);
    PostFromThread("advert", MainThread::kOriginAdsSdk);
    journal_.plans = {{{0, MainThread::kOriginAdsSdk}}, {{0, MainThread::kOriginStoreSdk}}};
    MainThread::Drain();
    EXPECT_THAT(ran_, testing::ElementsAre("advert"));
    MainThread::Drain();
    EXPECT_THAT(ran_, testing::ElementsAre("advert", "store"));
}

TEST_F(MainThreadJournalTest, AReplayWaitsForACallThatIsStillOnItsWay) {
    journal_.replay = true;
    journal_.plans = {{{0, 0}}};
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MainThread::Post([this] { ran_.push_back("late"); });
    });
    MainThread::Drain();
    late.join();
    EXPECT_THAT(ran_, testing::ElementsAre("late"));
}

}  // namespace
