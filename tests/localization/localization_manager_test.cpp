/*
 * Runs localization start-up, language switching, table loading and string and sound lookup end to
 * end against a temporary resource folder. The fixture writes sounds of different lengths and
 * tables with different texts, so a sample count or a string tells which file answered. Prefs,
 * settings, the system language and the resource root are shared by the whole process, so SetUp
 * assigns them before each test. Most tests adjust that state, call Start to run the initialiser
 * and step three frames, then read results through the static LocalizationManager calls, the
 * fixture's log and the languages the listener heard.
 */
#include "localization/localization_manager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "localization/init_localization.h"
#include "localization/languages.h"
#include "localization/loadable_lang_text.h"
#include "localization/localization_resources.h"
#include "scenes/loadable.h"
#include "scenes/scene_loader_base.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using Brumo::Language;
using Brumo::LocalizationManager;
using Brumo::TextFormat;
using Brumo::Localization::LoadableLangText;
using Brumo::Localization::LocalizationResources;
using Brumo::Localization::LocalizationText;
using engine::LogType;

// Prefix from which the expected log messages are built; it ends in a space, so the message text
// is appended directly.
const std::string kTag = "Brumo Localization \u25BA ";

// Creates the parent folders first, because an ofstream does not make them. Binary mode keeps the
// WAV bytes as they are where text mode would expand newline bytes. The temporary stream is closed
// at the end of its statement, so the file is complete on return.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A valid 16-bit mono WAV of `frames` silent frames.
void WriteWav(const fs::path& path, std::uint32_t frames) {
    // Writes the low byte first, the order RIFF sizes use: 1600 is 0x640 and becomes 40 06 00 00.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // One mono 16-bit frame takes two bytes, so 800 frames give 1600 data bytes. The RIFF size
    // leaves out its own first 8 bytes and counts 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header: 36 + 1600 = 1636. The byte rate follows as 8000 frames times 2 bytes =
    // 16000.
    const std::uint32_t data = frames * 2;
    std::string wav = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
                      u32(16000) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
    WriteFile(path, wav);
}

// Builds a JSON table by plain concatenation: {{"Play", "Play"}} becomes {"data": [{"key": "Play",
// "text": "Play"}]}. Nothing is escaped, so keys and texts must not contain quotes, backslashes or
// control characters.
std::string Table(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = R"({"data": [)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The comma goes before every entry but the first, so none trails. The explicit
        // std::string is needed because two character pointers cannot be joined with +.
        out += (i ? "," : "") + std::string(R"({"key": ")") + entries[i].first + R"(", "text": ")" +
               entries[i].second + R"("})";
    }
    return out + "]}";
}

// A resource folder of our own with English and Russian sounds and tables, text tables on.
class LocalizationManagerTest : public testing_support::LogFixture {
protected:
    // The folder is emptied and filled before the resource root points to it, and all settings are
    // in place before a test can call Start, which reads them.
    void SetUp() override {
        LogFixture::SetUp();
        root_ = testing_support::MakeTempDir("brumo-loc-manager");
        fs::remove_all(root_);
        // Each clip has its own length, so samples() identifies the file. Hello exists in both
        // languages (800 and 1600), while Coin has an English version (400) and a non-language one
        // (200) but no Russian one, which the switching test relies on.
        WriteWav(root_ / "Sounds/MultiLanguage/English/Hello.wav", 800);
        WriteWav(root_ / "Sounds/MultiLanguage/English/Coin.wav", 400);
        WriteWav(root_ / "Sounds/MultiLanguage/Russian/Hello.wav", 1600);
        WriteWav(root_ / "Sounds/NonLanguage/Coin.wav", 200);
        WriteWav(root_ / "Sounds/NonLanguage/Button - Click.wav", 100);
        // Both tables hold the same key with different texts, so the answer for "Play" shows which
        // table is loaded.
        WriteFile(root_ / "LanguageText/Textenglish.json", Table({{"Play", "Play"}}));
        WriteFile(root_ / "LanguageText/Textrussian.json", Table({{"Play", "Играть"}}));
        engine::Resources::SetRoot(root_);
        // A saved language wins over the system language, so a value left from an earlier run
        // would change what Start detects.
        engine::Prefs::OpenInMemory();
        auto& settings = Brumo::BrumoSettings::settings();
        settings.available_languages = {Language::English, Language::Russian};
        settings.locale_text_format = TextFormat::JsonSingleRoot;
        engine::Application::state().system_language = "English";
        listener_ = [this](Language l) { heard_.push_back(l); };
        Brumo::LocalizationManager::OnLanguageLoaded += listener_;
    }

