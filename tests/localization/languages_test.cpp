/*
 * Checks the rules that pick a language from the saved choice, the device's language name and the
 * list of available languages, and what happens when the language is set, saved or announced. The
 * fixture gives the tests an empty resource folder and in-memory preferences, and each test sets
 * the inputs it needs. Most tests run without a localization storage, so the current language is
 * detected from those inputs at each request. The tests that set a language by name or listen for
 * changes initialize the manager themselves.
 */
#include "localization/languages.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::Language;
using L = Language;

// Holds the shared inputs of the language choice. Its helpers write to global settings and
// application state, so a test should set the values it depends on and not rely on an earlier
// test.
class LanguagesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // An empty resource folder: default settings, no sounds.
        engine::Resources::SetRoot(root_.path());
        engine::Prefs::OpenInMemory();
    }

    // Replaces the whole list. The order matters: when English is missing, the first entry becomes
    // the main language.
    static void Available(std::vector<Language> list) {
        Brumo::BrumoSettings::settings().available_languages = std::move(list);
    }
    static void Device(std::string name) {
        engine::Application::state().system_language = std::move(name);
    }

    // As a member it is made before SetUp hands out its path and lasts until after TearDown.
    testing_support::TempDir root_{"brumo-languages-empty"};
};

// One row of the detection table: the three inputs, the availability switch and the expected
// answer. The value None in saved stands for no saved choice.
struct DetectCase {
    const char* name;
    std::vector<Language> available;
    std::string device;
    Language saved;
    bool check_available;
    Language expected;
};

TEST_F(LanguagesTest, DetectLanguageFollowsSavedChoiceDeviceAndAvailability) {
    // The rows show the order of decision: a saved language that is still available, then the
    // device language or its substitute, then the main language. For example, Ukrainian with
    // English and Russian available gives Russian; Belarusian without Russian on offer gives
    // English. With the check off, the device language is returned as it is, so Ukrainian stays
    // Ukrainian, yet a saved language that is not available is still ignored.
    const std::vector<DetectCase> cases = {
        {"catalan device reads as spanish",
         {L::English, L::Spanish},
         "Catalan",
         L::None,
         true,
         L::Spanish},
        {"ukrainian falls to russian",
         {L::English, L::Russian},
         "Ukrainian",
         L::None,
         true,
         L::Russian},
        {"belarusian without russian gives the main language",
         {L::English, L::French},
         "Belarusian",
         L::None,
         true,
         L::English},
        {"no english: the first available",
         {L::French, L::German},
         "Japanese",
         L::None,
         true,
         L::French},
        {"hindi through the locale name", {L::English, L::Hindi}, "Hindi", L::None, true, L::Hindi},
        {"locale name in another letter case",
         {L::English, L::Kazakh},
         "kazakh",
         L::None,
         true,
         L::Kazakh},
        {"chinese simplified reads as chinese",
         {L::English, L::Chinese},
         "ChineseSimplified",
         L::None,
         true,
         L::Chinese},
        {"unknown locale name gives english",
         {L::English, L::Russian},
         "Klingon",
         L::None,
         true,
         L::English},
        {"saved language still available wins",
         {L::English, L::Russian},
         "English",
         L::Russian,
         true,
         L::Russian},
        {"saved language no longer available is ignored",
         {L::English, L::Russian},
         "Russian",
         L::German,
         true,
         L::Russian},
        {"unavailable device language kept without the check",
         {L::English},
         "Japanese",
         L::None,
         false,
         L::Japanese},
        {"saved unavailable, device unavailable, no check",
         {L::English},
         "Ukrainian",
         L::French,
         false,
         L::Ukrainian},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Available(c.available);
        Device(c.device);
        // Written for each row, even when it is None, so that the choice saved by the previous row
        // cannot decide this one.
        engine::Prefs::SetInt(Languages::settings_lang_pref, static_cast<int>(c.saved));
        EXPECT_EQ(Languages::DetectLanguage(c.check_available), c.expected);
    }
}

TEST_F(LanguagesTest, OSLanguageMapsEngineNamesAndLocaleNames) {
    Device("Hindi");
    EXPECT_EQ(Languages::GetOSLanguage(), L::Hindi);
    // The number is fixed because languages are stored in the preferences as integers; renumbering
    // would change the meaning of saved choices.
    EXPECT_EQ(static_cast<int>(Languages::GetOSLanguage()), 50);
    Device("Catalan");
    EXPECT_EQ(Languages::GetOSLanguage(), L::Spanish);
    Device("ChineseTraditional");
    EXPECT_EQ(Languages::GetOSLanguage(), L::Chinese);
    // An empty name and the literal "None" both end in English, so None itself is never the answer
    // for these devices.
    Device("");
    EXPECT_EQ(Languages::GetOSLanguage(), L::English);
    Device("None");
    EXPECT_EQ(Languages::GetOSLanguage(), L::English);

    // Switches on the localization messages before the call whose log line is checked.
    Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::Localization, true);
    Device("Russian");
    EXPECT_EQ(Languages::GetSystemLanguage(), L::Russian);
    EXPECT_TRUE(log_->Contains(engine::LogType::Info, "Device language is Russian"));

    // Works on names, not on enum values: Catalan is replaced by Spanish, and a name that needs no
    // replacement comes back unchanged.
    EXPECT_EQ(Languages::FinlterNotSupported("Catalan"), "Spanish");
    EXPECT_EQ(Languages::FinlterNotSupported("German"), "German");
}

