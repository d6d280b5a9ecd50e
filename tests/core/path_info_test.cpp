/*
 * Checks how PathInfo combines a prefix, a language and a postfix into download addresses, local
 * file paths and resource names, and how it clears old cached bundle versions. The prefix "main"
 * stands for the global storage path in the settings, while another non-empty prefix serves as the
 * root itself. A language listed in localized_local_storage loses the global root wherever the
 * caller allows local files. The tests set platform, version and local languages in shared static
 * state before they ask for a path.
 */
#include "core/path_info.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/brumo_settings.h"
#include "core_temp_dir.h"
#include "engine/input/device.h"
#include "engine/io/download_cache.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::BrumoSettings;
using Brumo::Language;
using Brumo::PathInfo;
using engine::RuntimePlatform;

class PathInfoTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // This root has no trailing slash while the global one below does, so the expected paths
        // also show that joining adds a separator only where one is needed.
        engine::Application::state().streaming_assets_path = "/app/StreamingAssets";
        BrumoSettings::settings().global_bundle_storage_path = "https://cdn.brumo.games/data/";
    }
    // Adds to the live settings, so the language counts as local from this call on. The first test
    // therefore checks the remote form before calling it.
    static void StoreLocally(Language lang) {
        BrumoSettings::settings().localized_local_storage.push_back(lang);
    }
};

TEST_F(PathInfoTest, RemoteAndLocalLanguagePaths) {
    const PathInfo path("main", "P");
    const std::string platform = PathInfo::GetPlatformFolderName(RuntimePlatform::Android);
    EXPECT_EQ(path.Path(Language::English, platform, "3", true),
              "https://cdn.brumo.games/data/AndroidBundles/3/englishP");
    // The same call now yields a local path, and the version folder "3" disappears together with
    // the remote root.
    StoreLocally(Language::English);
    EXPECT_EQ(path.Path(Language::English, platform, "3", true),
              "/app/StreamingAssets/AndroidBundles/englishP");
    // A language that is not stored locally keeps the remote form.
    EXPECT_EQ(path.Path(Language::Russian, platform, "3", true),
              "https://cdn.brumo.games/data/AndroidBundles/3/russianP");
}

