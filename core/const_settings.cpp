/*
 * Turns version texts into numbers and builds the store links and icon paths of an application. A
 * link starts from an alias: GetApplicationAlias() picks it for the platform, GetMarketURL() makes
 * the store page from it, and GetUTMLink() adds referral fields. The link hosts and the store
 * information source are shared state, so they must be set before the links that depend on them
 * are built. An empty string travels through the chain as "no link".
 */
#include "core/const_settings.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

#include "core/utils.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace Brumo {

namespace {

struct ConstSettingsState {
    StoreLinkSettings links;
    std::function<std::optional<StoreTrackInfo>()> store_info;
};

ConstSettingsState& TheConstSettingsState() {
    static ConstSettingsState state;
    return state;
}

const bool kConstSettingsReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore, [] {
        // Assigns into the existing object, so references handed out by links() stay valid and see
        // the defaults again.
        TheConstSettingsState() = ConstSettingsState{};
        CheckVersionModule::OnVersionChecked.Clear();
    });

// Percent-encodes everything but the unreserved characters, so a value stays one query value.
std::string Encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        // A negative char would be outside the range isalnum accepts and would give a wrong index
        // into kHex. A space (0x20) becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

StoreLinkSettings& ConstSettings::links() {
    (void)kConstSettingsReset;
    return TheConstSettingsState().links;
}

void ConstSettings::SetStoreInfoSource(std::function<std::optional<StoreTrackInfo>()> source) {
    TheConstSettingsState().store_info = std::move(source);
}

std::uint32_t ConstSettings::GetVersionNumber(const std::string& version_str) {
    std::string digits;
    for (const char c : version_str)
        if (c >= '0' && c <= '9') digits += c;
    std::uint32_t number = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, number);
    // from_chars reports overflow through ec: "4294967296" is one above the 32-bit maximum and
    // gives 1, while "0.0" gives 0.
    if (digits.empty() || ec != std::errc() || ptr != end) return 1;
    return number;
}

std::uint32_t ConstSettings::GetVersionNumber() {
    return GetVersionNumber(engine::Application::version());
}

std::string ConstSettings::GetApplicationAlias(engine::RuntimePlatform platform) {
    if (platform != engine::RuntimePlatform::IPhonePlayer) return engine::Application::identifier();
    const auto& source = TheConstSettingsState().store_info;
    if (!source) return "";
    // Asked on each call and not cached, so the alias can change from "" to the track id once the
    // source has a record.
    const std::optional<StoreTrackInfo> info = source();
    if (!info || info->bundleId != engine::Application::identifier() || info->trackId.empty())
        return "";
    return info->trackId;
}

std::string ConstSettings::GetApplicationAlias() {
    return GetApplicationAlias(engine::Application::platform());
}

std::string ConstSettings::GetMarketURL(const std::string& app_alias) {
    // Checked before the platform, so a short alias logs an error on desktop as well.
    if (app_alias.size() < 2) {
        engine::Log::Error("ConstSettings: GetMarketURL( app_alias ) is empty");
        return "";
    }
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::OSXPlayer:
        case engine::RuntimePlatform::WindowsPlayer:
            return "";
        case engine::RuntimePlatform::IPhonePlayer:
            return links().app_store_url_prefix + Encode(app_alias);
        default:
            return "market://details?id=" + Encode(app_alias);
    }
}

std::string ConstSettings::GetUTMLink(const std::string& app_alias, const std::string& utm_source,
                                      const std::string& utm_medium,
                                      const std::string& utm_campaign,
                                      const std::string& bundleName) {
    const std::string market = GetMarketURL(app_alias);
    // An empty market link covers both a rejected alias and a desktop platform; with no utm_source
    // the plain store link is returned.
    if (market.empty() || utm_source.empty()) return market;
    const auto platform = engine::Application::platform();
    if (platform == engine::RuntimePlatform::Android) {
        // The referrer is one encoded query value; its own fields are encoded once more inside.
        std::string link = market + "&referrer=utm_source%3D" + Encode(Encode(utm_source));
        // A medium "a b" becomes a%20b, then a%2520b: decoding the referrer strips one layer and
        // leaves a field that is still encoded. %26 and %3D are the referrer's own "&" and "=",
        // encoded once.
        if (!utm_medium.empty()) link += "%26utm_medium%3D" + Encode(Encode(utm_medium));
        if (!utm_campaign.empty()) link += "%26utm_campaign%3D" + Encode(Encode(utm_campaign));
        return link;
    }
    if (platform == engine::RuntimePlatform::IPhonePlayer) {
        std::string link = links().dynamic_link_domain + "?link=" + Encode(market);
        if (!bundleName.empty()) link += "&ibi=" + Encode(bundleName) + "&isi=" + Encode(app_alias);
        link += "&utm_source=" + Encode(utm_source);
        if (!utm_medium.empty()) link += "&utm_medium=" + Encode(utm_medium);
        if (!utm_campaign.empty()) link += "&utm_campaign=" + Encode(utm_campaign);
        link += "&efr=1";
        return link;
    }
    return market;
}

std::string ConstSettings::GetApplicationMarketURL() {
    // On iPhone without matching store information the alias is empty, so GetMarketURL() logs an
    // error and the result is "".
    const std::string alias = GetApplicationAlias();
    return GetUTMLink(alias, "OpenSelf", "brumo_referral", "", alias);
}

std::optional<std::string> ConstSettings::GetStorageIconPath(const std::string& alias) {
    // Without a '/' find gives npos and substr keeps the whole alias, so "a/b" and "a" both lead
    // to "a.png".
    const std::string name = alias.substr(0, alias.find('/'));
    if (name.empty()) return std::nullopt;
    const std::string folder =
        engine::Application::persistentDataPath() + "/" + cacheIconsFolder + "/";
    try {
        // Makes missing parent folders too and accepts an existing folder, so repeated calls
        // succeed. The icon file itself is not created.
        std::filesystem::create_directories(folder);  // throws filesystem_error
        if (!std::filesystem::is_directory(folder))
            throw std::filesystem::filesystem_error(
                "not a folder", folder, std::make_error_code(std::errc::not_a_directory));
    } catch (const std::exception& e) {
        Utils::LogException(e, "Create storage icon");
        return std::nullopt;
    }
    return folder + name + ".png";
}

}  // namespace Brumo
