/*
 * Checks the store record update end to end, from the HTTPS request to the callback, the cache
 * file and the time stamp. The fixture points the store address and the CA file at its own
 * loopback server, and sends Prefs and the cache to memory and a temporary directory. A test calls
 * UpdateCurrent, then runs frames until the answer arrives. The page handler shares the body and
 * the last request's details with the test under one mutex, so both sides take it before touching
 * them.
 */
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "analytics/application_info.h"
#include "core/utils.h"
#include "engine/core/main_thread.h"
#include "engine/core/wall_clock.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "testing/frames.h"
#include "testing/temp_dir.h"
#include "testing/test_server.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AppStore::ApplicationInfo;
using Brumo::AppStore::Hosts;
using testing_support::TestServer;

// Holds only an icon, a name and a version. A record is still expected from it, so a missing
// developer, screenshot or description must not get a page rejected.
const std::string kPage =
    "<html><img src=\"https://img.example/icon=w240\"><h1 itemprop=\"name\"><span>Loopback "
    "Game</span></h1><div>>Current Version<</div><span>3.1</span></html>";

// Store pages served over HTTPS from loopback; the app's record is updated from them.
class StoreUpdateTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Application::state().temporary_cache_path = (dir_.path() / "cache").string();
        engine::Resources::SetRoot(dir_.path() / "Resources");
        Hosts().page_dump_path.clear();
        // The handler runs on a server thread and is registered before Start(). Id and language
        // are joined with "|" so that one comparison checks both.
        server_.Get("/store/apps/details",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::lock_guard lock(mutex_);
                        last_query_ = req.get_param_value("id") + "|" + req.get_param_value("hl");
                        last_agent_ = req.get_header_value("User-Agent");
                        res.set_content(body_, "text/html");
                    });
        // A fatal failure here leaves SetUp and skips the test body, so no test runs with the
        // store address still pointing elsewhere.
        ASSERT_TRUE(server_.Start()) << server_.error();
        Hosts().android_store = Base();
        Hosts().ca_file = server_.certPath();
    }
    void TearDown() override {
        // The handler uses mutex_, body_ and the last_ strings, which are declared after server_
        // and so destroyed before it. Stopping the server here ends that use while they still
        // exist.
        server_.Stop();
        LogFixture::TearDown();
    }
    // The store's address without a trailing "/".
    std::string Base() const {
        std::string url = server_.Url("/");
        url.pop_back();
        return url;
    }
    // Changes the page for later requests; the lock keeps the handler from copying a half-moved
    // string.
    void Serve(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }

    // Updates and waits for the answer; fails instead of hanging.
    std::optional<std::optional<ApplicationInfo>> Update(bool force) {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // record. A rejected page therefore gives a filled outer and an empty inner value, while a
        // timeout leaves the outer one empty.
        std::optional<std::optional<ApplicationInfo>> answer;
        (void)ApplicationInfo::UpdateCurrent([&](const auto& info) { answer = info; }, force);
        // The limit uses the steady clock, which engine::WallClock::Advance does not move, so a
        // test can shift days without cutting the wait short.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answer && std::chrono::steady_clock::now() < limit) {
            testing_support::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal ASSERT needs a function returning void, so this only records the failure;
        // callers assert on the result before they dereference it.
        EXPECT_TRUE(answer) << "no answer";

        return answer;
    }

    testing_support::TempDir dir_{"brumo-store-update"};
    TestServer server_{TestServer::Mode::Https};
    std::mutex mutex_;
    std::string body_ = kPage;
    std::string last_query_;
    std::string last_agent_;
};

TEST_F(StoreUpdateTest, AnUpdateFetchesTheEnglishPageCachesItAndStampsTheTime) {
    const auto answer = Update(false);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->trackName, "Loopback Game");
    EXPECT_EQ((*answer)->version, "3.1");
    // The page carries no bundle id, so this value has to come from the application itself.
    EXPECT_EQ((*answer)->bundleId, engine::Application::identifier());
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(last_query_, engine::Application::identifier() + "|en");
        EXPECT_EQ(last_agent_, Hosts().user_agent);
    }
    EXPECT_EQ(ApplicationInfo::GetCurrent()->trackName, "Loopback Game");
    EXPECT_TRUE(engine::Prefs::HasKey(ApplicationInfo::updateTimeStampPref));
    // Reads the cache file back through FromJson, which shows that the saved text can be parsed
    // again and not just that a file exists.
    EXPECT_EQ(ApplicationInfo::FromJson([&] {
                  std::ifstream in(ApplicationInfo::CachePath());
                  return std::string(std::istreambuf_iterator<char>(in), {});
              }())
                  .trackName,
              "Loopback Game");
    EXPECT_FALSE(std::filesystem::exists(ApplicationInfo::CachePath() + ".tmp"));
}