TEST_F(PathInfoTest, PathBuilding) {
    struct Case {
        const char* name;
        PathInfo path;
        Language lang;
        const char* local_root;
        const char* platform;
        const char* version;
        bool allow_local;
        const char* expected;
    };
    // Only English is stored locally, so the German rows can become local only through a path that
    // has no prefix.
    StoreLocally(Language::English);
    // A remote path is root, platform, version, language name and postfix in that order, and a
    // local one leaves out the version. Empty parts add no slash: with no local root and no
    // platform, German with postfix "P" is just "germanP". Language::None contributes no text,
    // which leaves the bare postfix as the file name.
    const Case cases[] = {
        {"remote without version folder",
         {"main", ".json"},
         Language::German,
         "/local",
         "AndroidBundles",
         "",
         true,
         "https://cdn.brumo.games/data/AndroidBundles/german.json"},
        {"own root",
         {"https://other.host/x/", "T"},
         Language::German,
         "/local",
         "iOSBundles",
         "12",
         true,
         "https://other.host/x/iOSBundles/12/germanT"},
        {"local language not allowed",
         {"main", "P"},
         Language::English,
         "/local",
         "AndroidBundles",
         "3",
         false,
         "https://cdn.brumo.games/data/AndroidBundles/3/englishP"},
        {"unique path is local",
         {"P", true},
         Language::German,
         "/local",
         "AndroidBundles",
         "3",
         true,
         "/local/AndroidBundles/germanP"},
        {"no language",
         {"main", "all.bin"},
         Language::None,
         "/local",
         "AndroidBundles",
         "3",
         true,
         "https://cdn.brumo.games/data/AndroidBundles/3/all.bin"},
        {"empty folders are skipped", {"P", true}, Language::German, "", "", "3", true, "germanP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fifth argument is true for the whole table; only allow_local varies between rows.
        EXPECT_EQ(c.path.Path(c.lang, c.local_root, c.platform, c.version, true, c.allow_local),
                  c.expected);
    }
}

TEST_F(PathInfoTest, OneArgumentFormUsesTheRunningPlatformAndVersionFolder) {
    engine::Application::state().platform = RuntimePlatform::IPhonePlayer;
    BrumoSettings::settings().custom_global_assets_version = 7;
    EXPECT_EQ(PathInfo("main", "P").Path(Language::French),
              "https://cdn.brumo.games/data/iOSBundles/7/frenchP");
    // This special value removes the version segment altogether, so the language file sits
    // directly in the platform folder.
    BrumoSettings::settings().custom_global_assets_version = PathInfo::without_version_folder;
    EXPECT_EQ(PathInfo("main", "P").Path(Language::French),
              "https://cdn.brumo.games/data/iOSBundles/frenchP");
}

TEST_F(PathInfoTest, Roots) {
    StoreLocally(Language::English);
    const PathInfo main("main", "P");
    // nullopt says that a shared path has no remote root because the language is local. It differs
    // from the empty string below, which is the root of a path without a prefix.
    EXPECT_EQ(main.GetRoot(Language::English, true), std::nullopt);
    EXPECT_EQ(main.GetRoot(Language::English, false), "https://cdn.brumo.games/data/");
    // A prefix of its own is returned unchanged, without consulting the global storage path.
    EXPECT_EQ(PathInfo("own/root/", "P").GetRoot(Language::German, true), "own/root/");
    EXPECT_EQ(PathInfo("P", true).GetRoot(Language::German, true), "");
}

TEST_F(PathInfoTest, RootForResource) {
    struct Case {
        const char* name;
        PathInfo path;
        Language lang;
        bool allow_local;
        bool force_local;
        std::optional<std::string> root;
    };
    StoreLocally(Language::English);
    // Going local keeps only what follows the second-to-last slash: "a/b/c/" becomes "c/", and the
    // global root shrinks to "data/". With fewer than two slashes there is nothing to cut, so
    // "LanguageText/Text" and "/x" come back whole. The cut happens when it is forced, or when
    // local use is allowed and the language is stored locally.
    const Case cases[] = {
        {"forced local keeps the last two segments",
         {"a/b/c/", ""},
         Language::German,
         false,
         true,
         "c/"},
        {"not forced keeps the root", {"a/b/c/", ""}, Language::German, false, false, "a/b/c/"},
        {"fewer than two slashes",
         {"LanguageText/Text", ""},
         Language::German,
         false,
         true,
         "LanguageText/Text"},
        {"no slash", {"Texts", ""}, Language::German, false, true, "Texts"},
        {"locally stored language cuts the global root",
         {"main", ""},
         Language::English,
         true,
         false,
         "data/"},
        {"local language not allowed",
         {"main", ""},
         Language::English,
         false,
         false,
         "https://cdn.brumo.games/data/"},
        {"empty prefix", {"", ""}, Language::English, true, true, std::nullopt},
        {"leading slash only", {"/x", ""}, Language::German, false, true, "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path.GetRootForResource(c.lang, c.allow_local, c.force_local), c.root);
    }
}

TEST_F(PathInfoTest, PathResource) {
    StoreLocally(Language::English);
    const auto& text_path = BrumoSettings::settings().localized_text_path;
    // English is local here, but the default text prefix has a single slash and so survives the
    // cut complete. The language name follows it without a separator.
    EXPECT_EQ(text_path.PathResource(Language::English, true, false), "LanguageText/Textenglish");
    EXPECT_EQ(PathInfo("main", ".json").PathResource(Language::English, true, false),
              "data/english.json");
    // Russian is not stored locally, so the full remote root stays even though local use is
    // allowed.
    EXPECT_EQ(PathInfo("main", ".json").PathResource(Language::Russian, true, false),
              "https://cdn.brumo.games/data/russian.json");
    EXPECT_EQ(PathInfo("Sounds", true).PathResource(Language::None, true, true), "Sounds");
}

TEST_F(PathInfoTest, HttpsAndLocal) {
    struct Case {
        PathInfo path;
        Language lang;
        bool https;
    };
    StoreLocally(Language::English);
    // Only a root that starts with https counts as remote. A plain http root, a relative folder
    // and a missing root are all expected to be local, and IsLocal must give the exact opposite of
    // IsHttps.
    const Case cases[] = {
        {{"main", ""}, Language::German, true},
        {{"main", ""}, Language::English, false},  // stored locally: no root
        {{"http://plain.host/", ""}, Language::German, false},
        {{"folder/", ""}, Language::German, false},
        {{"", true}, Language::German, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.prefix + " " + std::to_string(static_cast<int>(c.lang)));
        EXPECT_EQ(c.path.IsHttps(c.lang, true), c.https);
        EXPECT_EQ(c.path.IsLocal(c.lang, true), !c.https);
    }
}

TEST_F(PathInfoTest, UniquenessAndText) {
    // Passing false as the second argument selects the shared prefix "main", whereas true leaves
    // the prefix empty.
    PathInfo path("file.bin", false);
    EXPECT_EQ(path.prefix, "main");
    EXPECT_FALSE(path.IsUnique());
    EXPECT_EQ(path.ToString(), "https://cdn.brumo.games/data/file.bin");
    // Making a path unique clears its prefix, so the text form loses the global root and only the
    // postfix remains.
    path.SetUnique(true);
    EXPECT_EQ(path.prefix, "");
    EXPECT_TRUE(path.IsUnique());
    EXPECT_EQ(path.ToString(), "file.bin");
    // Uniqueness follows from the prefix: anything other than "main" counts, whether it is empty
    // or a root of its own.
    EXPECT_TRUE(PathInfo("own/", "x").IsUnique());
    EXPECT_EQ(PathInfo("own/", "x").ToString(), "own/x");
}

TEST_F(PathInfoTest, Equality) {
    const std::optional<PathInfo> none;
    const std::optional<PathInfo> a = PathInfo("main", "P");
    EXPECT_EQ(a, std::optional<PathInfo>(PathInfo("main", "P")));
    EXPECT_NE(a, std::optional<PathInfo>(PathInfo("main", "Q")));
    EXPECT_NE(a, std::optional<PathInfo>(PathInfo("other", "P")));
    // A set value never equals an empty optional, while two empty ones are equal. Between set
    // values, both prefix and postfix have to match.
    EXPECT_NE(a, none);
    EXPECT_EQ(none, std::optional<PathInfo>());
}

TEST_F(PathInfoTest, PlatformFolderNames) {
    struct Case {
        RuntimePlatform platform;
        const char* folder;
    };
    // These names are a segment of the paths that Path builds, so changing one moves the place
    // where bundles are looked up.
    const Case cases[] = {
        {RuntimePlatform::Android, "AndroidBundles"},
        {RuntimePlatform::IPhonePlayer, "iOSBundles"},
        {RuntimePlatform::OSXPlayer, "StandaloneOSXBundles"},
        {RuntimePlatform::WindowsPlayer, "StandaloneWindowsBundles"},
        {RuntimePlatform::LinuxPlayer, "LinuxPlayerBundles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(PathInfo::GetPlatformFolderName(c.platform), c.folder);
    }
}

TEST_F(PathInfoTest, ClearOtherCachedVersionsKeepsTheNamedOne) {
    core_testing::TempDir dir;
    engine::DownloadCache::SetRoot(dir.path());
    for (const char* version : {"1", "2", "3"})
        ASSERT_TRUE(engine::DownloadCache::Store("english.bundle", version, "bytes"));
    // Shares version "1" with a bundle entry that will be removed, to show that clearing is
    // limited to one bundle name.
    ASSERT_TRUE(engine::DownloadCache::Store("other.bundle", "1", "bytes"));

    // The cache name is the last segment of the address, "english.bundle". Versions 1 and 3 go and
    // 2 stays, so the returned number of removed entries is 2.
    EXPECT_EQ(PathInfo::ClearOtherCachedVersions("https://cdn/AndroidBundles/english.bundle", "2"),
              2);
    EXPECT_EQ(engine::DownloadCache::CachedVersions("english.bundle"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(engine::DownloadCache::CachedVersions("other.bundle"), std::vector<std::string>{"1"});
    // A name with no cached versions gives 0 rather than an error, and it may be passed without
    // any address in front.
    EXPECT_EQ(PathInfo::ClearOtherCachedVersions("never.cached", "1"), 0);
}

}  // namespace

namespace {

TEST(PathInfoConstruction, TextArgumentsAreAlwaysPrefixAndPostfix) {
    const std::string prefix = "https://cdn.example/";
    struct Row {
        const char* name;
        Brumo::PathInfo path;
        std::string prefix, postfix;
    };
    // A string literal converts to bool more readily than to std::string, so a call with text and
    // "" could be drawn to the overload taking a postfix and a flag. That would turn the address
    // into the postfix and leave the prefix empty, which the first two rows guard against.
    const Row rows[] = {
        {"string and empty literal", Brumo::PathInfo(prefix, ""), prefix, ""},
        {"two literals", Brumo::PathInfo("a", "b"), "a", "b"},
        {"postfix and unique", Brumo::PathInfo(std::string("Text"), true), "", "Text"},
        {"postfix and shared", Brumo::PathInfo(std::string("Text"), false), "main", "Text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.path.prefix, row.prefix);
        EXPECT_EQ(row.path.postfix, row.postfix);
    }
}

}  // namespace
