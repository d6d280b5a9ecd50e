/*
 * Checks the project settings read from ProjectSettings.json and the helpers around them: product
 * lists, version numbers, store links, the icon folder and the update check. Settings load on
 * first use after an unload, and loading also copies the start-up guard switch into AwakeStatic.
 * Most helpers take their input from the application state, so a test sets platform, version or
 * identifier before the call. The fixture points resource loading at a temporary folder, where a
 * test finds only the files it writes itself.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/awake_static.h"
#include "core/brumo_settings.h"
#include "core/const_settings.h"
#include "core_temp_dir.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::BrumoSettings;
using Brumo::ConstSettings;
using engine::RuntimePlatform;

class SettingsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Resources::SetRoot(dir_.path());
    }
    // Writes the settings file and makes the next use load it.
    void WriteSettings(const std::string& json) {
        dir_.Write("ProjectSettings.json", json);
        BrumoSettings::Unload();
    }
    core_testing::TempDir dir_;
};

TEST_F(SettingsTest, MissingAssetGivesTheDefaultsSilently) {
    const auto& s = BrumoSettings::settings();
    EXPECT_EQ(s.first_scene_name, "MainMenu");
    EXPECT_FLOAT_EQ(s.transition_duration, 0.5f);
    EXPECT_EQ(s.transition_method, Brumo::TransitionMethod::Tween);
    EXPECT_EQ(s.click_btn_sound, "Button - Click");
    // The largest 32-bit value is the marker for having no version folder, as the version table
    // further down shows.
    EXPECT_EQ(s.custom_global_assets_version, 4294967295u);
    EXPECT_EQ(s.localized_text_path, Brumo::PathInfo("LanguageText/Text", ""));
    ASSERT_EQ(s.audio_groups.size(), 3u);
    EXPECT_FLOAT_EQ(s.audio_groups[2].volume_multiplier, 0.3f);
    EXPECT_TRUE(s.audio_groups[2].isSoloGroup);
    EXPECT_EQ(s.resized_capture_hotkey, 293);
    EXPECT_TRUE(s.static_awake_initialization);
    // A missing file is a normal case and leaves no log entry, unlike a broken file, which must be
    // reported.
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(SettingsTest, FieldsMissingFromTheFileKeepTheirDefaults) {
    WriteSettings(R"({"first_scene_name": "Level_1", "scene_loader_debug": true,
                      "available_languages": [34], "global_bundle_storage_path": "https://cdn/"})");
    const auto& s = BrumoSettings::settings();
    EXPECT_EQ(s.first_scene_name, "Level_1");
    EXPECT_TRUE(s.scene_loader_debug);
    // Languages are stored as their enum numbers, and 34 is read as Spanish. A list in the file
    // replaces the default list instead of adding to it.
    EXPECT_EQ(s.available_languages, std::vector<Brumo::Language>{Brumo::Language::Spanish});
    EXPECT_EQ(s.global_bundle_storage_path, "https://cdn/");
    // Untouched by the file:
    EXPECT_FLOAT_EQ(s.transition_duration, 0.5f);
    EXPECT_EQ(s.video_player_scene_name, "VideoPlayer");
    EXPECT_EQ(s.android_products_SKU.size(), 2u);
    EXPECT_EQ(s.ios_products_SKU[1].sku, "com.brand.project_premium");
    EXPECT_EQ(s.audio_groups.size(), 3u);
    EXPECT_EQ(s.asset_bundle_request_timeout, 30);
    EXPECT_TRUE(s.static_awake_initialization);
}

TEST_F(SettingsTest, ABrokenFileIsReportedAndGivesTheDefaults) {
    // The JSON itself is well formed; the failure comes from a number where text is expected.
    // Loading must still return usable settings rather than let the error escape.
    WriteSettings(R"({"first_scene_name": 12})");
    EXPECT_EQ(BrumoSettings::settings().first_scene_name, "MainMenu");
    EXPECT_FALSE(log_->Entries().empty());
}

TEST_F(SettingsTest, LoadingCopiesTheStartUpGuardSwitch) {
    WriteSettings(R"({"static_awake_initialization": false})");
    (void)BrumoSettings::settings();
    // The settings() call just above matters only for its side effect: loading is what copies the
    // switch, so without that call the guard would keep its earlier value.
    EXPECT_FALSE(Brumo::AwakeStatic::enabled);
    // With the guard switched off, Done() leaves by throwing SkipAwakeStatic, so code calling it
    // has to expect that exception.
    EXPECT_THROW(Brumo::AwakeStatic::Done(), Brumo::AwakeStatic::SkipAwakeStatic);
}

TEST_F(SettingsTest, TheResetSwitchesTheStartUpGuardOnAgainWithoutAnyLoad) {
    Brumo::AwakeStatic::enabled = false;  // set by hand, the settings never read
    engine::StaticReset::ResetAll();
    EXPECT_TRUE(Brumo::AwakeStatic::enabled);
}

TEST_F(SettingsTest, ProductListFollowsThePlatform) {
    struct Case {
        RuntimePlatform platform;
        const char* first_sku;  // null: empty list
    };
    const Case cases[] = {
        {RuntimePlatform::Android, "admob"},
        {RuntimePlatform::WindowsPlayer, "admob"},
        {RuntimePlatform::IPhonePlayer, "com.brand.project_admob"},
        {RuntimePlatform::OSXPlayer, "com.brand.project_admob"},
        {RuntimePlatform::LinuxPlayer, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        engine::Application::state().platform = c.platform;
        // The platform is read at each call and not fixed when the settings load, so the same
        // settings give different lists as the loop changes it. Windows shares the Android list,
        // macOS shares the iOS one, and Linux has none.
        const auto& list = BrumoSettings::settings().products_SKU();
        if (c.first_sku == nullptr) {
            EXPECT_TRUE(list.empty());
        } else {
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list[0].sku, c.first_sku);
        }
    }
}

TEST_F(SettingsTest, GlobalAssetsVersion) {
    struct Case {
        std::uint32_t custom;
        std::uint32_t version;
        const char* folder;
    };
    engine::Application::state().version = "2.3.4";
    // A custom value of 0 takes the digits of the application version, so "2.3.4" becomes 234.
    // Both the marker value and 1 report version 1, but only the latter has a folder, so the
    // number alone doesn't tell whether a folder exists.
    const Case cases[] = {
        {4294967295u, 1, ""},  // no version folder
        {0, 234, "234"},       // follows the application version
        {7, 7, "7"},
        {1, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        BrumoSettings::settings().custom_global_assets_version = c.custom;
        EXPECT_EQ(BrumoSettings::settings().global_assets_version(), c.version);
        EXPECT_EQ(BrumoSettings::settings().global_assets_version_folder(), c.folder);
    }
}

TEST_F(SettingsTest, GetVersionNumberReadsTheDigits) {
    struct Case {
        const char* text;
        std::uint32_t number;
    };
    // The digits are joined and everything else is skipped: "v10.0-beta2" gives 1, 0, 0, 2 and so
    // 1002. Text without digits, or a number above 4294967295, falls back to 1; the last row joins
    // to 12345678901 and is too large. Because the dots vanish, "1.2.3" and "12.3" would give the
    // same number, so the result doesn't order versions of different shapes.
    const Case cases[] = {
        {"1.2.3", 123},
        {"", 1},
        {"no digits", 1},
        {"v10.0-beta2", 1002},
        {"0.0", 0},
        {"007", 7},
        {"4294967295", 4294967295u},
        {"4294967296", 1},  // beyond 32 bits: not a valid number
        {"1.2.3.4.5.6.7.8.9.0.1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConstSettings::GetVersionNumber(c.text), c.number);
    }
    engine::Application::state().version = "3.1.4";
    EXPECT_EQ(ConstSettings::GetVersionNumber(), 314u);
}

TEST_F(SettingsTest, ApplicationAlias) {
    engine::Application::state().identifier = "com.brumo.kids";
    // Android and Windows use the application identifier itself, while iOS needs the track id from
    // a store record.
    EXPECT_EQ(ConstSettings::GetApplicationAlias(RuntimePlatform::Android), "com.brumo.kids");
    EXPECT_EQ(ConstSettings::GetApplicationAlias(RuntimePlatform::WindowsPlayer), "com.brumo.kids");

    struct Case {
        const char* name;
        std::optional<Brumo::StoreTrackInfo> info;
        const char* alias;
    };
    const Case cases[] = {
        {"no store record", std::nullopt, ""},
        {"another bundle", Brumo::StoreTrackInfo{"com.other", "555"}, ""},
        {"no track id", Brumo::StoreTrackInfo{"com.brumo.kids", ""}, ""},
        {"this bundle", Brumo::StoreTrackInfo{"com.brumo.kids", "1234567"}, "1234567"},
    };
    // Has to come before the loop, because it checks the answer while this test has not yet
    // installed a source.
    EXPECT_EQ(ConstSettings::GetApplicationAlias(RuntimePlatform::IPhonePlayer), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda owns a copy of the record, so it doesn't depend on the local table. An alias
        // results only if the record names this application's identifier and has a track id.
        ConstSettings::SetStoreInfoSource([info = c.info] { return info; });
        EXPECT_EQ(ConstSettings::GetApplicationAlias(RuntimePlatform::IPhonePlayer), c.alias);
    }
}

// The fields up to bundle are inputs; market is the expected result of GetMarketURL and utm that
// of GetUTMLink.
struct LinkCase {
    RuntimePlatform platform;
    const char* alias;
    const char* source;
    const char* medium;
    const char* campaign;
    const char* bundle;
    const char* market;
    const char* utm;
};

TEST_F(SettingsTest, MarketAndReferralLinks) {
    // On Android the whole tracking text is one encoded query value, so "a&b" is encoded twice:
    // first to "a%26b", then to "a%2526b". An empty medium or campaign is left out, and an empty
    // source drops the referrer entirely. On iOS the store address is itself an encoded parameter,
    // and ibi and isi appear only when a bundle is given. Linux gets the plain market address,
    // macOS and Windows an empty one.
    const LinkCase cases[] = {
        {RuntimePlatform::Android, "com.brumo.kids", "OpenSelf", "brumo_referral", "", "",
         "market://details?id=com.brumo.kids",
         "market://details?id=com.brumo.kids&referrer=utm_source%3DOpenSelf"
         "%26utm_medium%3Dbrumo_referral"},
        {RuntimePlatform::Android, "com.brumo.kids", "src", "", "spring", "",
         "market://details?id=com.brumo.kids",
         "market://details?id=com.brumo.kids&referrer=utm_source%3Dsrc%26utm_campaign%3Dspring"},
        // A value that would end the referrer is encoded inside it.
        {RuntimePlatform::Android, "com.brumo.kids", "a&b", "", "", "",
         "market://details?id=com.brumo.kids",
         "market://details?id=com.brumo.kids&referrer=utm_source%3Da%2526b"},
        {RuntimePlatform::Android, "com.brumo.kids", "", "m", "c", "",
         "market://details?id=com.brumo.kids", "market://details?id=com.brumo.kids"},
        {RuntimePlatform::LinuxPlayer, "com.brumo.kids", "src", "m", "c", "",
         "market://details?id=com.brumo.kids", "market://details?id=com.brumo.kids"},
        {RuntimePlatform::IPhonePlayer, "1234567", "OpenSelf", "brumo_referral", "", "1234567",
         "https://apps.apple.com/app/id1234567",
         "https://link.brumo.games/?link=https%3A%2F%2Fapps.apple.com%2Fapp%2Fid1234567"
         "&ibi=1234567&isi=1234567&utm_source=OpenSelf&utm_medium=brumo_referral&efr=1"},
        {RuntimePlatform::IPhonePlayer, "1234567", "s", "", "c", "",
         "https://apps.apple.com/app/id1234567",
         "https://link.brumo.games/?link=https%3A%2F%2Fapps.apple.com%2Fapp%2Fid1234567"
         "&utm_source=s&utm_campaign=c&efr=1"},
        {RuntimePlatform::OSXPlayer, "com.brumo.kids", "s", "m", "c", "", "", ""},
        {RuntimePlatform::WindowsPlayer, "com.brumo.kids", "s", "m", "c", "", "", ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + " / " + c.source + " on " +
                     std::to_string(static_cast<int>(c.platform)));
        engine::Application::state().platform = c.platform;
        EXPECT_EQ(ConstSettings::GetMarketURL(c.alias), c.market);
        EXPECT_EQ(ConstSettings::GetUTMLink(c.alias, c.source, c.medium, c.campaign, c.bundle),
                  c.utm);
    }
    // The empty results for macOS and Windows are silent; an unsupported platform is not treated
    // as an error.
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(SettingsTest, TooShortAliasIsAnError) {
    // A single character is refused just like an empty alias, whereas the two characters "42" are
    // accepted in the next test.
    for (const char* alias : {"", "x"}) {
        SCOPED_TRACE(alias);
        log_->Clear();
        EXPECT_EQ(ConstSettings::GetMarketURL(alias), "");
        EXPECT_EQ(ConstSettings::GetUTMLink(alias, "s", "m", "c", ""), "");
        // One error comes from each of the two calls; GetUTMLink reports the same text as
        // GetMarketURL.
        EXPECT_EQ(log_->Count(engine::LogType::Error,
                              "ConstSettings: GetMarketURL( app_alias ) is empty"),
                  2u);
    }
}

TEST_F(SettingsTest, LinkHostsAreSettings) {
    // The alias is appended directly to this prefix, so a replacement needs its own trailing
    // slash.
    ConstSettings::links().app_store_url_prefix = "https://store.test/app/";
    engine::Application::state().platform = RuntimePlatform::IPhonePlayer;
    EXPECT_EQ(ConstSettings::GetMarketURL("42"), "https://store.test/app/42");
}

TEST_F(SettingsTest, ApplicationMarketUrlUsesTheRunningAlias) {
    engine::Application::state().identifier = "com.brumo.kids";
    // The source and medium are supplied by the function itself, not by the caller. The test sets
    // no platform, so it relies on the default one giving the Android form.
    EXPECT_EQ(ConstSettings::GetApplicationMarketURL(),
              "market://details?id=com.brumo.kids&referrer=utm_source%3DOpenSelf"
              "%26utm_medium%3Dbrumo_referral");
}

TEST_F(SettingsTest, StorageIconPath) {
    engine::Application::state().persistent_data_path = dir_.str();
    EXPECT_EQ(ConstSettings::GetStorageIconPath(""), std::nullopt);
    // Only the text before the first slash counts, and here there is none, so the result is the
    // same as for an empty alias.
    EXPECT_EQ(ConstSettings::GetStorageIconPath("/rest"), std::nullopt);
    const auto path = ConstSettings::GetStorageIconPath("com.brumo.other/extra/parts");
    ASSERT_TRUE(path.has_value());
    // Everything from the first slash on is dropped before ".png" is added, so the extra parts
    // create no deeper folders.
    EXPECT_EQ(*path, dir_.str() + "/BrumoPromo/com.brumo.other.png");
    // Asking for the path also creates the folder, so a caller can write the icon there without
    // making it first.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "BrumoPromo"));
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(SettingsTest, StorageIconFolderThatCannotBeMadeIsLogged) {
    dir_.Write("occupied", "a file where the data folder should be");
    // A regular file stands where a directory is needed, so creating the icon folder below it has
    // to fail.
    engine::Application::state().persistent_data_path = dir_.str() + "/occupied";
    // The failure doesn't reach the caller as an exception: it is logged as one, and the caller
    // sees nullopt, the same answer as for an unusable alias.
    EXPECT_EQ(ConstSettings::GetStorageIconPath("com.brumo.other"), std::nullopt);
    const auto entries = log_->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Exception);
    EXPECT_NE(entries[0].message.find("Create storage icon "), std::string::npos);
}

TEST_F(SettingsTest, VersionCheckNeverOffersAnUpdate) {
    int raised = 0;
    // Counts how often the event is raised, since asking about an update must return false without
    // notifying any subscriber.
    Brumo::CheckVersionModule::OnVersionChecked += [&](const std::string&) { ++raised; };
    EXPECT_FALSE(Brumo::CheckVersionModule::IsAvailableUpdateApp());
    EXPECT_EQ(raised, 0);
    // This constant is independent of the application version set by other tests, and the expected
    // text has to change together with it.
    EXPECT_STREQ(ConstSettings::version, "7.9.9");
}

}  // namespace
