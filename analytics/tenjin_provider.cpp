/*
 * Starts the attribution SDK once the ads mediation manager reports success, then passes it
 * purchases, events and returns from pause. Init only subscribes; OnMediationInitialized hands the
 * consent flag to Start, which runs StartupRoutine as a coroutine on a persistent object so that
 * it can wait over many frames for the user's answer. After its consent calls the routine
 * connects, asks for the attribution and subscribes to purchases. The settings, the callback
 * objects and the request flag share one State, which a static reset replaces. The attribution
 * answer arrives on another thread and goes through the next-frame queue before it touches
 * analytics or preferences.
 */
#include "analytics/tenjin_provider.h"

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "core/analytics_manager.h"
#include "core/brumo_debug.h"
#include "core/next_frame_call.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "purchases/billing_manager_base.h"

namespace Brumo::TenjinAnalytics {

namespace {

struct State {
    // Empty until the first settings() call. Start also writes the run-time consent flag into it,
    // so reading the asset again would lose that flag.
    std::optional<TenjinSettings> settings;
    std::map<std::string, engine::Ref<TenjinCallbackObject>> callbacks;  // by API key
    bool attribution_requested = false;
};

// The local static registers the reset handler once, on the first call. The handler assigns a
// fresh State in place, so a reference obtained from settings() must not be kept across a reset.
State& S() {
    static State state;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { state = State{}; });
    (void)registered;
    return state;
}

TenjinSettings ReadSettings() {
    const auto text = engine::Resources::LoadText("TenjinSettings");
    // With exceptions off, bad text gives a discarded value, which is not an object. A missing
    // resource, broken JSON and a top-level array therefore all end in the throw below.
    const auto json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!json.is_object())
        throw std::runtime_error(
            "Tenjin settings not found. To create settings select: Assets/Tenjin/Tenjin Settings "
            "in editor menu");
    TenjinSettings s;
    s.androidKey = json.value("androidKey", std::string());
    s.iOSKey = json.value("iOSKey", std::string());
    s.limitUserTracking = json.value("limitUserTracking", false);
    s.ignoreConsentFlow = json.value("ignoreConsentFlow", false);
    // Either a number or a name is accepted; a name other than the two below leaves the default,
    // unspecified.
    if (const auto it = json.find("appStoreType"); it != json.end()) {
        if (it->is_number_integer()) {
            s.appStoreType = static_cast<sdk::attribution::AppStoreType>(it->get<int>());
        } else if (it->is_string()) {
            const auto name = it->get<std::string>();
            if (name == "googleplay") s.appStoreType = sdk::attribution::AppStoreType::googleplay;
            if (name == "amazon") s.appStoreType = sdk::attribution::AppStoreType::amazon;
        }
    }
    return s;
}

std::shared_ptr<sdk::attribution::Instance> Instance() {
    return sdk::attribution::Attribution::GetInstance(TenjinProvider::ApiKey());
}

void LogAttributionInfo(sdk::attribution::AttributionInfo info) {
    // Removed before the fields are built, so the identifier does not go into the logged event.
    info.erase(TenjinProvider::advertising_id);
    AnalyticsFields fields;
    for (auto& [name, value] : info) fields.emplace_back(name, std::move(value));
    AnalyticsManager::Log("TenjinAttributionInfo", fields);
    // Only an answer that was logged counts, so a lost one is asked again next start.
    engine::Prefs::SetInt(TenjinProvider::first_open_prefs, 1);
    NextFrameCall::SavePrefs();
}

void RequestAttribution(sdk::attribution::Instance& instance) {
    State& s = S();
    // The preference covers an answer logged in an earlier run; the flag covers a request of this
    // run that is still waiting for its answer.
    if (engine::Prefs::HasKey(TenjinProvider::first_open_prefs) || s.attribution_requested) return;
    s.attribution_requested = true;
    instance.GetAttributionInfo([](sdk::attribution::AttributionInfo info) {
        // The SDK's thread: hand the answer to the main thread.
        NextFrameCall::Add(
            [info = std::move(info)]() mutable { LogAttributionInfo(std::move(info)); });
    });
}

