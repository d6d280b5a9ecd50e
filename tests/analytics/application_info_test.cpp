/*
 * Feeds handmade store pages and lookup answers straight to the parsers, without a server, and
 * checks the fields that come out. Page builds a complete details page from its fields, so a test
 * changes one field and leaves the other markers intact. Long inputs are padded to put the markup
 * just inside or outside the part that is scanned. The remaining tests cover where the current
 * record is read from and how language codes depend on the platform. The fixture keeps files in a
 * temporary directory and Prefs in memory.
 */
#include "analytics/application_info.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AppStore::AccountInfo;
using Brumo::AppStore::ApplicationInfo;
using Brumo::AppStore::ApplicationInfoLoader;
using Brumo::AppStore::Hosts;

// A details page of our own making, with the markers the scanner looks for.
struct Page {
    std::string icon = "https://img.example/icon=w240-h240";
    std::string title = "Brumo Fighters";
    std::string developer = "/developer?id=Brumo+Games";
    std::string picture = "https://img.example/shot1";
    std::string description = "Fight your way through twenty levels.";
    std::string version = "2.5.1";
    bool with_icon = true;

    [[nodiscard]] std::string Text() const {
        // A smaller image comes first, so taking the first image on the page would give the logo
        // instead of the "=w240" icon.
        std::string t = "<html><head><img src=\"https://img.example/logo=w48\">";
        if (with_icon) t += "<img src=\"" + icon + "\" alt=\"icon\">";
        t += "<h1 itemprop=\"name\"><span>" + title + "</span></h1>";
        t += "<a href=\"/store/apps/dev" + developer + "\">Brumo</a>";
        // The " 2x" density mark follows the address inside srcset; the expected picture address
        // ends before it.
        t += "<div data-screenshot-item-index=\"0\"><img srcset=\"" + picture + " 2x\"></div>";
        t += "<meta itemprop=\"description\" content=\"" + description + "\">";
        t += "<div>Updated</div><div>>Current Version<</div><span>" + version + "</span>";
        return t + "</html>";
    }
};

class StorePagesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        // Rejected pages are written to this path, which lets a test read the dump back.
        Hosts().page_dump_path = (dir_.path() / "LastPageAdContent.data").string();
        engine::Application::state().temporary_cache_path = (dir_.path() / "cache").string();
        engine::Resources::SetRoot(dir_.path() / "Resources");
    }
    std::optional<ApplicationInfo> Parse(const std::string& body) {
        // The callback can be null because only the parser is called and nothing is loaded.
        ApplicationInfoLoader loader(engine::RuntimePlatform::Android, nullptr);
        return loader.ParseAndroidPage(body);
    }
    testing_support::TempDir dir_{"brumo-store-pages"};
};

TEST_F(StorePagesTest, ADetailsPageGivesTheRecord) {
    const auto info = Parse(Page{}.Text());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->artworkUrl100, "https://img.example/icon=w240-h240");
    EXPECT_EQ(info->trackName, "Brumo Fighters");
    // The link's path comes back without its leading "/", but with the query kept.
    EXPECT_EQ(info->artistId, "store/apps/dev/developer?id=Brumo+Games");
    EXPECT_EQ(info->imageURL(), "https://img.example/shot1");
    EXPECT_EQ(info->description, "Fight your way through twenty levels.");
    EXPECT_EQ(info->version, "2.5.1");
}

TEST_F(StorePagesTest, FieldsAreCutAndCleanedAsTheStoreRecordNeeds) {
    struct Row {
        const char* name;
        Page page;
        // A pointer to member lets one loop check a different field of the record in each row.
        std::string ApplicationInfo::*field;
        std::string expected;
    };
    Page v10;
    v10.version = "10.2";
    Page d100;
    d100.description = std::string(100, 'd');
    // One character over the limit: 101 are cut to 95 plus three dots, 98 in all, while the 100 of
    // the row before stay untouched.
    Page d101;
    d101.description = std::string(101, 'd');
    Page title;
    // The reference is removed, not decoded, so "Tom&#39;s" becomes "Toms" without an apostrophe.
    title.title = "Tom&#39;s Game";
    const Row rows[] = {
        {"a one-digit major version is assumed", v10, &ApplicationInfo::version, "0.2"},
        {"100 characters stay whole", d100, &ApplicationInfo::description, std::string(100, 'd')},
        {"101 become 95 and an ellipsis", d101, &ApplicationInfo::description,
         std::string(95, 'd') + "..."},
        {"character references go", title, &ApplicationInfo::trackName, "Toms Game"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto info = Parse(row.page.Text());
        ASSERT_TRUE(info);
        EXPECT_EQ((*info).*row.field, row.expected);
    }
}

TEST_F(StorePagesTest, APageWithoutTheIconIsRejectedAndWrittenOut) {
    Page page;
    page.with_icon = false;
    EXPECT_FALSE(Parse(page.Text()));
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "Parse wrong Applciation page"));
    std::ifstream dump(Hosts().page_dump_path);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, page.Text());
}