TEST_F(StoreUpdateTest, TheRecordIsRefreshedEveryTwoDaysFollowingTheWallClock) {
    ASSERT_TRUE(Update(false));
    EXPECT_EQ(server_.requestCount(), 1);
    struct Step {
        const char* name;
        double advance_seconds;
        bool force;
        // Running total for the whole test, including the one request made before the table.
        int requests_after;
    };
    // Steps build on each other. The forced update sets a new stamp; 169200 seconds later is under
    // the 172800 of two days, so no request goes out. Another 3601 seconds make 172801, and the
    // third request follows. Going back 604800 seconds puts the stamp ahead of the clock, which
    // brings the fourth.
    const Step steps[] = {
        {"fresh: answered from the record", 0, false, 1},
        {"forced: always asks", 0, true, 2},
        {"a day and 23 hours later", 2 * 86400 - 3600, false, 2},
        {"two days later", 3600 + 1, false, 3},
        // The stamp of the last update now lies in the future: not blocked for ever.
        {"clock moved back a week", -7 * 86400, false, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        engine::WallClock::Advance(step.advance_seconds);
        const auto answer = Update(step.force);
        ASSERT_TRUE(answer && *answer);
        EXPECT_EQ((*answer)->trackName, "Loopback Game");
        EXPECT_EQ(server_.requestCount(), step.requests_after);
    }
}

TEST_F(StoreUpdateTest, BadPagesAreAnsweredNoneLoggedAndNothingIsCached) {
    struct Row {
        const char* name;
        std::string body;
        const char* logged;
    };
    std::string noise(64 * 1024, '\0');
    // A fixed formula gives the same bytes on each run: index 1 gives 7919 % 251 = 138. Values run
    // from 0 to 250, zero bytes included, so the body must be handled by its length.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
    const Row rows[] = {
        {"random bytes", noise, "Parse wrong Applciation page"},
        {"empty body", "", "Application info loaded empty data"},
        {"10 MB without an icon", std::string(10u << 20, 'a'), "Parse wrong Applciation page"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Serve(row.body);
        const int before = server_.requestCount();
        const auto answer = Update(true);
        ASSERT_TRUE(answer);
        // The callback must still run for a bad page, with an empty record.
        EXPECT_FALSE(*answer);
        EXPECT_TRUE(log_->Contains(engine::LogType::Error, row.logged) ||
                    log_->Contains(engine::LogType::Warning, row.logged));
        EXPECT_FALSE(std::filesystem::exists(ApplicationInfo::CachePath()));
        EXPECT_FALSE(engine::Prefs::HasKey(ApplicationInfo::updateTimeStampPref));
        EXPECT_EQ(server_.requestCount(), before + 1) << "the update in progress was cleared";
    }
}

TEST_F(StoreUpdateTest, AFailedRequestWarnsAndTheNextUpdateTriesAgain) {
    // The test's own server is not on this port, so the connection is expected to fail.
    Hosts().android_store = "https://127.0.0.1:1";
    const auto answer = Update(false);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "Load Application Page error:"));
    Hosts().android_store = Base();
    // Not forced: the failed attempt must not count as a fresh update, or no new request would go
    // out.
    const auto again = Update(false);
    ASSERT_TRUE(again && *again);
}

TEST_F(StoreUpdateTest, UpdatesWhileOneIsInFlightJoinIt) {
    int answers = 0;
    // Both calls come before the first frame, so the second finds the first still pending. Even
    // with force set it must share that request, while each callback gets its own answer.
    auto first = ApplicationInfo::UpdateCurrent([&](const auto&) { ++answers; }, true);
    auto second = ApplicationInfo::UpdateCurrent([&](const auto&) { ++answers; }, true);
    EXPECT_EQ(first, second);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers < 2 && std::chrono::steady_clock::now() < limit) {
        testing_support::Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(server_.requestCount(), 1);
}

}  // namespace
