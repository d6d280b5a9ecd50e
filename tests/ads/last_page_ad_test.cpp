/*
 * Tests the last-page advert from store lookup to tap. A local HTTP server plays the store and
 * serves a developer page and a details page, while the fixture writes the running app's record,
 * the cache file and the time stamp that the set-up reads. The tests then call the set-up, or pass
 * a found app straight to OnApplicationInfoLoaded, and look at the content the current AdsManager
 * holds, the log, the cache file and the stamp. The store answers from another thread, so results
 * of a lookup are awaited by running frames, while defaults, cached content and refusals are
 * checked right after the call. A manager has to be created before its content can be read.
 */
#include "ads/last_page_ad.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "ads_fixture.h"
#include "analytics/application_info.h"
#include "analytics/last_page_ad_store.h"
#include "core/utils.h"
#include "engine/core/wall_clock.h"
#include "engine/input/device.h"
#include "engine/io/json_utility.h"
#include "engine/io/prefs.h"
#include "sim/ads_sdk.h"
#include "testing/temp_dir.h"
#include "testing/test_server.h"

namespace {

using Brumo::AdsManager;
using Brumo::ADS::LastPageAd;
using Brumo::ADS::StoreAppInfo;
using Brumo::AppStore::ApplicationInfo;
using Brumo::AppStore::Hosts;
using engine::LogType;
using sdk::ads::LastPageAdContent;
using sim::ads::Simulator;

constexpr const char* kTarget = "com.brumo.target";
// 87 characters, below the limit of 100 at which advert text gets shortened, so the lookup test
// can expect it back unchanged. A text over that limit would have to be compared in its cut form.
constexpr const char* kDescription =
    "Race your monster truck over hills and bridges, collect stars and unlock twelve trucks.";

// The developer page: its first app link lies where the store's page scanner looks for it.
std::string AccountPage() {
    // The leading spaces put the link at byte offset 195000 and the trailing ones keep the page
    // going for another 25000 bytes. Both lengths matter, because the scanner depends on where in
    // the page the link lies; changing either can hide the link from it.
    return std::string(195000, ' ') + "<a href=\"/store/apps/details?id=" + kTarget +
           "\">Trucks</a>" + std::string(25000, ' ');
}

// The target's details page, with the markers the store's page scanner reads.
std::string DetailsPage(const std::string& description) {
    // The description goes into a quoted attribute without escaping, so a text given to this
    // function must not contain a double quote, which would end the attribute early.
    return "<html><img src=\"https://img.example/truck=w240-h240\">"
           "<h1 itemprop=\"name\"><span>Monster Trucks</span></h1>"
           "<a href=\"/store/apps/dev?id=42\">Brumo</a>"
           "<div data-screenshot-item-index=\"0\"><img srcset=\"https://img.example/wide 2x\">"
           "</div><meta itemprop=\"description\" content=\"" +
           description + "\"></html>";
}

// SetUp does not start the server; a test that needs the store calls StartStore itself. The cache
// directory is a member, so it lasts for the whole test, even when a test runs SetUp and TearDown
// again for each of its rows.
class LastPageAdTest : public ads_testing::AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        engine::Application::state().platform = engine::RuntimePlatform::Android;
        engine::Application::state().identifier = "com.brumo.game";
        engine::Application::state().temporary_cache_path = cache_.str();
        Hosts().page_dump_path.clear();
        Brumo::AppStore::LastPageAdStore::Install();
        // The account is a path with a query, relative to the store's host, and its path is the
        // /store/apps/dev route that StartStore registers. The two have to change together. It
        // comes last, once the platform, the identifier and the cache directory are set.
        WriteCurrentApp("store/apps/dev?id=42");
    }

    // The running app's store record, as the store information caches it.
    void WriteCurrentApp(const std::string& account) const {
        ApplicationInfo info;
        info.bundleId = "com.brumo.game";
        info.trackName = "Brumo Fighters";
        info.artistId = account;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the record is complete on disk before the next line runs. An older record is truncated.
        std::ofstream(ApplicationInfo::CachePath()) << info.ToJson();
    }

    // Serves the developer page and the details page; Hosts() points at it.
    void StartStore(const std::string& description = kDescription) {
        server_.Get("/store/apps/dev", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(AccountPage(), "text/html");
        });
        // The description is captured by value because the handler runs later, on requests, when
        // this function's parameter no longer exists.
        server_.Get("/store/apps/details",
                    [description](const httplib::Request& req, httplib::Response& res) {
                        // An id other than the target's gets a 404, so the expected headline can
                        // only appear if the right link was taken from the developer page.
                        if (req.get_param_value("id") != kTarget) {
                            res.status = 404;
                            return;
                        }
                        res.set_content(DetailsPage(description), "text/html");
                    });
        // A fatal assertion returns from this helper only, not from the test that called it, and
        // it requires the helper to return void.
        ASSERT_TRUE(server_.Start()) << server_.error();
        std::string host = server_.Url("");
        // The paths joined to the host start with a slash, as in ExpectedLink(), so a trailing one
        // here would give "//store/apps/details".
        if (host.ends_with('/')) host.pop_back();
        Hosts().android_store = host;
    }

    // Goes through the current manager, so CreateReady() must have run before this is called.
    static const std::optional<LastPageAdContent>& Content() {
        return AdsManager::current()->lastPageAdContent();
    }
    // Frames until `done` holds (the store answers from another thread), at most 5 s.
    static bool WaitFor(const std::function<bool()>& done) {
        // The condition is tested before each frame, so one that already holds runs no frame at
        // all, and once more after the last sleep. 500 rounds of 10 ms make up the 5 s; the time
        // spent in the frames comes on top.
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Ends on success or on the failure warning, so a failed lookup does not use up the whole
    // waiting time. True therefore does not mean that the lookup succeeded, and callers still
    // check the content. A headline or warning left from an earlier lookup would end the wait at
    // once.
    bool WaitForLookup() {
        return WaitFor([this] {
            return (Content() && Content()->headline == "Monster Trucks") ||
                   Logged(LogType::Warning, "Last Page Ad init failed");
        });
    }
    // Reads the bytes unchanged; a file that cannot be opened gives an empty string.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Writes the file only and leaves the time stamp alone, so a test can combine any cache with
    // any age through StampAt.
    static void WriteCache(const LastPageAdContent& content) {
        std::ofstream(LastPageAd::CachePath()) << engine::JsonUtility::ToJson(content);
    }
    // The lookup's time stamp, `days` from now (negative: in the past).
    static void StampAt(double days) {
        // The clock is moved, the stamp taken, and the clock moved back by the same amount, so
        // only the stamp differs afterwards. StampAt(-3) goes back 259200 seconds, stamps, and
        // returns to the present.
        engine::WallClock::Advance(days * 86400);
        Brumo::Utils::SetCurrentTimeToPref(LastPageAd::updateTimePref);
        engine::WallClock::Advance(-days * 86400);
    }

    // The referrer is a single parameter whose value is itself a list of fields, so its "=" and
    // "&" are written as %3D and %26. The campaign is the identifier of the running app set in
    // SetUp, not that of the advertised one.
    std::string ExpectedLink() const {
        return Hosts().android_store + "/store/apps/details?id=com.brumo.target" +
               "&referrer=utm_source%3DBrumoTargetAd%26utm_medium%3Dbrumo_lastpage%26utm_campaign"
               "%3Dcom.brumo.game";
    }

    testing_support::TempDir cache_{"brumo-last-page"};
    testing_support::TestServer server_;
};

