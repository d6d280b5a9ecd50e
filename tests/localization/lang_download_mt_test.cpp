/*
 * Downloads text tables from a loopback server over HTTPS and checks what reaches the callback,
 * the log, the cache folder and the server's request count. The server answers on its own threads
 * while the test thread steps the world's frames by hand, so each wait is a loop of frames with a
 * real-time limit. StartServer has to run before a loadable is created, because it sets the
 * address and certificate that the download uses. The later tests go through the language manager
 * and the scene loader instead of a single loadable.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_settings.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/ui.h"
#include "localization/init_localization.h"
#include "localization/languages.h"
#include "localization/loadable_lang_text.h"
#include "localization/localization_manager.h"
#include "scenes/scene_loader_base.h"
#include "scenes/service_fade.h"
#include "testing/temp_dir.h"
#include "testing/test_server.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using Brumo::Language;
using Brumo::LocalizationManager;
using Brumo::PathInfo;
using Brumo::TextFormat;
using Brumo::Localization::LoadableLangText;
using Brumo::Localization::LocalizationText;
using Brumo::SceneManagement::SceneLoaderBase;
using engine::LogType;
using testing_support::TestServer;

// Both tables hold the same key with different texts, so one lookup tells which of them was
// loaded.
const std::string kEnglish = R"({"data": [{"key": "Play", "text": "Play"}]})";
const std::string kRussian = R"({"data": [{"key": "Play", "text": "Играть"}]})";

// Reads in binary so that cached bytes compare exactly with the served body. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Filled by the loadable's callback through a reference, so it must outlive the loading. The call
// count separates "no result yet" from "failed", since success is false in both.
struct Outcome {
    int calls = 0;
    bool success = false;
    std::shared_ptr<LocalizationText> table;
};

// Text tables over HTTPS from a loopback server whose certificate is made for the test; the
// cache lives in a fresh data folder per case.
class LangDownloadTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        data_ = testing_support::MakeTempDir("brumo-lang-download");
        // Starts from an empty folder, so that no leftover cache file can stand in for a download.
        fs::remove_all(data_);
        fs::create_directories(data_ / "res");
        engine::Resources::SetRoot(data_ / "res");
        engine::Application::state().persistent_data_path = data_.string();
        engine::Application::state().temporary_cache_path = data_.string();
        // The version is part of the cache file's name, so tests that expect a certain name or a
        // cache hit rely on this value.
        engine::Application::state().version = "1.2.3";
        engine::Prefs::OpenInMemory();
        auto& settings = Brumo::BrumoSettings::settings();
        settings.available_languages = {Language::English, Language::Russian};
        settings.locale_text_format = TextFormat::JsonSingleRoot;
    }

    void TearDown() override {
        // The server goes first, while the log and the data folder still exist; the folder is
        // deleted last.
        server_.reset();
        LogFixture::TearDown();
        fs::remove_all(data_);
    }

    // Registers the handlers, starts the server and trusts its certificate.
    void StartServer(const std::function<void(TestServer&)>& routes) {
        server_ = std::make_unique<TestServer>(TestServer::Mode::Https);
        routes(*server_);
        ASSERT_TRUE(server_->Start()) << server_->error();
        LoadableLangText::SetCaFile(server_->certPath());
        // The path holds neither language nor extension. Both are added per language: "/lang/Text"
        // becomes "/lang/Textenglish.json", which is the route the tests have to register.
        Brumo::BrumoSettings::settings().localized_text_path =
            PathInfo(server_->Url("/lang/Text"), std::string());
    }

    // The handler keeps its own copy of the body, because it runs later on a server thread, when
    // the caller's string may be gone.
    static void Serve(TestServer& server, const std::string& path, std::string body) {
        server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
    }

    // Only creates the loadable; nothing is requested until LoadAsync. The callback holds a
    // reference to the outcome, which therefore has to stay alive until the loadable is done or
    // disposed.
    std::shared_ptr<LoadableLangText> Loadable(Language lang, Outcome& out) const {
        return LoadableLangText::Create(
            Brumo::BrumoSettings::settings().localized_text_path, TextFormat::JsonSingleRoot,
            [&out](std::shared_ptr<LocalizationText> table, bool ok, Language) {
                ++out.calls;
                out.success = ok;
                out.table = std::move(table);
            },
            lang);
    }

    // Steps frames until `done` holds; false after `limit` of real time.
    static bool RunUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the time limit, so one that already holds costs no frame
        // and succeeds even with no time left.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Each pass advances game time by 1/60 s but sleeps only about 1 ms, so game time runs
            // much faster than real time. The sleep leaves the server and download threads time to
            // work.
            engine::World::Get().Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps without sleeping, so it gives other threads hardly any real time; waiting for a
    // download needs RunUntil.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }

    // Runs a loadable's own routine (what the loadables step does) to its end.
    static bool Load(const std::shared_ptr<LoadableLangText>& loadable) {
        // The returned value says only that the loadable finished in time. Whether it got a table
        // is in the Outcome.
        loadable->LoadAsync();
        const bool ok = RunUntil([&] { return loadable->isDone(); });
        Frames(2);  // the cache is written one frame after the result
        return ok;
    }

    // Built from the current address setting and application version, so call it after StartServer
    // and before changing the version whose file is wanted.
    [[nodiscard]] fs::path CacheFile(Language lang) const {
        const std::string id =
            Brumo::BrumoSettings::settings().localized_text_path.PathResource(lang, true, false);
        return LoadableLangText::GetCachePath(id);
    }
    [[nodiscard]] std::vector<fs::path> CacheFolderFiles() const {
        std::vector<fs::path> out;
        // With an error code, a folder that does not exist gives an empty list instead of an
        // exception, which is the normal state when nothing was cached. Temporary files would be
        // listed too.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data_ / "CachedText", ec))
            out.push_back(e.path());
        return out;
    }

    fs::path data_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(LangDownloadTest, TableIsDownloadedCachedAndReadFromTheCacheNextStart) {
    StartServer([](TestServer& s) { Serve(s, "/lang/Textenglish.json", kEnglish); });
    Outcome first;
    auto loadable = Loadable(Language::English, first);
    EXPECT_TRUE(loadable->IsValidURL()) << loadable->identifier();
    ASSERT_TRUE(Load(loadable));
    // Stops here if the callback did not run or failed, since the table is dereferenced below.
    ASSERT_EQ(first.calls, 1);
    ASSERT_TRUE(first.success);
    EXPECT_EQ(first.table->Lookup("Play", ""), "Play");
    EXPECT_EQ(server_->requestCount(), 1);
    EXPECT_EQ(CacheFile(Language::English).filename(), "Textenglish1.2.3.t");
    EXPECT_EQ(ReadFile(CacheFile(Language::English)), kEnglish);
    // Only the renamed file is left: no temporary beside it.
    EXPECT_EQ(CacheFolderFiles().size(), 1u);

    // Next start, same version: from the cache, no request.
    Outcome second;
    ASSERT_TRUE(Load(Loadable(Language::English, second)));
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.table->Lookup("Play", ""), "Play");
    // The count is still 1, which proves that the second table came from the cache and not from
    // another download.
    EXPECT_EQ(server_->requestCount(), 1);

    // A new version has no cache yet.
    engine::Application::state().version = "1.2.4";
    Outcome third;
    // The name now ends in 1.2.4, so the file written for 1.2.3 does not match and a second
    // request goes out.
    ASSERT_TRUE(Load(Loadable(Language::English, third)));
    EXPECT_TRUE(third.success);
    EXPECT_EQ(server_->requestCount(), 2);
}

TEST_F(LangDownloadTest, MissingTableFallsBackToTheMainLanguageWithTheWarning) {
    StartServer([](TestServer& s) { Serve(s, "/lang/Textenglish.json", kEnglish); });
    LocalizationManager::InitLanguageText(Language::Russian);  // 404 on the server
    // The loaded language leaves None only when some table has arrived, here the fallback after
    // the failed Russian request.
    ASSERT_TRUE(RunUntil([] { return LocalizationManager::loaded_text_lang() != Language::None; }));
    EXPECT_EQ(LocalizationManager::loaded_text_lang(), Language::English);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Play");
    EXPECT_TRUE(log_->Contains(LogType::Warning, "Text file for Russian not found !"));
    EXPECT_TRUE(log_->Contains(LogType::Error, "status 404"));
    // Only the English table reached a handler; the 404 is the server's own answer.
    EXPECT_EQ(server_->requestCount(), 1);
    Frames(2);
    // The failed answer leaves no file under the Russian name, and the fallback table is stored
    // under its own language.
    EXPECT_FALSE(fs::exists(CacheFile(Language::Russian)));
    EXPECT_TRUE(fs::exists(CacheFile(Language::English)));
}

TEST_F(LangDownloadTest, StalledServerHitsTheTimeOut) {
    StartServer([](TestServer& s) { s.Stall("/lang/Textenglish.json", std::chrono::seconds(20)); });
    // Half a second against a stall of 20 s. The bound of 10 s below lies between the two, so
    // passing it shows that the time-out ended the request and not the server's answer.
    LoadableLangText::SetRequestTimeout(0.5);
    Outcome out;
    auto loadable = Loadable(Language::English, out);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Load(loadable));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.success);
    EXPECT_TRUE(log_->Contains(LogType::Error, "ConnectionError"));
    EXPECT_TRUE(CacheFolderFiles().empty());
}

// One faulty answer: the function registers it on a new server, and the last field is a piece of
// the error that must be logged.
struct BadBodyCase {
    const char* name;
    std::function<void(TestServer&)> routes;
    const char* logged;
};

TEST_F(LangDownloadTest, CutOffOrForeignBodiesAreLoggedAndNeverCached) {
    const std::vector<BadBodyCase> cases = {
        {"cut off mid body",
         [](TestServer& s) { s.CloseMidBody("/lang/Textenglish.json", 4000, 100); }, "download of"},
        {"not a table",
         [](TestServer& s) { Serve(s, "/lang/Textenglish.json", "<html>maintenance</html>"); },
         "is not a text table"},
        {"a table cut short but served whole",
         [](TestServer& s) { Serve(s, "/lang/Textenglish.json", kEnglish.substr(0, 20)); },
         "is not a text table"},
        {"empty body", [](TestServer& s) { Serve(s, "/lang/Textenglish.json", ""); }, "empty body"},
        {"over the size limit", [](TestServer& s) { s.ServeBytes("/lang/Textenglish.json", 4096); },
         "download of"},
    };
    for (const BadBodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one log, so a message from an earlier case must not satisfy the check of
        // this one.
        log_->Clear();
        StartServer(c.routes);
        // The 4096 bytes of the last case exceed this limit. The short bodies, such as the table
        // cut to 20 bytes, pass it and are refused for their content instead.
        LoadableLangText::SetMaxDownloadBytes(2048);
        Outcome out;
        ASSERT_TRUE(Load(Loadable(Language::English, out)));
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.table, nullptr);
        EXPECT_TRUE(log_->Contains(LogType::Error, c.logged));
        // Holds for every case because nothing in this loop may leave a file; one written by an
        // earlier case would also show up here.
        EXPECT_TRUE(CacheFolderFiles().empty());
        // Ends this server before the next case builds its own; StartServer would otherwise
        // construct the new one while the old one still runs.
        server_.reset();
    }
}

TEST_F(LangDownloadTest, RedirectToPlainHttpIsRefusedAndNeverCached) {
    TestServer plain;
    Serve(plain, "/lang/Textenglish.json", kEnglish);
    ASSERT_TRUE(plain.Start()) << plain.error();
    const std::string target = plain.Url("/lang/Textenglish.json");
    // The target address is copied into both lambdas, as the inner one runs on a server thread for
    // each request.
    StartServer([target](TestServer& s) {
        s.Get("/lang/Textenglish.json", [target](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(target);
        });
    });
    Outcome out;
    ASSERT_TRUE(Load(Loadable(Language::English, out)));
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.table, nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, "non-https address"));
    // No request on the plain server means the redirect was refused before it was followed, not
    // that a fetched table was thrown away.
    EXPECT_EQ(plain.requestCount(), 0) << "the table was fetched in plain text";
    EXPECT_TRUE(CacheFolderFiles().empty());
}

TEST_F(LangDownloadTest, GarbageCacheIsDeletedAndDownloadedAgain) {
    StartServer([](TestServer& s) { Serve(s, "/lang/Textrussian.json", kRussian); });
    const fs::path cache = CacheFile(Language::Russian);
    // An empty file counts as damaged just like unreadable bytes. The second round overwrites the
    // good table that the first round cached.
    for (const std::string& garbage : {std::string("\x01\x02 not json"), std::string()}) {
        SCOPED_TRACE(garbage.empty() ? "empty" : "garbage");
        const int before = server_->requestCount();
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before the load reads it.
        std::ofstream(cache, std::ios::binary) << garbage;
        Outcome out;
        ASSERT_TRUE(Load(Loadable(Language::Russian, out)));
        EXPECT_TRUE(out.success);
        EXPECT_EQ(out.table->Lookup("Play", ""), "Играть");
        // Exactly one more request than before: the damaged file was not accepted, and the
        // download was not repeated.
        EXPECT_EQ(server_->requestCount(), before + 1);
        EXPECT_EQ(ReadFile(cache), kRussian);
    }
}

TEST_F(LangDownloadTest, DisposingCancelsTheDownloadWithoutAResult) {
    StartServer([](TestServer& s) { s.Stall("/lang/Textenglish.json", std::chrono::seconds(20)); });
    Outcome out;
    auto loadable = Loadable(Language::English, out);
    // Calls LoadAsync directly, since the Load helper would wait for an end that the stalled
    // server does not give in time.
    loadable->LoadAsync();
    Frames(3);
    EXPECT_FALSE(loadable->isDone());
    loadable->Dispose();
    EXPECT_TRUE(loadable->isDone());
    // Further frames give a late callback the chance to show itself; disposing marks the loadable
    // done but must not report a result.
    Frames(5);
    EXPECT_EQ(out.calls, 0);
    EXPECT_TRUE(CacheFolderFiles().empty());
}

TEST_F(LangDownloadTest, DownloadedTableLoadsDuringTheFirstSceneTransition) {
    // Slower than the whole fade, so a switch that did not wait would show "MainMenu" first.
    StartServer([](TestServer& s) {
        s.Get("/lang/Textenglish.json", [](const httplib::Request&, httplib::Response& res) {
            // The delay is real time. With at least 1 ms per pass in RunUntil it spans up to about
            // 300 frames, or 5 s of game time.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(kEnglish, "application/json");
        });
    });
    engine::Application::state().system_language = "English";
    engine::Templates::Register("FadeScreen", engine::TransformKind::Rect,
                                [](engine::GameObject& root) {
                                    root.AddComponent<engine::CanvasGroup>().alpha = 0;
                                    root.AddComponent<Brumo::SceneManagement::ServiceFade>();
                                });
    engine::SceneManager::SetBuildList({{"InitScene", nullptr, 3}, {"MainMenu", nullptr, 3}});
    engine::SceneManager::LoadSceneAsync("InitScene");
    // The first scene has to be current before Init runs, because in it the table is only listed
    // and not fetched.
    ASSERT_TRUE(RunUntil([] { return SceneLoaderBase::GetCurrentSceneName() == "InitScene"; }));

    // In the zero scene the table is only listed for the first transition.
    Brumo::Localization::InitLocalization::Init();
    Frames(10);
    ASSERT_NE(SceneLoaderBase::FindLoadable<LoadableLangText>(), nullptr);
    // Ten frames after Init the loadable is listed, yet no request has gone out and no table is
    // set: the download belongs to the transition.
    EXPECT_EQ(server_->requestCount(), 0);
    EXPECT_EQ(LocalizationManager::localization_text(), nullptr);

    ASSERT_NE(SceneLoaderBase::SwitchToScene("MainMenu", -1.0f), nullptr);
    ASSERT_TRUE(RunUntil([] { return SceneLoaderBase::GetCurrentSceneName() == "MainMenu"; }));
    // Checked as soon as the new scene is current, with no frames in between, so the table must
    // have been in place before the switch.
    EXPECT_EQ(LocalizationManager::loaded_text_lang(), Language::English);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Play");
    EXPECT_EQ(server_->requestCount(), 1);
    EXPECT_EQ(ReadFile(CacheFile(Language::English)), kEnglish);
    // The scene's name changes before the transition is over, so the list of loadables is checked
    // only after loading has ended.
    ASSERT_TRUE(RunUntil([] { return !SceneLoaderBase::IsLoadingLevel(); }));
    EXPECT_EQ(SceneLoaderBase::FindLoadable<LoadableLangText>(), nullptr);
    EXPECT_EQ(log_->Count(LogType::Error, ""), 0u);
}

// Two choices while their tables are on the way, German without a table on the server and the
// Russian answer slow: the newest choice decides the texts, and they agree with the saved
// language.
TEST_F(LangDownloadTest, NewestChoiceWinsOverAnEarlierChoicesFallback) {
    // The expected text language can differ from the newest choice: German has no table, so
    // choosing it last must end with English texts. In the first row, German's fallback to English
    // must not replace the Russian table.
    const struct {
        const char* name;
        std::vector<Language> choices;
        Language text;
        const char* play;
    } rows[] = {
        {"failing choice, then one with a table",
         {Language::German, Language::Russian},
         Language::Russian,
         "Играть"},
        {"choice with a table, then a failing one",
         {Language::Russian, Language::German},
         Language::English,
         "Play"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // GoogleTest sets the fixture up once per test, so each row replaces it by hand. The first
        // pass drops the framework's own setup, and the framework tears down the last row's.
        TearDown();
        SetUp();  // a clean world and cache per row
        auto& settings = Brumo::BrumoSettings::settings();
        settings.available_languages = {Language::English, Language::Russian, Language::German};
        engine::Application::state().system_language = "English";
        StartServer([](TestServer& s) {
            Serve(s, "/lang/Textenglish.json", kEnglish);
            s.Get("/lang/Textrussian.json", [&s](const httplib::Request&, httplib::Response& res) {
                s.SleepUnlessStopped(std::chrono::milliseconds(300));
                res.set_content(kRussian, "application/json");
            });
        });
        Brumo::Localization::InitLocalization::Init();
        // Waits for the English table first, so that both choices start from a settled state and
        // not from the initial load.
        ASSERT_TRUE(
            RunUntil([] { return LocalizationManager::loaded_text_lang() == Language::English; }));

        // No frame is stepped between the choices, so the second is made while the first is still
        // unanswered.
        for (Language lang : row.choices) Brumo::Languages::SetLanguage(lang);
        // Both answers are in once the slow one has been cached.
        ASSERT_TRUE(RunUntil([&] { return fs::exists(CacheFile(Language::Russian)); }));
        Frames(3);
        const Language newest = row.choices.back();
        // The saved language is the player's choice even when its table is missing; only the
        // loaded text language shows the fallback. In the second row these are German and English.
        EXPECT_EQ(LocalizationManager::GetLanguage(), newest);
        EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), static_cast<int>(newest));
        EXPECT_EQ(LocalizationManager::loaded_text_lang(), row.text);
        EXPECT_EQ(LocalizationManager::GetString("Play"), row.play);
        EXPECT_TRUE(log_->Contains(LogType::Warning, "Text file for German not found !"));
    }
}

}  // namespace