TEST_F(StorePagesTest, OnlyPagesLongerThan400000BytesSkipTheirStart) {
    // The page's markup sits in the first bytes; a longer page loses it to the skip.
    const std::string page = Page{}.Text();
    // Pads to exactly 400000 bytes with the markup in front. The subtraction is unsigned, so the
    // page must be shorter than that or the count would wrap.
    std::string exact = page + std::string(400000 - page.size(), ' ');
    EXPECT_TRUE(Parse(exact)) << "400000 bytes: scanned from the first byte";
    EXPECT_FALSE(Parse(exact + " ")) << "one byte more: scanned from byte 350000";
    // Here the markup begins at byte 350001, just past the skipped start. The resize then brings
    // the text to 400001 bytes so that the skip applies at all; the max keeps it from cutting off
    // a longer page.
    std::string late = std::string(350001, ' ') + page;
    late.resize(std::max<std::size_t>(late.size(), 400001), ' ');
    EXPECT_TRUE(Parse(late));
}

TEST_F(StorePagesTest, HostileBytesGiveNoneOrAValidRecordAndNeverCrash) {
    // A fixed seed makes the noise the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    EXPECT_FALSE(Parse(noise));
    // Truncated UTF-8 inside fields: the record stays valid UTF-8.
    Page page;
    // 0xC3 opens a two-byte character, but the closing tag follows it. The lone byte is expected
    // to become U+FFFD, the bytes EF BF BD.
    page.title = "Caf\xC3";
    // 99 letters and the first two bytes of a three-byte character make 101 bytes, so the broken
    // character sits right at the length limit.
    page.description = std::string(99, 'x') + "\xE2\x82";
    const auto info = Parse(page.Text());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->trackName, "Caf\xEF\xBF\xBD");
    EXPECT_NO_THROW((void)info->ToJson());
    // A 10 MB page of markers only.
    std::string big;
    while (big.size() < (10u << 20)) big += "<img src=\"x\"";
    // About 870000 image tags, none of them an icon, so the scan has to get through the whole text
    // and still end with no record.
    EXPECT_FALSE(Parse(big));
}

TEST_F(StorePagesTest, LookupAnswersGiveTheirFirstResult) {
    const auto info = ApplicationInfoLoader::ParseiOSPage(
        R"({"resultCount":2,"results":[{"trackId":123456,"artistId":42,"trackName":"A",)"
        R"("version":"1.0","bundleId":"com.a","ipadScreenshotUrls":["s1","s2"]},{"trackName":"B"}]})");
    ASSERT_TRUE(info);
    // The ids are numbers in the JSON but strings in the record.
    EXPECT_EQ(info->trackId, "123456");
    EXPECT_EQ(info->artistId, "42");
    EXPECT_EQ(info->imageURL(), "s1");
    // An empty result list, text that is not JSON and an empty answer must all end in the same
    // logged error, with nothing thrown.
    for (const char* empty : {R"({"resultCount":0,"results":[]})", "not json", ""}) {
        SCOPED_TRACE(empty);
        // Without clearing, the message logged for an earlier input would satisfy the check for
        // the next one.
        log_->Clear();
        EXPECT_FALSE(ApplicationInfoLoader::ParseiOSPage(empty));
        EXPECT_TRUE(log_->Contains(engine::LogType::Error, "AppiOSLookup is empty"));
    }
}

