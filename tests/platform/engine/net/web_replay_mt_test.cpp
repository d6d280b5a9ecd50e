// Web answers under a run journal: a recording keeps what the transfer brought; its replay hands
// the same answer back without a request.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "engine/net/web_request.h"
#include "testing/test_server.h"
#include "testing/world_fixture.h"

namespace {

using engine::WebRequest;
using namespace std::chrono_literals;

class WebJournal final : public engine::RunJournal {
public:
    // Switches the same journal from recording to replaying in mid-test, so the answers kept by
    // the first half are there for the second.
    bool replay = false;
    std::vector<engine::JournalWebResponse> kept;
    std::vector<std::string> asked;

    [[nodiscard]] bool replaying() const override { return replay; }
    // Only a replay plans a foreign call, a single one of web origin; while recording the plan is
    // empty.
    std::vector<engine::JournalForeignCall> PlannedForeign() override {
        if (!replay) return {};
        return {{0, engine::MainThread::kOriginWeb}};
    }
    // Notes the question first, so even an unanswered one is listed. The lookup ignores method and
    // URL and hands out the oldest kept answer without removing it; with nothing kept it returns
    // false and leaves the response untouched.
    bool ReplayWebRequest(std::string_view method, std::string_view url,
                          engine::JournalWebResponse& response) override {
        asked.push_back(std::string(method) + " " + std::string(url));
        if (kept.empty()) return false;
        response = kept.front();
        return true;
    }
    // The guard keeps a replayed answer from being stored again as if it were a new recording.
    void WebResponse(std::string_view, std::string_view,
                     const engine::JournalWebResponse& response) override {
        if (!replay) kept.push_back(response);
    }
};

// Drains by hand because completion is delivered through the main thread's queue; the ten-second
// deadline turns a lost completion into a false return.
bool PumpUntilDone(const std::shared_ptr<WebRequest>& op) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!op->isDone() && std::chrono::steady_clock::now() < deadline) {
        engine::MainThread::Drain();
        std::this_thread::sleep_for(1ms);
    }
    return op->isDone();
}

class WebReplayTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::MainThread::BindToCurrentThread();
        // The handler runs on the server's side while the test reads the counter, hence the
        // atomic.
        server_.Get("/table", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_header("X-Table", "1");
            res.set_content("lang=en", "text/plain");
        });
        ASSERT_TRUE(server_.Start()) << server_.error();
        engine::RunJournal::Install(&journal_);
    }
    void TearDown() override {
        // The journal was installed as a pointer to a member of this fixture, so it has to be
        // withdrawn before the fixture is destroyed.
        engine::RunJournal::Install(nullptr);
        LogFixture::TearDown();
    }
    WebJournal journal_;
    std::atomic<int> hits_{0};
    // Declared last so that it is destroyed first: its handler uses the hit counter through the
    // captured fixture.
    testing_support::TestServer server_;
};

TEST_F(WebReplayTest, TheRecordedAnswerComesBackWithoutARequest) {
    auto live = WebRequest::Get(server_.Url("/table"))->Send();
    ASSERT_TRUE(PumpUntilDone(live));
    ASSERT_EQ(journal_.kept.size(), 1u);
    EXPECT_EQ(journal_.kept[0].body, "lang=en");
    EXPECT_EQ(hits_.load(), 1);

    journal_.replay = true;
    auto replayed = WebRequest::Get(server_.Url("/table"))->Send();
    EXPECT_FALSE(replayed->isDone()) << "it completes on a drain, as a transfer would";
    ASSERT_TRUE(PumpUntilDone(replayed));
    EXPECT_EQ(replayed->result(), WebRequest::Result::Success);
    EXPECT_EQ(replayed->text(), "lang=en");
    EXPECT_EQ(replayed->GetResponseHeader("X-Table"), "1");
    EXPECT_EQ(hits_.load(), 1) << "a replay makes no request";

    // With nothing kept, ReplayWebRequest returns false, which leads to the error checked below.
    journal_.kept.clear();
    auto unknown = WebRequest::Get(server_.Url("/table"))->Send();
    journal_.replay = false;  // the failure is the main thread's own call
    ASSERT_TRUE(PumpUntilDone(unknown));
    EXPECT_EQ(unknown->result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(unknown->error(), "No recorded answer");
    EXPECT_EQ(hits_.load(), 1);
    EXPECT_EQ(log_->Count(engine::LogType::Error, "the recording holds no answer"), 1u);
}

}  // namespace
