#include "analytics/analytics_startup.h"

#include "ads/ads_manager.h"
#include "analytics/analytics_log.h"
#include "analytics/application_info.h"
#include "analytics/in_app_services.h"
#include "analytics/last_page_ad_store.h"
#include "analytics/revenue_level_analytics.h"
#include "analytics/tenjin_provider.h"
#include "core/const_settings.h"
#include "engine/core/startup.h"

namespace Brumo {

void RegisterAnalyticsInitialisers() {
    using engine::StartupPhase;
    engine::Startup::Register(StartupPhase::BeforeFirstScene, "InAppUpdate.Init",
                              &Services::InAppUpdate::Init);
    engine::Startup::Register(StartupPhase::BeforeFirstScene, "AnalyticsEngineLog.Subscrbe",
                              &AnalyticsLog::AnalyticsEngineLog::Init);
    engine::Startup::Register(StartupPhase::AfterFirstScene, "AnalyticsFirebase.Subscribe",
                              &AnalyticsLog::AnalyticsFirebase::Init);
    engine::Startup::Register(StartupPhase::AfterFirstScene, "TenjinProvider.Init",
                              &TenjinAnalytics::TenjinProvider::Init);
    // The store links on iPhone read the track id of the running app's record.
    ConstSettings::SetStoreInfoSource([]() -> std::optional<StoreTrackInfo> {
        const auto info = AppStore::ApplicationInfo::GetCurrent();
        if (!info) return std::nullopt;
        return StoreTrackInfo{info->bundleId, info->trackId};
    });
    AdsManager::SetRevenueAnalytics(&ADS::RevenueLevelAnalytics::Init,
                                    &ADS::RevenueLevelAnalytics::Collect);
    // The last-page advert reads the developer account and its first game from the store pages.
    AppStore::LastPageAdStore::Install();
}

}  // namespace Brumo