TEST_F(LanguagesTest, MainNextAndOverrideLanguages) {
    // English is the answer for an empty list and whenever it is listed, even in second place.
    // Without it the first entry is taken.
    Available({});
    EXPECT_EQ(Languages::GetMainLanguage(), L::English);
    Available({L::German, L::English});
    EXPECT_EQ(Languages::GetMainLanguage(), L::English);
    Available({L::German, L::French});
    EXPECT_EQ(Languages::GetMainLanguage(), L::German);

    // Without a storage the current language is detected: the saved one here.
    Available({L::English, L::Russian});
    engine::Prefs::SetInt(Languages::settings_lang_pref, static_cast<int>(L::Russian));
    // Russian is the last of two entries, so the next one wraps round to English at the front.
    EXPECT_EQ(Languages::GetNextLanguage(), L::English);
    engine::Prefs::SetInt(Languages::settings_lang_pref, static_cast<int>(L::English));
    EXPECT_EQ(Languages::GetNextLanguage(), L::Russian);
    // The current language is not listed: it stays.
    Available({L::French, L::German});
    // Removes the saved English, so that the device's Japanese becomes the current language, which
    // is not in the list.
    engine::Prefs::DeleteAll();
    Device("Japanese");
    EXPECT_EQ(Languages::GetNextLanguage(), L::Japanese);

    // These four are replaced by Russian whatever languages are available; Polish below passes
    // through unchanged.
    for (Language l : {L::Belarusian, L::Latvian, L::Lithuanian, L::Ukrainian}) {
        EXPECT_EQ(Languages::GetOverrideLanguage(l), L::Russian);
    }
    EXPECT_EQ(Languages::GetOverrideLanguage(L::Polish), L::Polish);
}

TEST_F(LanguagesTest, LocalStorageIndexAndMuslimDevices) {
    // The None in the middle keeps its slot, so German has index 2 and not 1. Searching for None
    // still gives -1, although it is in the list.
    Brumo::BrumoSettings::settings().localized_local_storage = {L::Russian, L::None, L::German};
    EXPECT_EQ(Languages::IndexOfLocalStorage(L::Russian), 0);
    EXPECT_EQ(Languages::IndexOfLocalStorage(L::German), 2);
    EXPECT_EQ(Languages::IndexOfLocalStorage(L::None), -1);
    EXPECT_EQ(Languages::IndexOfLocalStorage(L::English), -1);
    EXPECT_TRUE(Languages::IsLocalStorage(L::German));
    EXPECT_FALSE(Languages::IsLocalStorage(L::None));

    const std::vector<std::pair<std::string, bool>> devices = {
        {"Arabic", true}, {"Indonesian", true}, {"Turkish", true},
        {"Kazakh", true}, {"English", false},   {"Russian", false}};
    // The answer follows the device language alone; the available languages are not set here.
    for (const auto& [device, muslim] : devices) {
        SCOPED_TRACE(device);
        Device(device);
        EXPECT_EQ(Languages::IsMuslim(), muslim);
    }
}

TEST_F(LanguagesTest, SaveSettingStoresAndSavesOnTheNextFrame) {
    Languages::SaveSetting(L::Russian);
    // The new value can be read at once under the preference key, while writing it out is put off
    // to a later frame. That is why unsaved changes are still reported here and are gone after the
    // steps.
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), 30);
    EXPECT_TRUE(engine::Prefs::HasUnsavedChanges());
    for (int i = 0; i < 3; ++i) engine::World::Get().Step(1.0 / 60);
    EXPECT_FALSE(engine::Prefs::HasUnsavedChanges());
}

TEST_F(LanguagesTest, SetLanguageByNameMatchesExactMemberNamesOnly) {
    Available({L::English, L::Russian});
    Device("English");
    auto storage = std::make_shared<Brumo::Localization::LocalizationResources>();
    // None as the start language leaves the choice to detection, which finds the device's English.
    Brumo::LocalizationManager::Initialize(storage, L::None);
    ASSERT_EQ(Languages::GetLanguage(), L::English);

    // Setting by name is strict about letter case, whereas detection accepts a lower-case device
    // name such as "kazakh". A refused name leaves the current language as it was.
    Languages::SetLanguageByName("russian");
    EXPECT_EQ(Languages::GetLanguage(), L::English);
    Languages::SetLanguageByName("French");  // a member, but not available
    EXPECT_EQ(Languages::GetLanguage(), L::English);
    Languages::SetLanguageByName("Russian");
    EXPECT_EQ(Languages::GetLanguage(), L::Russian);
    EXPECT_EQ(Languages::GetLanguageName(), "Russian");
}

TEST_F(LanguagesTest, OnLangChangeForwardsToTheStorageEvent) {
    std::vector<Language> heard;
    Brumo::EventAccessor<void(Language)>::Listener call(
        [&heard](Language l) { heard.push_back(l); });
    // Subscribed before the manager is initialized, so that the first load is heard. The count
    // below shows that the listener sits in the storage's own event.
    Languages::OnLangChange += call;
    EXPECT_EQ(Brumo::Localization::LocalizationStorage::OnLanguageLoaded().Count(), 1);

    Available({L::English, L::Russian});
    Device("Russian");
    Brumo::LocalizationManager::Initialize(
        std::make_shared<Brumo::Localization::LocalizationResources>(), L::None);
    // Initialization announces the detected language exactly once.
    EXPECT_EQ(heard, std::vector<Language>{L::Russian});

    // The listener refers to the local vector, and the static event outlives this test, so it must
    // be removed before the vector goes.
    Languages::OnLangChange -= call;
    EXPECT_EQ(Brumo::Localization::LocalizationStorage::OnLanguageLoaded().Count(), 0);
}

}  // namespace
