#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "purchases/billing_manager_base.h"
#include "sdk/store.h"

namespace Brumo::IAP {

// The provider that sells through the store purchasing SDK (sdk::store::Store). It is also the
// store's listener: those calls arrive on the store's thread and only queue work for the next
// frame. A processed purchase is left pending at the store until the billing manager has granted
// and saved it. The other operations are for the main thread.
class StoreIAPProvider final : public IAPProviderBase,
                               public sdk::store::StoreListener,
                               public std::enable_shared_from_this<StoreIAPProvider> {
public:
    // The start-up initialiser (after the first scene, guarded by AwakeStatic): creates the
    // provider, offers it to the billing manager and, when accepted, registers the products of
    // the settings with the store and starts its initialisation.
    static void InitProvider();

    [[nodiscard]] std::uint8_t priority() const override { return 10; }
    bool IsProductPurchased(const ProductProperties& product) override;
    void OnPreparationPurchase(const ProductProperties& product) override;
    void OnPreparationProductsRestore() override;
    std::optional<IAPProduct> GetProduct(const ProductProperties& product) override;
    std::optional<nlohmann::json> GetSubscriptionInfo(const std::string& sku) override;
    std::optional<sdk::store::ProductMetadata> GetProductMetadata(const std::string& sku) override;
    std::string GetLocalizedPrice(const std::string& sku) override;
    std::string GetLocalizedTitle(const std::string& sku) override;
    std::string GetLocalizedDescription(const std::string& sku) override;

    // True once the store has reported its initialisation (seen on the main thread).
    [[nodiscard]] bool storeController() const { return initialized_; }

    // ---- sdk::store::StoreListener (the store's thread) ----
    void OnInitialized() override;
    void OnInitializeFailed(sdk::store::InitializationFailureReason reason,
                            const std::string& message) override;
    sdk::store::ProcessingResult ProcessPurchase(const sdk::store::Product& product) override;
    void OnPurchaseFailed(const sdk::store::Product& product,
                          sdk::store::PurchaseFailureReason reason) override;

private:
    // The store product for the sku once initialised; warns or logs the not-found error.
    std::optional<sdk::store::Product> FindInitialised(const std::string& sku, bool log_missing);
    [[nodiscard]] static std::string StoreName();

    bool initialized_ = false;  // main thread
};

// Registers the purchases module's start-up initialisers (the store provider, the purchase
// progress indicator), its hidden-menu page, the product enumeration and its component classes
// by name. A build's setup calls it; registering twice changes nothing.
void RegisterPurchasesInitialisers();

}  // namespace Brumo::IAP