    void TearDown() override {
        LogFixture::TearDown();
        fs::remove_all(root_);
    }

    // Table loading is spread over frames and moves on only when the world steps, so a test that
    // waits for text must call this. Each step is a sixtieth of a second.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }
    // Calls the initialiser directly instead of going through the registered start-up list. The
    // language is detected here, so a test has to set the system language and change resource
    // files beforehand.
    static void Start() {
        Brumo::Localization::InitLocalization::Init();
        Frames(3);
    }
    // The cast does no type check: the manager must hold a LocalizationResources or nothing. A
    // null storage stays null, which the start-up test asserts against.
    static std::shared_ptr<LocalizationResources> Storage() {
        return std::static_pointer_cast<LocalizationResources>(LocalizationManager::storage());
    }

    fs::path root_;
    // Languages announced by OnLanguageLoaded, in order, so tests can check how often the event
    // fired as well as for which language.
    std::vector<Language> heard_;
    Brumo::EventAccessor<void(Language)>::Listener listener_;
};

TEST_F(LocalizationManagerTest, StartUpDetectsLoadsSoundsTableAndSavesTheLanguage) {
    // Ukrainian is not in the available list of English and Russian; detection is expected to
    // settle on Russian rather than on the first available language.
    engine::Application::state().system_language = "Ukrainian";
    Start();
    ASSERT_NE(Storage(), nullptr);
    EXPECT_EQ(LocalizationManager::GetLanguage(), Language::Russian);
    EXPECT_EQ(heard_, std::vector<Language>{Language::Russian});
    // 30 is the number under which Russian is saved; the switching test expects the same value.
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), 30);
    EXPECT_EQ(LocalizationManager::loaded_text_lang(), Language::Russian);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Играть");
    ASSERT_NE(LocalizationManager::GetSound("hello"), nullptr);
    EXPECT_EQ(LocalizationManager::GetSound("hello")->samples(), 1600);

    // A later start uses the saved language although the device changed.
    engine::Application::state().system_language = "English";
    EXPECT_EQ(Languages::DetectLanguage(true), Language::Russian);
}

TEST_F(LocalizationManagerTest, SwitchingLanguages) {
    Start();
    ASSERT_EQ(LocalizationManager::GetLanguage(), Language::English);
    // The 0 is a marker in the saved slot: the checks for 0 below would fail if SetLanguage had
    // written Russian's 30 or another non-zero number there.
    engine::Prefs::SetInt("CurrentLanguage", 0);
    heard_.clear();
    Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::Localization, true);
    // Drops what Start logged, so the checks below see only the messages of the SetLanguage calls.
    log_->Clear();

    // The current language: no reload, no event, nothing saved.
    Languages::SetLanguage(Language::English);
    EXPECT_TRUE(heard_.empty());
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), 0);
    EXPECT_FALSE(log_->Contains(LogType::Info, kTag + "Initialization resources for English"));
    EXPECT_TRUE(log_->Contains(LogType::Info, kTag + "SetLanguage: English"));

    // Not available: logged, the language stays and listeners hear it again.
    Languages::SetLanguage(Language::French);
    EXPECT_TRUE(
        log_->Contains(LogType::Error, kTag + "Language are not available for project French"));
    EXPECT_EQ(heard_, std::vector<Language>{Language::English});
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), 0);

    // The refused switch left English in the list; without clearing, the comparison with a single
    // Russian entry would fail.
    heard_.clear();
    Languages::SetLanguage(Language::Russian);
    EXPECT_EQ(heard_, std::vector<Language>{Language::Russian});
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), 30);
    EXPECT_EQ(LocalizationManager::GetSound("HELLO")->samples(), 1600);
    // The English-only clip went with its language; the non-language one of that name remains.
    EXPECT_EQ(LocalizationManager::GetSound("coin")->samples(), 200);
    // Sounds had already changed when SetLanguage returned, but the text table arrives through the
    // frame loop and is checked only after stepping.
    Frames(3);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Играть");
}

