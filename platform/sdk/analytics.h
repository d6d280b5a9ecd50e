#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sdk/sdk_event.h"

// The analytics SDK and the engine's own analytics and remote-settings services, as the
// framework sees them. Events are sent with typed parameters; the SDK has a standard screen-view
// event with standard screen-class and screen-name parameters. Which implementation answers is
// installed where the program is assembled (Install). Every call is for the main thread; the
// engine's remote settings report an update from the main thread.
namespace sdk::analytics {

// A parameter value as the SDK types it.
using ParameterValue = std::variant<std::int64_t, double, std::string>;

struct Parameter {
    std::string name;
    ParameterValue value;
};

// The SDK's standard screen-view event and its standard parameters.
inline constexpr const char* kEventScreenView = "screen_view";
inline constexpr const char* kParameterScreenClass = "screen_class";
inline constexpr const char* kParameterScreenName = "screen_name";

// What an analytics SDK implementation provides. May throw; the caller guards.
class AnalyticsImplementation {
public:
    virtual ~AnalyticsImplementation() = default;
    virtual void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) = 0;
};

// The SDK's static entry points. Without an implementation an event is dropped and one error is
// logged per static reset.
class Analytics {
public:
    Analytics() = delete;
    static void Install(std::shared_ptr<AnalyticsImplementation> implementation);
    static void SetDefault(std::shared_ptr<AnalyticsImplementation> implementation);
    static void LogEvent(const std::string& name);
    static void LogEvent(const std::string& name, const std::vector<Parameter>& parameters);
};

}  // namespace sdk::analytics

namespace sdk::engine_services {

// A value of an engine analytics event: text, float or int, as the engine's service takes them.
using EventValue = std::variant<std::string, float, int>;
using EventData = std::map<std::string, EventValue>;

// The engine's own analytics service.
class EngineAnalyticsImplementation {
public:
    virtual ~EngineAnalyticsImplementation() = default;
    virtual void CustomEvent(const std::string& name) = 0;
    virtual void CustomEvent(const std::string& name, const EventData& data) = 0;
    virtual void SetLimitUserTracking(bool limit) = 0;
    virtual void SetDeviceStats(bool enabled) = 0;
};

// The engine's own remote settings: integer values by key, and an update event raised on the
// main thread whenever fresh values arrived.
class RemoteSettingsImplementation {
public:
    virtual ~RemoteSettingsImplementation() = default;
    [[nodiscard]] virtual int GetInt(const std::string& key, int default_value) = 0;
};

// Static entry points of both services. Without an implementation events are dropped (one logged
// error per reset) and remote settings answer the default.
class EngineAnalytics {
public:
    EngineAnalytics() = delete;
    static void Install(std::shared_ptr<EngineAnalyticsImplementation> implementation);
    static void SetDefault(std::shared_ptr<EngineAnalyticsImplementation> implementation);
    static void CustomEvent(const std::string& name);
    static void CustomEvent(const std::string& name, const EventData& data);
    static void SetLimitUserTracking(bool limit);
    static void SetDeviceStats(bool enabled);
};

class RemoteSettings {
public:
    RemoteSettings() = delete;
    static void Install(std::shared_ptr<RemoteSettingsImplementation> implementation);
    static void SetDefault(std::shared_ptr<RemoteSettingsImplementation> implementation);
    [[nodiscard]] static int GetInt(const std::string& key, int default_value);
    // Raised (main thread) when the service has fetched new values. Listeners are cleared by a
    // static reset.
    static SdkEvent<>& Updated();
};

}  // namespace sdk::engine_services
