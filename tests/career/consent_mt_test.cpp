/*
 * Checks how a player's consent choice is stored, sent to a web service and sent again when no
 * answer came, using a loopback HTTPS server in place of the real one. A case drives the menu or
 * ConsentRecord, steps frames until the request settles, then compares the preference keys, the
 * bodies the server captured and the log. The server's handler fills the captured list on its own
 * thread, so both sides take the mutex. Restart imitates a second run on the same files; it drops
 * the server, so Serve has to be called again before anything can arrive.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "career/legal_consent.h"
#include "career/menu_management.h"
#include "career/tutorial_system.h"
#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "testing/frames.h"
#include "testing/temp_dir.h"
#include "testing/test_server.h"
#include "testing/world_fixture.h"

namespace consent_test {

namespace fs = std::filesystem;
using career::ConsentRecord;
using career::MenuManagement;
using engine::GameObject;
using engine::LogType;
using engine::Prefs;
using testing_support::TestServer;

// The first case searches every log message for this text, so it must be something that no
// ordinary message would contain.
constexpr const char* kApiKey = "Q7mZ2xK9vL4nP8sT3wY6aB1cE5gH0jRd";
// Body() pastes this into the expected JSON as it is, so it must hold no character that JSON
// escapes.
constexpr const char* kDevice = "00112233445566778899aabbccddeeff";

// What the service received.
struct Received {
    std::string body;
    std::string content_type;
    std::string api_key;
};

// The consent service on loopback HTTPS; the menu's licence operations on a menu object that
// is never started (its garage plays no part here).
class ConsentTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        StartWorld();
    }
    void TearDown() override {
        // The handler uses mutex_ and received_, which are declared after server_ and so are
        // destroyed before it; the server has to stop while they still exist.
        if (server_) server_->Stop();
        Prefs::Close();
        LogFixture::TearDown();
    }

    // A start of the app on the same files: statics gone, the store and the device kept.
    void StartWorld() {
        engine::Resources::SetRoot(dir_.path() / "Resources");
        engine::Application::state().persistent_data_path = dir_.path().string();
        // The same file name on each start is what lets a record left waiting before Restart be
        // found after it.
        ASSERT_TRUE(Prefs::OpenFile((dir_.path() / "prefs.db").string()));
        engine::SystemInfo::SetDeviceUniqueIdentifier(kDevice);
    }
    void Restart() {
        // Saved here explicitly, so the next start does not depend on whether a frame has already
        // written the keys to the file.
        ASSERT_TRUE(Prefs::Save());
        Prefs::Close();
        if (server_) server_->Stop();
        server_.reset();
        // The reset has to come before StartWorld; the other way round it could wipe the resource
        // root, data path and device identifier just set.
        engine::StaticReset::ResetAll();
        StartWorld();
    }

    // Serves POST /consent/ with `status`, and points the settings at it.
    void Serve(int status = 200) {
        {
            // Requests to an earlier server must not count: the refused-record case sends two
            // before its restart and then expects exactly one.
            std::lock_guard lock(mutex_);
            received_.clear();
        }
        server_ = std::make_unique<TestServer>(TestServer::Mode::Https);
        server_->Post("/consent/",
                      [this, status](const httplib::Request& req, httplib::Response& res) {
                          std::lock_guard lock(mutex_);
                          // Recorded before the status is set, so a request answered with 500 is
                          // captured just like an accepted one.
                          received_.push_back({req.body, req.get_header_value("Content-Type"),
                                               req.get_header_value("ApiKey")});
                          res.status = status;
                          res.set_content("{}", "application/json");
                      });
        ASSERT_TRUE(server_->Start()) << server_->error();
        Configure(server_->Url("/consent/"));
    }
    void Configure(const std::string& url) {
        career::LegalSettings().consent_url = url;
        career::LegalSettings().consent_api_key = kApiKey;
        // The client needs the test server's own certificate to accept its HTTPS. Offline() leaves
        // server_ null, and then the path is empty.
        career::LegalSettings().ca_file = server_ ? server_->certPath() : std::string();
    }
    // An address where nothing answers: a server started and stopped again.
    void Offline() {
        // The address keeps its https scheme, so the request gets past the scheme check and fails
        // only when it tries to connect.
        TestServer gone(TestServer::Mode::Https);
        ASSERT_TRUE(gone.Start()) << gone.error();
        const std::string url = gone.Url("/consent/");
        gone.Stop();
        Configure(url);
    }

    std::vector<Received> Requests() {
        // The list is copied under the lock, so the caller can index the result while the handler
        // goes on adding.
        std::lock_guard lock(mutex_);
        return received_;
    }

    // Frames until the request is done; fails instead of hanging.
    static void Await(const std::shared_ptr<engine::WebRequest>& request) {
        // ASSERT macros need a function returning void, and a failure here leaves only this
        // helper, not the test that called it.
        ASSERT_NE(request, nullptr);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!request->isDone() && std::chrono::steady_clock::now() < limit) {
            testing_support::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(request->isDone()) << "no answer";
        // One frame more gives work that runs on completion its turn before the caller looks at
        // pending().
        testing_support::Frame();
    }

    // Frames until `done` holds; fails instead of hanging.
    template <typename Predicate>
    static void WaitFor(Predicate done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            testing_support::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The predicate is evaluated once more after the loop, so it must be repeatable and free
        // of side effects.
        ASSERT_TRUE(done()) << "timed out";
    }
    static void AwaitSent() {
        // Only for cases where the service accepts the record; after a refusal the record stays
        // pending and this would run to the ten-second limit.
        WaitFor([] { return !ConsentRecord::pending(); });
    }

    MenuManagement& Menu() {
        GameObject& holder = GameObject::Create("Holder");
        // Made inactive before the component is added; on an active object the menu would wake and
        // later start, which could send a waiting record by itself.
        holder.SetActive(false);
        auto& menu = holder.AddComponent<MenuManagement>();
        GameObject& panel = GameObject::Create("EULAPanel");
        // Hidden at first, so that the withdrawal case can tell that the menu showed it.
        panel.SetActive(false);
        menu.EULAPanel = &panel;
        return menu;
    }

    // Written by hand instead of with the JSON library, so it also pins the order of the keys and
    // the absence of spaces.
    static std::string Body(bool consent) {
        return std::string(R"({"preferences":{"consent":)") + (consent ? "true" : "false") +
               R"(},"subject":{"id":")" + kDevice +
               R"(","verified":false},"legal_notices":[{"identifier":"privacy_policy"},)"
               R"({"identifier":"consent"}]})";
    }

    // Declared first and so destroyed last, after the server.
    testing_support::TempDir dir_{"brumo-consent"};
    std::unique_ptr<TestServer> server_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

TEST_F(ConsentTest, AcceptingRecordsTheConsentStartsTheTutorialAndSendsOneRecord) {
    Serve();
    auto& tutorial = GameObject::Create("Tutorial").AddComponent<career::TutorialSystem>();
    MenuManagement& menu = Menu();
    menu.AcceptEULA();
    EXPECT_EQ(Prefs::GetInt("EULA"), 1);
    EXPECT_EQ(Prefs::GetInt("Consent"), 1);
    EXPECT_EQ(Prefs::GetInt("GDPR"), 1);
    EXPECT_TRUE(tutorial.isTutorial);
    // No frame has been stepped since the acceptance, so this sees the record before its answer is
    // handled.
    EXPECT_TRUE(ConsentRecord::pending()) << "kept until the service answers";
    AwaitSent();
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, Body(true));
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].api_key, kApiKey);
    EXPECT_TRUE(log_->Contains(LogType::Info, "consent record sent"));
    for (const auto& entry : log_->Entries()) {
        EXPECT_EQ(entry.message.find(kApiKey), std::string::npos) << entry.message;
    }
    EXPECT_EQ(MenuManagement::apiKey(), kApiKey);
    EXPECT_EQ(MenuManagement::POSTAddUserURL(), server_->Url("/consent/"));
}

TEST_F(ConsentTest, WithdrawingClearsTheLicenceShowsThePanelAndSendsTheWithdrawal) {
    Serve();
    Prefs::SetInt("EULA", 1);
    Prefs::SetInt("Consent", 1);
    MenuManagement& menu = Menu();
    menu.DisagreeEula();
    EXPECT_FALSE(Prefs::HasKey("EULA"));
    EXPECT_FALSE(Prefs::HasKey("Consent"));
    // The default of 7 tells a stored 0 from a missing key: the licence and consent keys are
    // removed, while this one is written as 0.
    EXPECT_EQ(Prefs::GetInt("GDPR", 7), 0);
    EXPECT_TRUE(menu.EULAPanel->activeSelf());
    AwaitSent();
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].body, Body(false));
}

TEST_F(ConsentTest, DecliningTheConsentSendsNothing) {
    Serve();
    Menu().DisagreeConsent();
    EXPECT_EQ(Prefs::GetInt("Consent", 7), 0);
    // A request sent by mistake would need some frames to reach the server, so the count is read
    // only after ten of them.
    testing_support::Frames(10);
    EXPECT_EQ(server_->requestCount(), 0);
    EXPECT_FALSE(ConsentRecord::pending());
}

TEST_F(ConsentTest, AnOfflineAcceptanceIsRecordedAndSentAgainAtTheNextStart) {
    Offline();
    Menu().AcceptEULA();
    // The record stays pending when the connection fails, so the log line is the sign that the
    // attempt is over.
    WaitFor([this] { return log_->Contains(LogType::Warning, "sent again at the next start"); });
    EXPECT_EQ(Prefs::GetInt("EULA"), 1) << "the consent is recorded all the same";
    EXPECT_EQ(Prefs::GetInt("Consent"), 1);
    EXPECT_EQ(Prefs::GetInt("GDPR"), 1);
    EXPECT_TRUE(ConsentRecord::pending());

    Restart();
    Serve();
    // The menu's start sends the waiting record, once per run.
    GameObject::Create("Menu").AddComponent<MenuManagement>();
    AwaitSent();
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].body, Body(true));
    // Null means that no request was made: the record has been taken and nothing is waiting.
    EXPECT_EQ(ConsentRecord::ResendPending(), nullptr);
}

TEST_F(ConsentTest, ARefusedRecordWaitsAndANewerOneReplacesIt) {
    Serve(500);
    MenuManagement& menu = Menu();
    // Each request is finished before the next begins, so the second refusal is certain to concern
    // the newer choice.
    Await(menu.ApproveConsent(true));
    EXPECT_TRUE(ConsentRecord::pending());
    Await(menu.ApproveConsent(false));
    EXPECT_EQ(Prefs::GetString(ConsentRecord::kPendingKey), Body(false));

    Restart();
    Serve(201);
    Await(ConsentRecord::ResendPending());
    EXPECT_FALSE(ConsentRecord::pending()) << "any 2xx answer takes it";
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].body, Body(false)) << "only the latest choice is sent";
}

TEST_F(ConsentTest, WithoutAnHttpsServiceTheRecordWaitsUnsent) {
    struct Case {
        const char* name;
        std::string url;
        std::string key;
        const char* logged;
    };
    // None of these gets as far as a connection, so nothing has to listen on the port.
    const Case cases[] = {
        {"no address", "", kApiKey, "no consent service is configured"},
        {"no key", "https://127.0.0.1:9/consent/", "", "no consent service is configured"},
        {"plain http", "http://127.0.0.1:9/consent/", kApiKey, "is not https"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        career::LegalSettings().consent_url = c.url;
        career::LegalSettings().consent_api_key = c.key;
        EXPECT_EQ(ConsentRecord::Send(true), nullptr);
        EXPECT_TRUE(log_->Contains(LogType::Warning, c.logged) ||
                    log_->Contains(LogType::Error, c.logged));
        EXPECT_TRUE(ConsentRecord::pending());
    }
}

TEST_F(ConsentTest, TheBodyIsCompactJsonWithTheIdentifierEscaped) {
    // A quote, a backslash and a newline each need escaping in JSON, which the plain device
    // identifier never exercises. There is no space in it, so the search for spaces below stays
    // valid.
    const std::string id = "a\"b\\c\n";
    const std::string body = ConsentRecord::Body(false, id);
    EXPECT_EQ(body.find(' '), std::string::npos);
    // The ordered variant keeps the keys as they stand in the text; the default one sorts them and
    // would put legal_notices first.
    const auto parsed = nlohmann::ordered_json::parse(body);
    EXPECT_EQ(parsed["subject"]["id"], id);
    std::vector<std::string> keys;
    for (const auto& item : parsed.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"preferences", "subject", "legal_notices"}));
    EXPECT_EQ(ConsentRecord::Body(true, kDevice), Body(true));
}

TEST_F(ConsentTest, TheAddressesComeFromTheSettingsResource) {
    fs::create_directories(dir_.path() / "Resources");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LegalSettings() is called. Configure is not used here, as it would overwrite the values
    // under test.
    std::ofstream(dir_.path() / "Resources" / "ProjectSettings.json")
        << R"({"first_scene_name": "Menu", "career_legal": {"consent_url": "https://c.test/consent/",)"
        << R"( "consent_api_key": "k", "privacy_policy_url": "https://p.test",)"
        << R"( "terms_of_use_url": "https://t.test", "store_url": "https://s.test"}})";
    const career::CareerLegalSettings& settings = career::LegalSettings();
    EXPECT_EQ(settings.consent_url, "https://c.test/consent/");
    EXPECT_EQ(settings.consent_api_key, "k");
    EXPECT_EQ(settings.privacy_policy_url, "https://p.test");
    EXPECT_EQ(settings.terms_of_use_url, "https://t.test");
    EXPECT_EQ(settings.store_url, "https://s.test");
}

}  // namespace consent_test