TEST_F(LocalizationManagerTest, GetStringDefaultsAndEarlyAccess) {
    // Nothing has been started yet, so there is no table: the caller's default comes back and the
    // early call is logged as an error.
    EXPECT_EQ(LocalizationManager::GetString("Play", "Default"), "Default");
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag + "You try to get the string [Play] early. " +
                                                   LocalizationManager::earlyTryMessage));
    log_->Clear();
    // With no text format no table is expected, so the same early call is no error and returns the
    // "####" placeholder silently.
    Brumo::BrumoSettings::settings().locale_text_format = TextFormat::none;
    EXPECT_EQ(LocalizationManager::GetString("Play"), "####");
    EXPECT_TRUE(log_->Entries().empty());

    // The format has to be set back before Start, or no table would be loaded for the checks that
    // follow.
    Brumo::BrumoSettings::settings().locale_text_format = TextFormat::JsonSingleRoot;
    Start();
    log_->Clear();
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Play");
    EXPECT_EQ(LocalizationManager::GetString("Missing", "Default"), "Default");
    EXPECT_EQ(LocalizationManager::GetString("Missing"), "####");
    EXPECT_TRUE(log_->Entries().empty());
    // An explicit empty default counts as no default: the placeholder is returned and the missing
    // key is logged, unlike in the one-argument call above.
    EXPECT_EQ(LocalizationManager::GetString("Missing", ""), "####");
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag + "Text with key 'Missing'  does not exist ."));
}

TEST_F(LocalizationManagerTest, SoundLookupIgnoresCaseAndReportsMisses) {
    // Before Start there is no storage to search, so even a clip that exists on disk gives null
    // and an early-access error.
    EXPECT_EQ(LocalizationManager::GetSound("Hello"), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag +
                                                   "You try to get the AudioClip [Hello] early. " +
                                                   LocalizationManager::earlyTryMessage));
    Start();
    log_->Clear();
    // Language clip wins over the non-language clip of the same name.
    EXPECT_EQ(LocalizationManager::GetSound("cOIN")->samples(), 400);
    EXPECT_EQ(LocalizationManager::GetSound("BUTTON - CLICK")->samples(), 100);
    EXPECT_TRUE(log_->Entries().empty());
    EXPECT_EQ(LocalizationManager::GetSound("Nope"), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag + "Sound [Nope] not found!"));

    // Adding: null, duplicate (the first clip stays), new.
    LocalizationManager::AddSound(nullptr, true);
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag + "You try to add the NULL AudioClip"));
    // "HELLO" collides with the loaded "Hello" because names are compared without case. The clash
    // shows up as one exception entry in the log and does not reach the caller; 800 samples
    // instead of 5 prove that the loaded clip was kept.
    LocalizationManager::AddSound(engine::AudioClip::Create("HELLO", 5, 1, 8000), true);
    EXPECT_EQ(log_->Count(LogType::Exception, ""), 1u);
    EXPECT_EQ(LocalizationManager::GetSound("hello")->samples(), 800);
    LocalizationManager::AddSound(engine::AudioClip::Create("Fanfare", 5, 1, 8000), false);
    EXPECT_EQ(LocalizationManager::GetSound("fanfare")->samples(), 5);
}

