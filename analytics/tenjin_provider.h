#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/product_properties.h"
#include "engine/core/game_object.h"
#include "sdk/ads.h"
#include "sdk/attribution.h"

namespace Brumo::TenjinAnalytics {

// The attribution settings asset, read from the resource "TenjinSettings". The API keys are
// settings of the build: never logged.
struct TenjinSettings {
    std::string androidKey;
    std::string iOSKey;
    bool limitUserTracking = false;
    bool ignoreConsentFlow = false;
    sdk::attribution::AppStoreType appStoreType = sdk::attribution::AppStoreType::unspecified;
    bool IsConsentRequired = false;  // set at run time
};

// The persistent object whose only duty is to forward application pause.
class TenjinCallbackObject final : public engine::Component {
public:
    void OnApplicationPause(bool paused) override;
};

// The install-attribution wrapper: starts the SDK after the ads mediation manager, follows the
// user's consent, logs the attribution result once per install and reports purchases. Main
// thread; the SDK's answer reaches it through the next-frame queue. Reset by
// engine::StaticReset.
class TenjinProvider {
public:
    TenjinProvider() = delete;

    static constexpr const char* first_open_prefs = "TenjinFirstOpenComplete";
    static constexpr const char* advertising_id = "advertising_id";

    // Start-up initialiser of the after-first-scene phase (not guarded).
    static void Init();
    static void SendEvent(const std::string& eventName);
    static void SendEvent(const std::string& eventName, int value);
    static void OnPause(bool paused);

    // The settings asset; throws std::runtime_error when the resource is missing or unreadable.
    static TenjinSettings& settings();
    // The platform's API key.
    [[nodiscard]] static std::string ApiKey();
    // The mediation manager has started.
    static void OnMediationInitialized(const sdk::ads::InitResult& result);
    static void OnPurchaseSucceded(const IAP::ProductProperties& product);
};

}  // namespace Brumo::TenjinAnalytics
