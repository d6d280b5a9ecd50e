#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/input/device.h"
#include "sdk/ads.h"

namespace Brumo::ADS {

// What the last-page advert needs to know of an app from its store page.
struct StoreAppInfo {
    std::string title;
    std::string description;
    std::string bundleId;
    std::string trackId;
    std::string accountId;  // the developer account
    std::string imageURL;
    std::string iconURL;  // the 100-pixel artwork
};

// The store-page information the last-page advert reads (the services module provides it: the
// advertising module sits below that module). Main thread only; answers come on a later frame.
class ILastPageAdStore {
public:
    virtual ~ILastPageAdStore() = default;
    // The running app's record, or none.
    [[nodiscard]] virtual std::optional<StoreAppInfo> GetCurrent() = 0;
    // The first app on the account's store page: its id, or "" when none was found.
    virtual void LoadMostImportantApp(const std::string& account_id,
                                      std::function<void(const std::string&)> done) = 0;
    // The app's store record in `language` (a system language name such as "German"), asked by
    // bundle id on Android and by store track id on iPhone; none when it could not be loaded.
    virtual void LoadAppInfo(engine::RuntimePlatform platform, const StoreAppInfo& request,
                             const std::string& language,
                             std::function<void(const std::optional<StoreAppInfo>&)> done) = 0;
    // The store's address on the platform ("https://play.google.com"), no "/" at the end.
    [[nodiscard]] virtual std::string StoreHost(engine::RuntimePlatform platform) = 0;
};

// Fills the ads SDK's last-page advert (shown when no paid advert is available) with the maker's
// most important other game: the first game on the running app's developer account, with its
// title, a short text, its store link, image and icon. The content is cached for two days in
// "LastPageAdTargetInfo.json" in the temporary cache folder, so the lookup runs at most every
// two days and the content survives restarts without network. Every failure is a warning in
// category ADS and leaves the default content (or the cached one). Static; main thread only;
// reset with the engine's statics.
class LastPageAd {
public:
    LastPageAd() = delete;

    static constexpr const char* cacheFileName = "LastPageAdTargetInfo.json";
    // The time stamp of the last successful lookup (spelled so: stored games read this key).
    static constexpr const char* updateTimePref = "LastPageAdTaregetUpdaeTime";
    static constexpr const char* defaultHeadline = "Pobble Kids Games";

    // Settings of the build: the default content's addresses and text, the dynamic-link host.
    struct Settings {
        std::string tagline = "Safe, ad-light games for little ones, made with care.";
        std::string android_developer_page =
            "https://play.google.com/store/apps/dev?id=5870000000000000000";
        std::string ios_developer_page = "https://apps.apple.com/us/developer/id1480000000";
        std::string image_url = "https://brumo.games/promo/last_page_wide.png";
        std::string icon_url = "https://brumo.games/promo/last_page_icon.png";
        // The iPhone dynamic link's host is prefix + the target's track id + suffix.
        std::string dynamic_link_prefix = "https://app";
        std::string dynamic_link_suffix = ".link.brumo.games";
    };
    [[nodiscard]] static Settings& settings();

    // The store information in use; none installed: every lookup fails as "not found".
    static void SetStore(std::shared_ptr<ILastPageAdStore> store);

    // Called by the ads manager once its main manager exists, with adverts enabled and the SDK
    // not in test-ad mode. Uses a fresh cache (or any cache while offline); otherwise sets the
    // default content and starts the lookup.
    static void Init();
    // Hands the cached content to the SDK; false without a readable cache with a link.
    static bool TryInitFromCache();
    // The two completion steps of the lookup.
    static void OnMostImportantAppLoaded(const std::string& appId);
    static void OnApplicationInfoLoaded(const std::optional<StoreAppInfo>& info);

    // The content Init sets first.
    [[nodiscard]] static sdk::ads::LastPageAdContent DefaultContent();
    // "<temporary cache>/LastPageAdTargetInfo.json".
    [[nodiscard]] static std::string CachePath();
    // The text of a description: as it is up to 100 characters, else its first 95 characters
    // (code points) and "...".
    [[nodiscard]] static std::string ShortText(const std::string& description);
};

}  // namespace Brumo::ADS
