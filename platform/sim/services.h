#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/analytics.h"
#include "sdk/attribution.h"
#include "sdk/plugins.h"
#include "sdk/remote_config.h"

// Simulated service SDKs: analytics, the engine's analytics and remote settings, remote
// configuration, install attribution and the review and update plug-ins. They behave like the
// real ones seen from the game: asynchronous steps end after a delay on the engine's unscaled
// clock (checked at the end of each frame), and their continuations and listener callbacks run
// on an SDK thread of their own (the frame hands the due work to that thread and waits for it,
// so a headless run stays deterministic to the frame). The engine's remote settings report
// updates on the main thread.
//
// How they behave comes from the resource "ServicesSettings" (read on first use after a reset)
// and from the controls below. Main thread only, unless a member says otherwise. All state is
// reset by engine::StaticReset.
namespace sim::services {

// Makes every service simulation the implementation of its SDK for this process: in use now and
// after every static reset. Main thread.
void Install();

struct RemoteConfigSimulation {
    double activate_delay = 0.1;  // seconds until ActivateAsync continues
    double fetch_delay = 1.0;     // seconds until FetchAndActivateAsync continues
    bool fetch_fails = false;     // the fetch fails (no network); the values stay as they were
    std::map<std::string, std::string> stored;  // fetched in an earlier run, active after Activate
    std::map<std::string, std::string> remote;  // on the server, active after a good fetch
};

struct RemoteSettingsSimulation {
    double update_delay = 0.5;  // seconds from the first read until the update is reported
    std::map<std::string, int> values;
};

struct AttributionSimulation {
    double info_delay = 0.5;  // seconds until the attribution information arrives
    std::map<std::string, std::string> info{{"advertising_id", "00000000-sim"},
                                            {"campaign_name", "organic"}};
};

enum class ReviewOutcome : std::uint8_t { Completed, Failed };
enum class UpdateOutcome : std::uint8_t { Skipped, Download };

struct PluginsSimulation {
    bool review_installed = true;
    ReviewOutcome review_outcome = ReviewOutcome::Completed;
    double review_delay = 1.0;
    bool update_installed = true;
    UpdateOutcome update_outcome = UpdateOutcome::Skipped;
    double update_delay = 0.5;            // seconds until the store answers
    std::int64_t update_total_bytes = 0;  // a download's size
    int update_progress_steps = 4;        // progress reports of a download, one per update_delay
};

struct Simulation {
    RemoteConfigSimulation remote_config;
    RemoteSettingsSimulation remote_settings;
    AttributionSimulation attribution;
    PluginsSimulation plugins;
};

// One call the simulation received, for tests and tools.
struct AnalyticsEvent {
    std::string name;
    std::vector<sdk::analytics::Parameter> parameters;
};
struct EngineEvent {
    std::string name;
    sdk::engine_services::EventData data;
};
struct AttributionCall {
    std::string api_key;
    std::string call;  // "OptIn", "OptOut", "OptOutParams:advertising_id", "Connect", ...
    std::vector<std::string> args;
};

class Simulator {
public:
    Simulator() = delete;

    // The behaviour in use (read from "ServicesSettings" on first use after a reset).
    static Simulation& simulation();
    // Applies a JSON object of the resource's form; false (logged) for a text that is not one.
    static bool ApplySettingsJson(std::string_view text);

    [[nodiscard]] static std::vector<AnalyticsEvent> analyticsEvents();
    [[nodiscard]] static std::vector<EngineEvent> engineEvents();
    [[nodiscard]] static std::vector<AttributionCall> attributionCalls();
    [[nodiscard]] static bool engineLimitUserTracking();
    [[nodiscard]] static bool engineDeviceStats();
    // Analytics events raise this error once (the SDK failing).
    static void FailNextAnalyticsEvent(std::string error);
    // Reports a remote-settings update now (main thread), with these values merged in.
    static void UpdateRemoteSettings(const std::map<std::string, int>& values);
    // Steps of a remote-config session so far ("activate", "fetch").
    [[nodiscard]] static std::vector<std::string> remoteConfigSteps();
    // Review launches and update checks so far.
    [[nodiscard]] static int reviewLaunches();
    [[nodiscard]] static int updateChecks();
};

}  // namespace sim::services
