#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/event.h"
#include "engine/input/device.h"

namespace Brumo {

// The store and link hosts the store links are built from. They are settings of the build, so
// they live here rather than as literals in the link code; a game may change them at start-up.
struct StoreLinkSettings {
    // An App Store application page is this prefix followed by the store track id.
    std::string app_store_url_prefix = "https://apps.apple.com/app/id";
    // The maker's link domain for dynamic links on iPhone (ends with its own "/").
    std::string dynamic_link_domain = "https://link.brumo.games/";
};

// What the store-page information (a later module) tells about the running application.
struct StoreTrackInfo {
    std::string bundleId;
    std::string trackId;
};

// Fixed constants of the framework and the store links built from them. Main thread only.
class ConstSettings {
public:
    static constexpr const char* version = "7.9.9";
    static constexpr const char* cacheIconsFolder = "BrumoPromo";

    // The link hosts; reset to their defaults between tests.
    [[nodiscard]] static StoreLinkSettings& links();
    // Set by the store-page information module: the current record, or nullopt when none is
    // known. Unset (the default), there is no store information.
    static void SetStoreInfoSource(std::function<std::optional<StoreTrackInfo>()> source);

    // The decimal digits of the text read as a number ("1.2.3" gives 123); 1 when there are none
    // or they do not form a valid 32-bit number.
    [[nodiscard]] static std::uint32_t GetVersionNumber(const std::string& version_str);
    // Of the application version.
    [[nodiscard]] static std::uint32_t GetVersionNumber();
    // The application identifier; on iPhone the store track id of this bundle, or "" when the
    // store information is missing, belongs to another bundle or has no track id.
    [[nodiscard]] static std::string GetApplicationAlias(engine::RuntimePlatform platform);
    [[nodiscard]] static std::string GetApplicationAlias();
    // The store page of an application on the running platform; "" (and an error for an alias
    // shorter than 2 characters) where there is none.
    [[nodiscard]] static std::string GetMarketURL(const std::string& app_alias);
    // The market URL with referral fields on Android and iPhone; values are percent-encoded.
    [[nodiscard]] static std::string GetUTMLink(const std::string& app_alias,
                                                const std::string& utm_source,
                                                const std::string& utm_medium,
                                                const std::string& utm_campaign,
                                                const std::string& bundleName);
    [[nodiscard]] static std::string GetApplicationMarketURL();
    // "<persistent data>/BrumoPromo/<alias up to its first '/'>.png", creating the folder. Null
    // for an empty alias (or one that starts with "/"), and when the folder cannot be made
    // (logged with the context "Create storage icon").
    [[nodiscard]] static std::optional<std::string> GetStorageIconPath(const std::string& alias);
};

// The update check of the framework: nothing checks versions in this build, so the event is
// never raised and no update is ever available. Main thread only.
class CheckVersionModule {
public:
    static inline engine::Event<const std::string&> OnVersionChecked;
    [[nodiscard]] static bool IsAvailableUpdateApp() { return false; }
};

}  // namespace Brumo
