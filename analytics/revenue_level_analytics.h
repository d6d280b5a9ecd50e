#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sdk/ads.h"

namespace Brumo::ADS {

// Logs one event when the user's advert impressions (on iPhone: advert revenue) pass the
// thresholds the remote configuration gives, each level at most once per install. Main thread;
// the list is reset by engine::StaticReset.
class RevenueLevelAnalytics {
public:
    RevenueLevelAnalytics() = delete;

    static constexpr const char* sent_prefs_prefix = "brumoAdsAnalytic";

    // (event name, threshold), largest threshold first; empty until the configuration is read.
    static std::vector<std::pair<std::string, double>>& config();

    // Asks remote configuration to call OnRemoteConfigUpdated once its values are ready.
    static void Init();
    // Every advert impression.
    static void Collect(const sdk::ads::AdMetaData& impression);
    // "Revenue" on iPhone, "Depth" elsewhere.
    [[nodiscard]] static std::string GetRevenueLevelKey();
    static void OnRemoteConfigUpdated();
};

}  // namespace Brumo::ADS