// The texts and addresses differ from those on the served details page, so comparing the content
// tells whether it came from the cache or from a lookup.
LastPageAdContent CachedContent() {
    LastPageAdContent content;
    content.headline = "Cached Game";
    content.adText = "From the cache";
    content.destinationURL = "https://store.example/cached";
    content.imageURL = "https://img.example/cached-wide";
    content.iconURL = "https://img.example/cached-icon";
    return content;
}

// ---- The lookup
// ----------------------------------------------------------------------------------

TEST_F(LastPageAdTest, LookupGivesTheAccountsFirstGameWithItsStoreLinkAndCachesIt) {
    StartStore();
    // Has to come before CreateReady(), since the registered set-up is run by the manager's start.
    Brumo::RegisterAdsInitialisers();
    CreateReady();  // the manager's start-up runs the set-up
    ASSERT_TRUE(Content()) << "the default content comes first";
    ASSERT_TRUE(WaitForLookup());
    // A copy, so the file and the advert on screen are later compared with what the lookup gave,
    // whatever the manager holds by then.
    const LastPageAdContent content = *Content();
    EXPECT_EQ(content.headline, "Monster Trucks");
    EXPECT_EQ(content.adText, kDescription);
    EXPECT_EQ(content.destinationURL, ExpectedLink());
    EXPECT_EQ(content.imageURL, "https://img.example/wide");
    EXPECT_EQ(content.iconURL, "https://img.example/truck=w240-h240");

    // The file holds the same content, nothing is left under the temporary name, and the stamp
    // is fresh.
    EXPECT_EQ(engine::JsonUtility::FromJson<LastPageAdContent>(ReadFile(LastPageAd::CachePath())),
              content);
    EXPECT_FALSE(std::filesystem::exists(LastPageAd::CachePath() + ".tmp"));
    EXPECT_FALSE(Brumo::Utils::HasTimePassed(LastPageAd::updateTimePref, 2, true));

    // With no paid interstitial ready the SDK shows it; a tap opens the store link.
    sim::ads::Ads::settings().interstitial_interval = 0;
    ASSERT_TRUE(AdsManager::ShowInterstitial(false));
    EXPECT_FALSE(Simulator::LastPageAdOnScreen()) << "a paid advert comes first";
    Simulator::CloseFullscreen();
    Frame();
    Frame();
    // The request succeeds although no paid advert is ready, because the last-page content can
    // fill the place.
    ASSERT_TRUE(AdsManager::ShowInterstitial(false)) << "the paid one is still loading";
    ASSERT_TRUE(Simulator::LastPageAdOnScreen());
    EXPECT_EQ(*Simulator::LastPageAdOnScreen(), content);
    ASSERT_TRUE(Simulator::ClickFullscreen());
    ASSERT_FALSE(engine::Application::openedUrls().empty());
    EXPECT_EQ(engine::Application::openedUrls().back(), ExpectedLink());
    Frame();
    Frame();
    EXPECT_EQ(AdsManager::GetInfoLastActiveAd(Brumo::AdKind::Interstitial), "LastPageAd");
}