TEST_F(LocalizationManagerTest, NoNonLanguageSoundsMeansSilentMisses) {
    // The folder must go before Start, which reads the sounds. The same miss that logs "Sound
    // [Nope] not found!" in the test above is then expected to log nothing.
    fs::remove_all(root_ / "Sounds/NonLanguage");
    Start();
    log_->Clear();
    EXPECT_EQ(LocalizationManager::GetSound("Nope"), nullptr);
    EXPECT_TRUE(log_->Entries().empty());
    // Taking the storage away puts the manager back in its state before Start, so adding a clip is
    // reported as too early.
    LocalizationManager::set_storage(nullptr);
    LocalizationManager::AddSound(engine::AudioClip::Create("Late", 5, 1, 8000), false);
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag +
                                                   "You try to add the AudioClip [Late] early. " +
                                                   LocalizationManager::earlyTryMessage));
}

TEST_F(LocalizationManagerTest, MissingTableFallsBackToTheMainLanguage) {
    // Russian stays available and keeps its sounds; only its table is gone, so the text alone
    // falls back to English.
    fs::remove(root_ / "LanguageText/Textrussian.json");
    engine::Application::state().system_language = "Russian";
    Start();
    EXPECT_TRUE(log_->Contains(LogType::Warning, kTag + "Text file for Russian not found !"));
    EXPECT_EQ(LocalizationManager::loaded_text_lang(), Language::English);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Play");
    // The language itself stays Russian: sounds and texts fail separately.
    EXPECT_EQ(LocalizationManager::GetLanguage(), Language::Russian);

    // The main language failing too gives the warning once, without a loop.
    log_->Clear();
    // Reports a failed English load straight to the handler. The two frames give a repeated
    // attempt time to log a second warning, which the count of one rules out.
    LocalizationManager::ResultLoadTextHandler(nullptr, false, Language::English);
    Frames(2);
    EXPECT_EQ(log_->Count(LogType::Warning, "Text file for"), 1u);
}

TEST_F(LocalizationManagerTest, LateTableOfAnEarlierChoiceIsDropped) {
    Start();
    Languages::SetLanguage(Language::Russian);  // asks for the Russian table
    // A table for English that arrives after Russian was chosen. Its text "Old" is in neither
    // file, so it would be recognised if the handler had installed it.
    auto stale = std::make_shared<LocalizationText>();
    stale->data = {{"Play", "Old"}};
    LocalizationManager::ResultLoadTextHandler(stale, true, Language::English);
    Frames(3);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Играть");

    // A late failure of an earlier choice falls back to nothing: the newer choice stays.
    LocalizationManager::ResultLoadTextHandler(nullptr, false, Language::German);
    Frames(3);
    EXPECT_TRUE(log_->Contains(LogType::Warning, kTag + "Text file for German not found !"));
    EXPECT_EQ(LocalizationManager::loaded_text_lang(), Language::Russian);
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Играть");
}

TEST_F(LocalizationManagerTest, InTheZeroSceneTheTableWaitsForTheFirstTransition) {
    // InitScene is first in the build list, which makes it scene zero, where the initialiser
    // leaves the table to the loading step.
    engine::SceneManager::SetBuildList({{"InitScene", nullptr, 1}, {"MainMenu", nullptr, 1}});
    engine::SceneManager::LoadSceneAsync("InitScene");
    // The scene loads over several frames. The limit of 20 turns a load that never finishes into a
    // failed assertion instead of an endless loop.
    for (int i = 0;
         i < 20 && Brumo::SceneManagement::SceneLoaderBase::GetCurrentSceneName() != "InitScene";
         ++i) {
        Frames(1);
    }
    ASSERT_EQ(Brumo::SceneManagement::SceneLoaderBase::GetCurrentSceneName(), "InitScene");
    Start();
    // Start has already stepped three frames, enough to load the table in the other tests, yet
    // here it is still absent and a loadable is waiting instead.
    EXPECT_EQ(LocalizationManager::localization_text(), nullptr);
    auto loadable = Brumo::SceneManagement::SceneLoaderBase::FindLoadable<LoadableLangText>();
    ASSERT_NE(loadable, nullptr);
    EXPECT_FALSE(loadable->loadPrepared);
    EXPECT_EQ(loadable->identifier(), "LanguageText/Textenglish");

    // The loadables step runs its routine (and the routines it yields); stepped by hand here.
    engine::RoutinePtr routine = loadable->GetEnumerator();
    ASSERT_NE(routine, nullptr);
    Brumo::SceneManagement::LoadableRoutineStack stack(routine);
    // The loop body is empty because each MoveNext does one step of work; it returns false once
    // the routine and those nested in it have ended.
    while (stack.MoveNext()) {
    }
    EXPECT_TRUE(loadable->isDone());
    EXPECT_EQ(LocalizationManager::GetString("Play"), "Play");
}