engine::Routine StartupRoutine() {
    auto instance = Instance();
    if (!instance) co_return;
    TenjinSettings& settings = TenjinProvider::settings();
    instance->SetAppStoreType(settings.appStoreType);
    if (settings.limitUserTracking) {
        instance->OptOutParams({TenjinProvider::advertising_id});
    } else if (settings.ignoreConsentFlow || !settings.IsConsentRequired) {
        instance->OptIn();
    } else {
        // Looks once a frame with no time limit. Until the user answers, the connect, the
        // attribution request and the purchase subscription below all wait.
        while (sdk::ads::Ads::settings().user_consent == sdk::ads::ConsentStatus::Undefined)
            co_yield nullptr;
        const auto status = sdk::ads::Ads::settings().user_consent;
        engine::Log::Info("[Tenjin] :: User consent status " +
                          std::string(sdk::ads::NameOf(status)) + ".");
        if (status == sdk::ads::ConsentStatus::Accepted)
            instance->OptIn();
        else
            instance->OptOutParams({TenjinProvider::advertising_id});
    }
    instance->Connect();
    RequestAttribution(*instance);
    // Removing before adding keeps a single subscription if the routine runs again; otherwise one
    // purchase would be reported twice.
    IAP::BillingManagerBase::OnPurchaseSucceded -= &TenjinProvider::OnPurchaseSucceded;
    IAP::BillingManagerBase::OnPurchaseSucceded += &TenjinProvider::OnPurchaseSucceded;
    engine::Log::Info("[Tenjin] :: Initialized.");
}

void Start(bool consent_required) {
    TenjinSettings& settings = TenjinProvider::settings();
    // Must be set before the coroutine starts, because StartupRoutine reads it to choose between
    // opting in at once and waiting for an answer.
    settings.IsConsentRequired = consent_required;
    auto& callback = S().callbacks[TenjinProvider::ApiKey()];
    if (!callback) {
        engine::GameObject& object = engine::GameObject::Create("TenjinCallbackObject");
        engine::DontDestroyOnLoad(object);
        callback = &object.AddComponent<TenjinCallbackObject>();
    }
    callback->StartCoroutine(StartupRoutine());
}

}  // namespace

void TenjinCallbackObject::OnApplicationPause(bool paused) { TenjinProvider::OnPause(paused); }

TenjinSettings& TenjinProvider::settings() {
    State& s = S();
    if (!s.settings) s.settings = ReadSettings();
    return *s.settings;
}

std::string TenjinProvider::ApiKey() {
    const TenjinSettings& s = settings();
    return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer ? s.iOSKey
                                                                                    : s.androidKey;
}

void TenjinProvider::Init() {
    AdsManager::onCASManagerInitialized += &TenjinProvider::OnMediationInitialized;
}

void TenjinProvider::OnMediationInitialized(const sdk::ads::InitResult& result) {
    // A failed result keeps the subscription, so a later successful one can still start the SDK.
    // Only success reaches the removal at the end.
    if (!result.success) {
        engine::Log::Error("[Tenjin] :: CAS internal error");
        return;
    }
    Start(result.consent_required);
    AdsManager::onCASManagerInitialized -= &TenjinProvider::OnMediationInitialized;
}

void TenjinProvider::OnPurchaseSucceded(const IAP::ProductProperties& properties) {
    auto instance = Instance();
    if (!instance) return;
    const IAP::IAPProduct product = IAP::BillingManagerBase::GetProduct(properties.product);
    // The store price is in millionths of a currency unit: 4,990,000 micros become 4.99.
    const double price = static_cast<double>(product.localizedPrice.micros()) / 1'000'000.0;
    const std::string currency = product.isoCurrencyCode();
    const std::string& sku = product.storeSpecificId();
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
        instance->Transaction(sku, currency, 1, price, product.transactionID, product.receipt, "");
        return;
    }
    std::string data, signature;
    // The receipt is JSON within JSON: "Payload" is a string that must be parsed again to reach
    // "json" and "signature". A failure is logged and the transaction still goes out with whatever
    // was read before it.
    try {
        const auto receipt = nlohmann::json::parse(product.receipt);
        const auto payload = nlohmann::json::parse(receipt.at("Payload").get<std::string>());
        data = payload.at("json").get<std::string>();
        signature = payload.at("signature").get<std::string>();
    } catch (const std::exception& e) {
        CatchedException::Log("Tenjin purchase receipt", e);
    }
    instance->Transaction(sku, currency, 1, price, "", data, signature);
}

void TenjinProvider::OnPause(bool paused) {
    if (paused) return;
    engine::Log::Info("[Tenjin] :: OnPause");
    if (auto instance = Instance()) instance->Connect();
}

void TenjinProvider::SendEvent(const std::string& eventName) {
    if (settings().limitUserTracking) return;
    if (auto instance = Instance()) instance->SendEvent(eventName);
}

void TenjinProvider::SendEvent(const std::string& eventName, int value) {
    if (settings().limitUserTracking) return;
    if (auto instance = Instance()) instance->SendEvent(eventName, std::to_string(value));
}

}  // namespace Brumo::TenjinAnalytics