TEST_F(LastPageAdTest, TheCacheIsUsedWithoutAnyRequestWhileItsStampIsFresh) {
    StartStore();
    CreateReady();
    struct Row {
        const char* name;
        std::optional<double> stamp_days;  // nullopt: no stamp
        bool looks_up;
    };
    // The rows put the limit between one and three days: a stamp one day old still counts as
    // fresh, one three days old does not. The stamp alone decides, as each row finds the same
    // valid cache file.
    const Row rows[] = {
        {"no stamp", std::nullopt, true},
        {"a day old", -1, false},
        {"three days old", -3, true},
        // A stamp later than now (the clock was moved back) counts as expired.
        {"a day in the future", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A lookup in an earlier row has renewed the stamp, which would make the next row's cache
        // look fresh.
        engine::Prefs::DeleteKey(LastPageAd::updateTimePref);
        if (row.stamp_days) StampAt(*row.stamp_days);
        WriteCache(CachedContent());
        // Without this, a message from an earlier row could end WaitForLookup early or satisfy the
        // check for the cache message.
        log_->Clear();
        // The server counts requests over all the rows, so each row compares with the count at its
        // own start.
        const int before = server_.requestCount();
        LastPageAd::Init();
        if (row.looks_up) {
            ASSERT_TRUE(WaitForLookup());
            EXPECT_EQ(Content()->headline, "Monster Trucks");
            EXPECT_EQ(server_.requestCount(), before + 2) << "the account page and the details";
            EXPECT_FALSE(Brumo::Utils::HasTimePassed(LastPageAd::updateTimePref, 2, true))
                << "the stamp is renewed";
        } else {
            EXPECT_EQ(*Content(), CachedContent());
            EXPECT_TRUE(Logged(LogType::Info, "Last Page Ad init from cache"));
            // A lookup that was started by mistake gets ten frames to reach the server before the
            // count is compared.
            for (int i = 0; i < 10; ++i) Frame();
            EXPECT_EQ(server_.requestCount(), before);
        }
    }
}

TEST_F(LastPageAdTest, OfflineTheCacheIsUsedWhateverItsAgeAndWithoutOneTheDefaultStays) {
    CreateReady();
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    // The store is unreachable too: nothing listens on its address.
    Hosts().android_store = "http://127.0.0.1:9";
    // Ten days is older than the three that count as expired while online, so only the missing
    // network can explain why this cache is accepted.
    StampAt(-10);
    WriteCache(CachedContent());
    LastPageAd::Init();
    EXPECT_EQ(*Content(), CachedContent());

    std::filesystem::remove(LastPageAd::CachePath());
    // With no file left, the default is in place as soon as Init returns. The lookup is still
    // tried, and its failure arrives in a later frame, which is why the warning below is waited
    // for.
    LastPageAd::Init();
    EXPECT_EQ(*Content(), LastPageAd::DefaultContent());
    EXPECT_EQ(Content()->headline, "Pobble Kids Games");
    EXPECT_EQ(Content()->destinationURL, LastPageAd::settings().android_developer_page);
    ASSERT_TRUE(WaitFor([this] {
        return Logged(LogType::Warning,
                      "Last Page Ad init failed: Target Application ID not found");
    }));
    EXPECT_TRUE(Logged(LogType::Warning, "Load Account page error:"));
    // The failed lookup must not clear or replace the default, so there is still an advert to
    // show.
    EXPECT_EQ(*Content(), LastPageAd::DefaultContent());
}

TEST_F(LastPageAdTest, MissingStoreInformationOfTheRunningAppStopsAfterTheDefault) {
    struct Row {
        const char* name;
        std::optional<std::string> account;  // nullopt: no record at all
        const char* warning;
    };
    // The first row has no record file at all; the second has a record whose account is empty.
    // Each stops at its own check and logs its own warning.
    const Row rows[] = {
        {"no record", std::nullopt,
         "Last Page Ad init failed: AppStore info of current Application not found"},
        {"no account", std::string(),
         "Last Page Ad init failed: Acount ID for current Application not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Writes the running app's record afresh, since the row before has deleted or changed it.
        SetUp();
        CreateReady();
        if (row.account) {
            WriteCurrentApp(*row.account);
        } else {
            std::filesystem::remove(ApplicationInfo::CachePath());
        }
        LastPageAd::Init();
        // No frame runs between Init and this check: both refusals happen inside the call, before
        // any answer from the store is needed.
        EXPECT_TRUE(Logged(LogType::Warning, row.warning));
        EXPECT_EQ(*Content(), LastPageAd::DefaultContent());
        TearDown();
    }
}

// ---- The cache file
// ------------------------------------------------------------------------------

TEST_F(LastPageAdTest, AFailedWriteKeepsTheOldFileAndLeavesTheStampAsItWas) {
    CreateReady();
    WriteCache(CachedContent());
    // Nothing can be written under the temporary name.
    std::filesystem::create_directories(LastPageAd::CachePath() + ".tmp/blocked");
    // The directory made above occupies the temporary name, so no file can be opened there, and
    // its child "blocked" keeps it from being removed as an empty directory.
    StoreAppInfo info;
    info.title = "Monster Trucks";
    info.bundleId = kTarget;
    info.description = kDescription;
    // Hands over the found app directly, as a finished lookup would, so no server is needed here.
    LastPageAd::OnApplicationInfoLoaded(info);
    EXPECT_TRUE(Logged(LogType::Exception, "Save Last Page Ad Content to cache"));
    EXPECT_EQ(Content()->headline, "Monster Trucks") << "this run still shows the new content";
    // The old file survives because the new content goes to the temporary name first and reaches
    // the real name only once it is written.
    EXPECT_EQ(engine::JsonUtility::FromJson<LastPageAdContent>(ReadFile(LastPageAd::CachePath())),
              CachedContent());
    EXPECT_FALSE(engine::Prefs::HasKey(LastPageAd::updateTimePref))
        << "no stamp without a file, so the next start looks up again";

    // remove_all is needed since the directory is not empty. The same call then succeeds, which
    // shows that the blocked name was the only obstacle.
    std::filesystem::remove_all(LastPageAd::CachePath() + ".tmp");
    LastPageAd::OnApplicationInfoLoaded(info);
    EXPECT_EQ(engine::JsonUtility::FromJson<LastPageAdContent>(ReadFile(LastPageAd::CachePath()))
                  ->headline,
              "Monster Trucks");
    EXPECT_TRUE(engine::Prefs::HasKey(LastPageAd::updateTimePref));
}

TEST_F(LastPageAdTest, ACacheWithoutALinkOrUnreadableIsNotUsed) {
    CreateReady();
    EXPECT_FALSE(LastPageAd::TryInitFromCache()) << "no file";
    // All the other fields stay filled, so the empty link alone is the reason for the refusal.
    LastPageAdContent no_link = CachedContent();
    no_link.destinationURL.clear();
    WriteCache(no_link);
    EXPECT_FALSE(LastPageAd::TryInitFromCache());
    // The object is never closed, so parsing fails. The error ends up in the log and as a false
    // result; it does not reach the caller as an exception.
    std::ofstream(LastPageAd::CachePath()) << "{\"headline\": 5";
    EXPECT_FALSE(LastPageAd::TryInitFromCache());
    EXPECT_TRUE(Logged(LogType::Exception, "Read Last Page Ad Content from Cache"));
    // The manager may hold no content or some other content at this point; what matters is that
    // nothing from the refused files got through.
    EXPECT_FALSE(Content() && Content()->headline == "Cached Game");
}

// ---- Text and links
// ------------------------------------------------------------------------------

TEST_F(LastPageAdTest, TextIsCutAt95CodePointsWhenLongerThan100) {
    const auto repeat = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The limit of 100 is inclusive: 100 characters stay whole, while 101 become 95 plus three
    // dots, 98 in all. Lengths are counted in code points, not bytes. The two-byte row is 240
    // bytes long and is cut after 190; a cut at byte 95 would split the 48th character. The
    // four-byte row has 400 bytes but only 100 code points, so it stays whole.
    const Row rows[] = {
        {"120 characters", repeat("a", 120), repeat("a", 95) + "..."},
        {"exactly 100", repeat("b", 100), repeat("b", 100)},
        {"101", repeat("c", 101), repeat("c", 95) + "..."},
        {"two-byte characters", repeat("\xD0\xB6", 120), repeat("\xD0\xB6", 95) + "..."},
        {"100 four-byte characters", repeat("\xF0\x9F\x9A\x9A", 100),
         repeat("\xF0\x9F\x9A\x9A", 100)},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LastPageAd::ShortText(row.text), row.expected);
    }

    // The advert's text is cut the same way.
    CreateReady();
    StoreAppInfo info;
    info.title = "Long";
    info.bundleId = kTarget;
    info.description = repeat("\xD0\xB6", 120);
    LastPageAd::OnApplicationInfoLoaded(info);
    EXPECT_EQ(Content()->adText, repeat("\xD0\xB6", 95) + "...");
}

TEST_F(LastPageAdTest, LinksOnBothPlatformsAndTheMissingIdsThatStopThem) {
    struct Row {
        const char* name;
        engine::RuntimePlatform platform;
        std::string bundle;
        std::string track;
        std::string link;  // empty: stopped with `warning`
        const char* warning;
    };
    const auto A = engine::RuntimePlatform::Android;
    const auto I = engine::RuntimePlatform::IPhonePlayer;
    const Row rows[] = {
        {"android", A, kTarget, "",
         "https://play.example/store/apps/details?id=com.brumo.target&referrer=utm_source%"
         "3DBrumoTargetAd%26utm_medium%3Dbrumo_lastpage%26utm_campaign%3Dcom.brumo.game",
         nullptr},
        {"android without bundle", A, "", "123", "",
         "Last Page Ad init failed: Target Application bundle ID is empty"},
        {"iphone without bundle", I, "", "555", "https://apps.example/us/app/id555", nullptr},
        {"iphone with bundle", I, kTarget, "555",
         "https://t555.link.example?link=https://apps.example/us/app/id555&ibi=com.brumo.target"
         "&isi=555&utm_source=BrumoTargetAd&utm_medium=brumo_lastpage&utm_campaign=777&efr=1",
         nullptr},
        {"iphone without track id", I, kTarget, "", "",
         "Last Page Ad init failed: Target Application iTunes ID is empty"},
        // An id taken from a page cannot add fields to the link.
        {"android id with a query", A, "x&referrer=evil", "",
         "https://play.example/store/apps/details?id=x%26referrer%3Devil&referrer=utm_source%"
         "3DBrumoTargetAd%26utm_medium%3Dbrumo_lastpage%26utm_campaign%3Dcom.brumo.game",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Hosts().android_store = "https://play.example";
        Hosts().ios_store = "https://apps.example";
        LastPageAd::settings().dynamic_link_prefix = "https://t";
        LastPageAd::settings().dynamic_link_suffix = ".link.example";
        CreateReady();
        // Set only after CreateReady(), so the manager starts as an Android app in every row and
        // just the steps from here on see the row's platform.
        engine::Application::state().platform = row.platform;
        {
            // The running app's own track id goes into the iPhone campaign.
            ApplicationInfo own;
            // Replaces the record from SetUp, which has no track id; the 777 here is the campaign
            // in the expected dynamic link.
            own.bundleId = "com.brumo.game";
            own.trackId = "777";
            own.artistId = "42";
            std::ofstream(ApplicationInfo::CachePath()) << own.ToJson();
        }
        // A failed step falls back to the cache.
        WriteCache(CachedContent());
        StoreAppInfo info;
        info.title = "Target";
        info.bundleId = row.bundle;
        info.trackId = row.track;
        LastPageAd::OnApplicationInfoLoaded(info);
        // A null warning marks a row whose link must be built; otherwise the row must be refused
        // with that warning.
        if (row.warning == nullptr) {
            EXPECT_EQ(Content()->destinationURL, row.link);
        } else {
            EXPECT_TRUE(Logged(LogType::Warning, row.warning));
            ASSERT_TRUE(Content());
            // The whole cached content is expected, so neither the title "Target" nor a half-built
            // link may remain from the refused app.
            EXPECT_EQ(*Content(), CachedContent());
        }
        TearDown();
    }
}

}  // namespace