TEST_F(LocalizationManagerTest, LoadableRefusesUnsupportedFormatsAndChecksUrls) {
    // The counter is shared and captured by value, so the callback can use it however long the
    // loadable keeps the callback.
    auto called = std::make_shared<int>(0);
    auto loadable = LoadableLangText::Create(
        Brumo::PathInfo("LanguageText/Text", ""), TextFormat::Obsolete,
        [called](auto, bool, Language) { ++*called; }, Language::English);
    EXPECT_TRUE(log_->Contains(LogType::Error,
                               kTag + "LoadableLangText are not supported text format Obsolete"));
    // A refused loadable keeps neither the callback nor the language, so running its routine to
    // the end below calls nothing.
    EXPECT_FALSE(static_cast<bool>(loadable->onDone));
    EXPECT_EQ(loadable->targetLang, Language::None);
    Brumo::SceneManagement::LoadableRoutineStack stack(loadable->GetEnumerator());
    while (stack.MoveNext()) {
    }
    EXPECT_EQ(*called, 0);

    // The accepted addresses have https in either letter case, a host (a name, an IPv4 address or
    // a bracketed IPv6 one) and, if given, a numeric port. The refused ones lack one of these,
    // contain a blank, or have a port above 65535, such as 99999.
    const std::vector<std::pair<std::string, bool>> urls = {
        {"https://example.com/lang/Text", true},
        {"HTTPS://127.0.0.1:8443/Text", true},
        {"https://[::1]:443/x", true},
        {"http://example.com/Text", false},
        {"LanguageText/Text", false},
        {"https://", false},
        {"https:///path", false},
        {"https://host:99999/x", false},
        {"https://host:/x", false},
        {"https://bad host/x", false},
        {"https://host/with space", false},
    };
    for (const auto& [url, valid] : urls) {
        SCOPED_TRACE(url);
        // Without a language the identifier is the address itself.
        auto probe = LoadableLangText::Create(
            Brumo::PathInfo(url, ""), TextFormat::JsonSingleRoot, [](auto, bool, Language) {},
            Language::None);
        EXPECT_EQ(probe->identifier(), url);
        EXPECT_EQ(probe->IsValidURL(), valid);
    }
}

TEST_F(LocalizationManagerTest, InitialiserRegistrationAndItsSwitches) {
    // Registering twice must leave a single entry. The loop counts by name because the start-up
    // list can also hold other initialisers.
    Brumo::Localization::RegisterLocalizationInitialisers();
    Brumo::Localization::RegisterLocalizationInitialisers();
    int found = 0;
    for (const auto& init : engine::Startup::All()) {
        if (init.name == "InitLocalization.Init") {
            ++found;
            EXPECT_EQ(init.phase, engine::StartupPhase::AfterFirstScene);
        }
    }
    EXPECT_EQ(found, 1);

    // With asset bundle storage switched on, Init must leave the manager without a storage; Start
    // is not called in this test, so nothing else could have set one.
    Brumo::BrumoSettings::settings().asset_bundle_storage_enabled = true;
    Brumo::Localization::InitLocalization::Init();
    EXPECT_EQ(LocalizationManager::storage(), nullptr);
}

}  // namespace