TEST_F(StorePagesTest, DeveloperPagesGiveTheFirstAppListed) {
    const std::string link = "<a href=\"/store/apps/details?id=com.brumo.first\">";
    // The link needs padding on both sides, because the parser leaves out the start and the end of
    // the page.
    const std::string android = std::string(190001, ' ') + link + std::string(20000, ' ');
    EXPECT_EQ(AccountInfo::ParseAndroidPage(android), "com.brumo.first");
    EXPECT_EQ(AccountInfo::ParseAndroidPage(std::string(190001, ' ') + std::string(20000, ' ')),
              std::nullopt);
    // An input shorter than those parts must give none instead of reading out of range.
    EXPECT_EQ(AccountInfo::ParseAndroidPage(link), std::nullopt)
        << "shorter than the skipped parts";

    // The app id is the text between the escaped targetId key and the next &quot;, here 987. The
    // store link alone is not enough, as the no_target page shows.
    const std::string app =
        Hosts().ios_store + "/us/app/brumo/id1?x=&quot;targetId&quot;:&quot;" + "987&quot;";
    const std::string ios = std::string(15001, ' ') + app + std::string(85000, ' ');
    EXPECT_EQ(AccountInfo::ParseiOSPage(ios), "987");
    const std::string no_target =
        std::string(15001, ' ') + Hosts().ios_store + "/us/app/x" + std::string(85000, ' ');
    EXPECT_EQ(AccountInfo::ParseiOSPage(no_target), std::nullopt);
}

TEST_F(StorePagesTest, TheCurrentRecordComesFromTheCacheElseTheResource) {
    ApplicationInfo cached;
    cached.trackName = "From cache";
    ApplicationInfo shipped;
    shipped.trackName = "From resource";
    dir_.Write("Resources/AndroidAppStoreInfo.json", shipped.ToJson());

    struct Row {
        const char* name;
        std::optional<std::string> cache;
        std::string expected;
        bool logged;
    };
    // Garbage and "{}" both fall back to the resource, but only garbage logs an exception: "{}" is
    // valid JSON that merely holds no record.
    const Row rows[] = {
        {"cache", cached.ToJson(), "From cache", false},
        {"no cache", std::nullopt, "From resource", false},
        {"garbage cache", std::string("\x01\x02{{garbage"), "From resource", true},
        {"empty record", std::string("{}"), "From resource", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Restarts the fixture by hand for each row; GoogleTest's own TearDown closes the last
        // one. dir_ is a member and keeps its files, so the shipped resource stays, while the
        // previous row's cache file has to be removed separately.
        TearDown();
        SetUp();
        std::filesystem::remove(ApplicationInfo::CachePath());
        if (row.cache) dir_.Write("cache/AppStoreInfo.json", *row.cache);
        const auto info = ApplicationInfo::GetCurrent();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->trackName, row.expected);
        EXPECT_EQ(log_->Contains(engine::LogType::Exception, "Read AppStore Info from Cache"),
                  row.logged);
    }
    EXPECT_EQ(ApplicationInfo::GetCurrentFromResources(engine::RuntimePlatform::LinuxPlayer),
              std::nullopt);
    EXPECT_EQ(ApplicationInfo::GetCurrentFromResources(engine::RuntimePlatform::IPhonePlayer),
              std::nullopt)
        << "no iPhone resource shipped";
}

TEST_F(StorePagesTest, LanguageCodesFollowThePlatform) {
    using engine::RuntimePlatform;
    // Android gets a language code and the iPhone a country code, so Swedish is "sv" on one and
    // "se" on the other. Hindi shows the fallbacks, "en" and "us".
    EXPECT_EQ(ApplicationInfoLoader::GetLanguageISO2("Swedish", RuntimePlatform::Android), "sv");
    EXPECT_EQ(ApplicationInfoLoader::GetLanguageISO2("Swedish", RuntimePlatform::IPhonePlayer),
              "se");
    EXPECT_EQ(ApplicationInfoLoader::GetLanguageISO2("Hindi", RuntimePlatform::Android), "en");
    EXPECT_EQ(ApplicationInfoLoader::GetLanguageISO2("Hindi", RuntimePlatform::IPhonePlayer), "us");
    // The country code becomes the first part of the path, the id a query parameter.
    EXPECT_EQ(ApplicationInfoLoader::GetiOSAppInfoURLByiTunesId("77", "us"),
              Hosts().ios_lookup + "/us/lookup?id=77");
}

}  // namespace
