/*
 * Adapts the module's store-page loaders to the interface the last-page advert reads. Each
 * ApplicationInfo is converted to a StoreAppInfo, and a missing one is passed on as none. The two
 * load methods report through the caller's callback, and the platform decides which id and which
 * host are used.
 */
#include "analytics/last_page_ad_store.h"

#include <utility>

#include "analytics/application_info.h"
#include "core/utils.h"

namespace Brumo::AppStore {

namespace {

ADS::StoreAppInfo ToStoreApp(const ApplicationInfo& info) {
    ADS::StoreAppInfo app;
    app.title = info.trackName;
    app.description = info.description;
    app.bundleId = info.bundleId;
    app.trackId = info.trackId;
    app.accountId = info.accountId();
    app.imageURL = info.imageURL();
    app.iconURL = info.iconURL();
    return app;
}

}  // namespace

std::optional<ADS::StoreAppInfo> LastPageAdStore::GetCurrent() {
    const std::optional<ApplicationInfo> info = ApplicationInfo::GetCurrent();
    if (!info) return std::nullopt;
    return ToStoreApp(*info);
}

void LastPageAdStore::LoadMostImportantApp(const std::string& account_id,
                                           std::function<void(const std::string&)> done) {
    // The platform is the build's target here, whereas LoadAppInfo takes it from its caller. A
    // missing id is reported as an empty string, so the callback has to treat that as not found.
    auto account = std::make_shared<AccountInfo>(
        Utils::GetTargetPlatform(), [done = std::move(done)](const std::optional<std::string>& id) {
            if (done) done(id.value_or(std::string()));
        });
    (void)account->LoadMostImportantApp(account_id);
}

void LastPageAdStore::LoadAppInfo(
    engine::RuntimePlatform platform, const ADS::StoreAppInfo& request, const std::string& language,
    std::function<void(const std::optional<ADS::StoreAppInfo>&)> done) {
    // The load runs even when the callback is null; the result is then dropped.
    auto loader = std::make_shared<ApplicationInfoLoader>(
        platform, [done = std::move(done)](const std::optional<ApplicationInfo>& info) {
            if (!done) return;
            if (info) {
                done(ToStoreApp(*info));
            } else {
                done(std::nullopt);
            }
        });
    // The two ids are the only fields of the request that are used.
    loader->info.bundleId = request.bundleId;
    loader->info.trackId = request.trackId;
    const std::string iso = ApplicationInfoLoader::GetLanguageISO2(language, platform);
    // The iPhone looks the app up by track id. Any other platform value, the editor's included,
    // falls to the Android address and needs the bundle id.
    const std::string url =
        platform == engine::RuntimePlatform::IPhonePlayer
            ? ApplicationInfoLoader::GetiOSAppInfoURLByiTunesId(request.trackId, iso)
            : ApplicationInfoLoader::GetAndroidAppInfoURL(request.bundleId, iso);
    (void)loader->LoadAppInfo(url);
}

std::string LastPageAdStore::StoreHost(engine::RuntimePlatform platform) {
    return platform == engine::RuntimePlatform::IPhonePlayer ? Hosts().ios_store
                                                             : Hosts().android_store;
}

void LastPageAdStore::Install() { ADS::LastPageAd::SetStore(std::make_shared<LastPageAdStore>()); }

}  // namespace Brumo::AppStore
