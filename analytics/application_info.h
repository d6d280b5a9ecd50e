#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/device.h"
#include "engine/net/web_request.h"

namespace Brumo::AppStore {

// A small record about an app as its store shows it. The field names are the JSON keys of the
// cache file and of the shipped resources.
struct ApplicationInfo {
    std::string artworkUrl100;
    std::vector<std::string> ipadScreenshotUrls;
    std::string trackName;
    std::string description;
    std::string trackId;
    std::string artistId;
    std::string version;
    std::string bundleId;
    bool updateDisabled = false;

    static constexpr const char* fileName = "AppStoreInfo";
    static constexpr const char* androidAccountIdPrefix = "store/apps/dev";
    static constexpr const char* updateTimeStampPref = "AppStoreInfoUpdateTime";

    [[nodiscard]] const std::string& name() const { return trackName; }
    [[nodiscard]] const std::string& iconURL() const { return artworkUrl100; }
    [[nodiscard]] const std::string& accountId() const { return artistId; }
    [[nodiscard]] std::string imageURL() const;
    void set_imageURL(std::string url) { ipadScreenshotUrls = {std::move(url)}; }
    friend bool operator==(const ApplicationInfo&, const ApplicationInfo&) = default;
    // Every field empty.
    [[nodiscard]] bool empty() const;

    [[nodiscard]] std::string ToJson() const;
    // Throws std::invalid_argument for a text that is not such a record.
    [[nodiscard]] static ApplicationInfo FromJson(std::string_view text);

    using Result = std::function<void(const std::optional<ApplicationInfo>&)>;

    // The running app's record: the one known, else the cache file, else the shipped resource.
    [[nodiscard]] static std::optional<ApplicationInfo> GetCurrent();
    [[nodiscard]] static std::optional<ApplicationInfo> GetCurrentFromResources(
        engine::RuntimePlatform platform);
    // Asks the store again when forced, or when the last update is two days old or more;
    // otherwise answers at once from GetCurrent() and returns null. Joins an update in progress.
    static std::shared_ptr<engine::WebRequest> UpdateCurrent(Result result, bool force);
    static void OnCurrentInfoUpdated(const std::optional<ApplicationInfo>& info);
    // "<temporary cache>/AppStoreInfo.json".
    [[nodiscard]] static std::string CachePath();
};

// Where the store pages are asked: settings of the build, reset between tests.
struct StoreHosts {
    std::string android_store = "https://play.google.com";
    std::string ios_store = "https://apps.apple.com";
    std::string ios_lookup = "https://itunes.apple.com";
    // Extra trust for a test server's certificate (PEM); empty: the system's only.
    std::string ca_file;
    // Where a rejected details page is written for inspection; empty: nowhere.
    std::string page_dump_path = "LastPageAdContent.data";
    static constexpr const char* user_agent =
        "Mozilla/5.0 (Windows; U; WindowsNT 5.1; en-US; rv1.8.1.6) Gecko/20070725 "
        "Firefox/2.0.0.6";
};
StoreHosts& Hosts();

// One download and parse of an app's record. Main thread; kept alive by its request until the
// answer has been handed out.
class ApplicationInfoLoader : public std::enable_shared_from_this<ApplicationInfoLoader> {
public:
    ApplicationInfoLoader(engine::RuntimePlatform platform, ApplicationInfo::Result result);

    void AddListener(ApplicationInfo::Result listener);
    std::shared_ptr<engine::WebRequest> LoadAppInfo(const std::string& url);
    void OnAppPageLoaded(engine::WebRequest& operation);

    [[nodiscard]] static std::string GetAndroidAppInfoURL(const std::string& appId,
                                                          const std::string& language);
    [[nodiscard]] static std::string GetiOSAppInfoURL(const std::string& appId,
                                                      const std::string& language);
    [[nodiscard]] static std::string GetiOSAppInfoURLByiTunesId(const std::string& iTunesId,
                                                                const std::string& language);
    // The page language (Android) or storefront (iPhone) of a system language ("German").
    [[nodiscard]] static std::string GetLanguageISO2(std::string_view language,
                                                     engine::RuntimePlatform platform);

    // Page scanners (outside input: any bytes give a record or none, never a crash).
    [[nodiscard]] std::optional<ApplicationInfo> ParseAndroidPage(std::string_view body);
    [[nodiscard]] static std::optional<ApplicationInfo> ParseiOSPage(std::string_view body);

    std::shared_ptr<engine::WebRequest> operation;
    engine::RuntimePlatform platform;
    ApplicationInfo info;

private:
    std::vector<ApplicationInfo::Result> listeners_;
};

// One download of a developer page, answering the id of the first app listed there.
class AccountInfo : public std::enable_shared_from_this<AccountInfo> {
public:
    using Result = std::function<void(const std::optional<std::string>&)>;
    AccountInfo(engine::RuntimePlatform platform, Result result);

    std::shared_ptr<engine::WebRequest> LoadMostImportantApp(const std::string& accountID);
    void OnAccountPageLoaded(engine::WebRequest* operation);
    [[nodiscard]] static std::optional<std::string> ParseAndroidPage(std::string_view body);
    [[nodiscard]] static std::optional<std::string> ParseiOSPage(std::string_view body);

    engine::RuntimePlatform platform;

private:
    Result result_;
};

// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD.
[[nodiscard]] std::string DecodeUtf8Text(std::string_view bytes);

}  // namespace Brumo::AppStore
