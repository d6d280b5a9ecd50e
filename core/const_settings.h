#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/device.h"

namespace Brumo {

// Fixed constants of the framework and the store links built from them.
class ConstSettings {
public:
    static constexpr const char* version = "7.9.9";
    static constexpr const char* cacheIconsFolder = "BrumoPromo";

    // The decimal digits of the text read as a number ("1.2.3" gives 123); 1 when there are none
    // or they do not form a valid number.
    [[nodiscard]] static std::uint32_t GetVersionNumber(const std::string& version_str);
    // Of the application version.
    [[nodiscard]] static std::uint32_t GetVersionNumber();
    [[nodiscard]] static std::string GetApplicationAlias(engine::RuntimePlatform platform);
    [[nodiscard]] static std::string GetApplicationAlias();
    [[nodiscard]] static std::string GetMarketURL(const std::string& app_alias);
    [[nodiscard]] static std::string GetUTMLink(const std::string& app_alias,
                                                const std::string& utm_source,
                                                const std::string& utm_medium,
                                                const std::string& utm_campaign,
                                                const std::string& bundleName);
    [[nodiscard]] static std::string GetApplicationMarketURL();
    // Null for an empty alias or when the icon folder cannot be made.
    [[nodiscard]] static std::optional<std::string> GetStorageIconPath(const std::string& alias);
};

}  // namespace Brumo
