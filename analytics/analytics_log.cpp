/*
 * Forwards the events of AnalyticsManager to two services, each through a Log handler that its
 * Init subscribes to OnLogEvent. AnalyticsFirebase turns fields into typed parameters, shortens
 * names and texts, and sends "LogScreen" as the standard screen-view event only while
 * collectScreenView is set. AnalyticsEngineLog passes events on as a data map, without that
 * sampling. Init and each remote-settings update draw the sampling decision anew, so it holds for
 * all screen views in between.
 */
#include "analytics/analytics_log.h"

#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "core/awake_static.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/input/device.h"

namespace Brumo::AnalyticsLog {

namespace {

// Runs during static initialisation. The values repeat the initialisers in the header, so change
// both together, or a reset will leave a different state from a first start.
const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
    AnalyticsFirebase::screenViewReduceFactor = 10;
    AnalyticsFirebase::collectScreenView = true;
});

void LogEngineException(const std::exception& e) {
    engine::Log::Exception(typeid(e).name(), e.what());
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Each stored type becomes one the SDK takes: int widens to 64 bits and float to double, both
// without loss.
sdk::analytics::ParameterValue ToParameterValue(const AnalyticsValue& value) {
    if (const auto* i = std::get_if<int>(&value)) return std::int64_t{*i};
    if (const auto* l = std::get_if<std::int64_t>(&value)) {
        // A 64-bit value is accepted only if it fits 32 bits: 2147483647 passes, 2147483648
        // throws. In Log the exception drops the whole event, not just this field.
        if (*l < std::numeric_limits<std::int32_t>::min() ||
            *l > std::numeric_limits<std::int32_t>::max())
            throw std::out_of_range("Value was either too large or too small for an Int32.");
        return *l;
    }
    if (const auto* f = std::get_if<float>(&value)) return double{*f};
    if (const auto* d = std::get_if<double>(&value)) return *d;
    // Trimming comes first, so leading blanks do not use up the 100 code points.
    return CutCodePoints(Trim(std::get<std::string>(value)), AnalyticsFirebase::text_limit);
}

}  // namespace

std::string CutCodePoints(std::string_view text, std::size_t limit) {
    std::size_t i = 0;
    // The index moves by whole code points while the count limits them, so the cut never lands
    // inside a character; a shorter text is returned whole.
    for (std::size_t count = 0; count < limit && i < text.size(); ++count)
        (void)engine::NextCodePoint(text, i);
    return std::string(text.substr(0, i));
}

void AnalyticsFirebase::Init() {
    (void)kReset;
    engine::Log::Info("Initialize Brumo Firebase Services");
    // Removing before adding keeps a single subscription when Init runs again; otherwise each
    // event would be sent twice. The remote-settings handler below follows the same pattern.
    AnalyticsManager::OnLogEvent -= &AnalyticsFirebase::Log;
    AnalyticsManager::OnLogEvent += &AnalyticsFirebase::Log;
    RefreshCollectScreenViewEvent();
    auto& updated = sdk::engine_services::RemoteSettings::Updated();
    updated.Remove(&AnalyticsFirebase::RefreshCollectScreenViewEvent);
    updated.Add(&AnalyticsFirebase::RefreshCollectScreenViewEvent);
}

void AnalyticsFirebase::RefreshCollectScreenViewEvent() {
    const int factor = sdk::engine_services::RemoteSettings::GetInt(cutting_screen_view_key,
                                                                    screenViewReduceFactor);
    // A factor of 1 or less collects without a draw. With 10 the call is Range(1, 11), and only a
    // draw of 1 turns collection on.
    collectScreenView = factor <= 1 || engine::Random::Range(1, factor + 1) == 1;
}

std::vector<sdk::analytics::Parameter> AnalyticsFirebase::ToParameters(
    const AnalyticsFields& fields) {
    std::vector<sdk::analytics::Parameter> out;
    out.reserve(fields.size());
    for (const auto& [name, value] : fields) out.push_back({name, ToParameterValue(value)});
    return out;
}

void AnalyticsFirebase::Log(const std::string& event_name, const AnalyticsFields& fields) {
    try {
        // Shortened before the comparison below, so both the test and the SDK see the cut name.
        const std::string name = CutCodePoints(event_name, name_limit);
        if (fields.empty()) {
            sdk::analytics::Analytics::LogEvent(name);
            return;
        }
        if (name != "LogScreen") {
            sdk::analytics::Analytics::LogEvent(name, ToParameters(fields));
            return;
        }
        if (!collectScreenView) return;
        std::vector<sdk::analytics::Parameter> parameters{
            {sdk::analytics::kParameterScreenClass, std::string(screen_class)}};
        std::string screen;
        AnalyticsFields others;
        for (const auto& field : fields) {
            // The default field becomes the screen name and the rest stay ordinary parameters. A
            // default field "Menu" and level 3 give the class, the name "Menu" and level 3, in
            // that order; without a default field the name is empty.
            if (field.first == AnalyticsManager::default_field_name)
                screen = ToString(field.second);
            else
                others.push_back(field);
        }
        parameters.push_back({sdk::analytics::kParameterScreenName, screen});
        for (auto& p : ToParameters(others)) parameters.push_back(std::move(p));
        sdk::analytics::Analytics::LogEvent(sdk::analytics::kEventScreenView, parameters);
    } catch (const std::exception& e) {
        // Conversion errors end here, so a bad field value is logged and does not reach the
        // dispatcher.
        LogEngineException(e);
    }
}

void AnalyticsEngineLog::Init() {
    AwakeStatic::Done("AnalyticsEngineLog");
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
        sdk::engine_services::EngineAnalytics::SetLimitUserTracking(true);
        sdk::engine_services::EngineAnalytics::SetDeviceStats(false);
    }
    AnalyticsManager::OnLogEvent -= &AnalyticsEngineLog::Log;
    AnalyticsManager::OnLogEvent += &AnalyticsEngineLog::Log;
}

void AnalyticsEngineLog::Log(const std::string& event_name, const AnalyticsFields& fields) {
    using sdk::engine_services::EngineAnalytics;
    if (fields.empty()) {
        EngineAnalytics::CustomEvent(event_name);
        return;
    }
    sdk::engine_services::EventData data;
    if (event_name == "LogScreen") {
        // Only the default field is kept for a screen event, under the key "screen"; other fields
        // are left out.
        for (const auto& [name, value] : fields)
            if (name == AnalyticsManager::default_field_name) data["screen"] = ToString(value);
        EngineAnalytics::CustomEvent(event_name, data);
        return;
    }
    // Text, float and int keep their type; the remaining kinds, such as 64-bit integers and
    // doubles, go as text.
    for (const auto& [name, value] : fields) {
        if (const auto* s = std::get_if<std::string>(&value))
            data[name] = *s;
        else if (const auto* f = std::get_if<float>(&value))
            data[name] = *f;
        else if (const auto* i = std::get_if<int>(&value))
            data[name] = *i;
        else
            data[name] = ToString(value);
    }
    EngineAnalytics::CustomEvent(event_name, data);
}

}  // namespace Brumo::AnalyticsLog
