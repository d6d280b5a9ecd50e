/*
 * Forwards static analytics and remote-settings calls to whichever implementation a provider slot
 * currently holds. The slots are function-local statics, built on first use, and that same first
 * use registers their reset with the engine's Sdk layer. Event and switch calls fetch the provider
 * through GetOrReport and do nothing when it is null, while integer settings are read without any
 * report. The engine services share one struct, yet each has its own slot, so one can be missing
 * while the other works.
 */
#include "sdk/analytics.h"

#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::analytics {

namespace {
detail::ProviderSlot<AnalyticsImplementation>& Slot() {
    static detail::ProviderSlot<AnalyticsImplementation> slot;
    // Initialising this static makes the registration happen once, however often Slot is called.
    // The lambda needs no capture because slot has static storage. Reset keeps the default
    // provider, so later calls fall back to it.
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { slot.Reset(); });
    (void)registered;
    return slot;
}
}  // namespace

void Analytics::Install(std::shared_ptr<AnalyticsImplementation> implementation) {
    Slot().Install(std::move(implementation));
}
void Analytics::SetDefault(std::shared_ptr<AnalyticsImplementation> implementation) {
    Slot().SetDefault(std::move(implementation));
}
void Analytics::LogEvent(const std::string& name) { LogEvent(name, {}); }
void Analytics::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    if (auto* impl = Slot().GetOrReport("analytics SDK")) impl->LogEvent(name, parameters);
}

}  // namespace sdk::analytics

namespace sdk::engine_services {

namespace {
struct Slots {
    detail::ProviderSlot<EngineAnalyticsImplementation> analytics;
    detail::ProviderSlot<RemoteSettingsImplementation> remote;
    // Held beside the slots, not inside a provider, so listeners stay subscribed when Install
    // replaces the remote implementation.
    SdkEvent<> updated;
};
Slots& S() {
    static Slots slots;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            slots.analytics.Reset();
            slots.remote.Reset();
            slots.updated.Clear();
        });
    (void)registered;
    return slots;
}
// The calls below share this slot's reported flag: without a provider, CustomEvent followed by
// SetDeviceStats logs one error, not two.
EngineAnalyticsImplementation* A() { return S().analytics.GetOrReport("engine analytics"); }
}  // namespace

void EngineAnalytics::Install(std::shared_ptr<EngineAnalyticsImplementation> implementation) {
    S().analytics.Install(std::move(implementation));
}
void EngineAnalytics::SetDefault(std::shared_ptr<EngineAnalyticsImplementation> implementation) {
    S().analytics.SetDefault(std::move(implementation));
}
void EngineAnalytics::CustomEvent(const std::string& name) {
    if (auto* a = A()) a->CustomEvent(name);
}
void EngineAnalytics::CustomEvent(const std::string& name, const EventData& data) {
    if (auto* a = A()) a->CustomEvent(name, data);
}
void EngineAnalytics::SetLimitUserTracking(bool limit) {
    if (auto* a = A()) a->SetLimitUserTracking(limit);
}
void EngineAnalytics::SetDeviceStats(bool enabled) {
    if (auto* a = A()) a->SetDeviceStats(enabled);
}

void RemoteSettings::Install(std::shared_ptr<RemoteSettingsImplementation> implementation) {
    S().remote.Install(std::move(implementation));
}
void RemoteSettings::SetDefault(std::shared_ptr<RemoteSettingsImplementation> implementation) {
    S().remote.SetDefault(std::move(implementation));
}
int RemoteSettings::GetInt(const std::string& key, int default_value) {
    // Uses get, not GetOrReport, so a missing provider logs nothing: GetInt("lives", 5) then
    // simply returns 5.
    auto* r = S().remote.get();
    return r ? r->GetInt(key, default_value) : default_value;
}
SdkEvent<>& RemoteSettings::Updated() { return S().updated; }

}  // namespace sdk::engine_services
