#pragma once

#include <memory>

#include "ads/last_page_ad.h"

namespace Brumo::AppStore {

// The store-page information of this module (ApplicationInfo, AccountInfo) as the last-page
// advert reads it: the running app's record, the first app of a developer page and an app's
// details page (Android) or lookup by track id (iPhone), through the engine's web requests.
// Main thread only.
class LastPageAdStore final : public ADS::ILastPageAdStore {
public:
    [[nodiscard]] std::optional<ADS::StoreAppInfo> GetCurrent() override;
    void LoadMostImportantApp(const std::string& account_id,
                              std::function<void(const std::string&)> done) override;
    void LoadAppInfo(engine::RuntimePlatform platform, const ADS::StoreAppInfo& request,
                     const std::string& language,
                     std::function<void(const std::optional<ADS::StoreAppInfo>&)> done) override;
    [[nodiscard]] std::string StoreHost(engine::RuntimePlatform platform) override;

    // Hands one to the last-page advert.
    static void Install();
};

}  // namespace Brumo::AppStore
