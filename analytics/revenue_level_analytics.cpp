/*
 * Logs an analytics event when an ad impression reaches a configured level, with a saved flag that
 * keeps a level from being logged again in later runs. Init waits for the remote values; their
 * arrival fills the shared list, highest threshold first. Collect then takes at most one level out
 * of the list per impression, and does nothing while the list is empty.
 */
#include "analytics/revenue_level_analytics.h"

#include <algorithm>

#include "analytics/remote_config.h"
#include "core/analytics_manager.h"
#include "core/next_frame_call.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"

namespace Brumo::ADS {

namespace {
std::vector<std::pair<std::string, double>>& List() {
    static std::vector<std::pair<std::string, double>> list;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] { list.clear(); });
    (void)registered;
    return list;
}

bool IsIPhone() { return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer; }
}  // namespace

std::vector<std::pair<std::string, double>>& RevenueLevelAnalytics::config() { return List(); }

void RevenueLevelAnalytics::Init() {
    Services::RemoteConfig::Update(&RevenueLevelAnalytics::OnRemoteConfigUpdated);
}

// The choice must match the measure in Collect: "Revenue" levels are compared with lifetime
// revenue, "Depth" levels with impression depth.
std::string RevenueLevelAnalytics::GetRevenueLevelKey() { return IsIPhone() ? "Revenue" : "Depth"; }

void RevenueLevelAnalytics::OnRemoteConfigUpdated() {
    const auto dictionary = Services::RemoteConfig::GetDictionary(
        "BrumoAds" + GetRevenueLevelKey() + "Level", std::nullopt, false);
    // Without a readable dictionary the current list stays as it is.
    if (!dictionary) return;
    std::vector<std::pair<std::string, double>> levels;
    for (const auto& [name, value] : *dictionary) {
        if (value.is_number_integer() || value.is_number_float())
            levels.emplace_back(name, value.get<double>());
    }
    // Collect relies on this descending order. Equal thresholds keep the name order of the map.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    List() = std::move(levels);
}

void RevenueLevelAnalytics::Collect(const sdk::ads::AdMetaData& impression) {
    auto& list = List();
    if (list.empty()) return;
    const double measure =
        IsIPhone() ? impression.lifetime_revenue : static_cast<double>(impression.impression_depth);
    // Finds the highest remaining level reached. With levels 50, 20 and 5, a measure of 30 takes
    // 20; a next measure of 31 takes 5, as 20 is gone by then.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& level) { return level.second <= measure; });
    if (it == list.end()) return;
    // Copied before the erase, which invalidates the iterator.
    const std::string name = it->first;
    // Erased before the saved flag is checked, so a level sent in an earlier run uses up this
    // impression without an event.
    list.erase(it);
    const std::string key = sent_prefs_prefix + name;
    if (engine::Prefs::GetInt(key, 0) == 1) return;
    engine::Prefs::SetInt(key, 1);
    NextFrameCall::SavePrefs();
    // The value is the lifetime revenue even where the impression depth chose the level.
    AnalyticsManager::Log(name, AnalyticsFields{{"value", impression.lifetime_revenue},
                                                {"currency", std::string("USD")}});
}

}  // namespace Brumo::ADS
