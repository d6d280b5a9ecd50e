#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/product_properties.h"
#include "core/safe_event.h"
#include "purchases/iap_product.h"
#include "sdk/store.h"

namespace Brumo::Utility {
class IHiddenMenuParent;
}

namespace Brumo::IAP {

using PurchaseCallback = engine::Delegate<void(const ProductProperties&)>;

// The contract of a store provider. Called on the main thread only.
class IIAPProvider {
public:
    virtual ~IIAPProvider() = default;
    // A provider with a higher or equal priority replaces the active one.
    [[nodiscard]] virtual std::uint8_t priority() const = 0;
    virtual bool IsProductPurchased(const ProductProperties& product) = 0;
    virtual void OnPreparationPurchase(const ProductProperties& product) = 0;
    virtual void OnPreparationProductsRestore() = 0;
    virtual std::optional<IAPProduct> GetProduct(const ProductProperties& product) = 0;
    // The store's subscription information (a JSON object), or none.
    virtual std::optional<nlohmann::json> GetSubscriptionInfo(const std::string& sku) = 0;
    virtual std::optional<sdk::store::ProductMetadata> GetProductMetadata(
        const std::string& sku) = 0;
    virtual std::string GetLocalizedPrice(const std::string& sku) = 0;
    virtual std::string GetLocalizedTitle(const std::string& sku) = 0;
    virtual std::string GetLocalizedDescription(const std::string& sku) = 0;
};

// The abstract base of store providers. Its static operations hand store results to the billing
// manager on the next frame (through NextFrameCall) and may be called from any thread.
class IAPProviderBase : public IIAPProvider {
public:
    static bool TryInit(std::shared_ptr<IIAPProvider> provider);
    static void PurchaseSucceded(std::string sku);
    // A purchase the store keeps open until `confirm` runs: the manager grants it once per
    // transaction id, saves the preference store, and only then calls `confirm`.
    static void PurchaseSucceded(std::string sku, std::string transaction_id,
                                 std::function<void()> confirm);
    static void PurchaseCancelled(std::string sku);
    static void PurchaseFailed(std::string sku);
    static void ResultProductsRestore(bool success);
    // `s` as an error, or as a log line of the IAB category.
    static void DebugLog(std::string_view s, bool error);
};

// The static billing manager: the provider slot, the events, the purchased state in the
// preference store and the grants of the game's products. Main thread only; reset by
// engine::StaticReset.
class BillingManagerBase {
public:
    BillingManagerBase() = delete;

    static constexpr const char* product_pref = "BillingManager:Product:";
    // One key per granted transaction id, so a transaction is granted once across restarts.
    static constexpr const char* transaction_pref = "BillingManager:Transaction:";

    using ProductListener = engine::Delegate<void(const ProductProperties&)>;
    using PlainListener = engine::Delegate<void()>;
    using BoolListener = engine::Delegate<void(bool)>;

private:
    static void AddPreparationPurchase(ProductListener l);
    static void RemovePreparationPurchase(const ProductListener& l);
    static void AddPurchaseSucceded(ProductListener l);
    static void RemovePurchaseSucceded(const ProductListener& l);
    static void AddPurchaseFailure(PlainListener l);
    static void RemovePurchaseFailure(const PlainListener& l);
    static void AddPurchaseFailed(ProductListener l);
    static void RemovePurchaseFailed(const ProductListener& l);
    static void AddPurchaseCanceled(ProductListener l);
    static void RemovePurchaseCanceled(const ProductListener& l);
    static void AddPreparationProductsRestore(PlainListener l);
    static void RemovePreparationProductsRestore(const PlainListener& l);
    static void AddResultProductsRestore(BoolListener l);
    static void RemoveResultProductsRestore(const BoolListener& l);

public:
    static constexpr EventAccessor<void(const ProductProperties&)> OnPreparationPurchase{
        &AddPreparationPurchase, &RemovePreparationPurchase};
    static constexpr EventAccessor<void(const ProductProperties&)> OnPurchaseSucceded{
        &AddPurchaseSucceded, &RemovePurchaseSucceded};
    static constexpr EventAccessor<void()> OnPurchaseFailure{&AddPurchaseFailure,
                                                             &RemovePurchaseFailure};
    static constexpr EventAccessor<void(const ProductProperties&)> OnPurchaseFailed{
        &AddPurchaseFailed, &RemovePurchaseFailed};
    static constexpr EventAccessor<void(const ProductProperties&)> OnPurchaseCanceled{
        &AddPurchaseCanceled, &RemovePurchaseCanceled};
    static constexpr EventAccessor<void()> OnPreparationProductsRestore{
        &AddPreparationProductsRestore, &RemovePreparationProductsRestore};
    static constexpr EventAccessor<void(bool)> OnResultProductsRestore{
        &AddResultProductsRestore, &RemoveResultProductsRestore};

    [[nodiscard]] static std::shared_ptr<IIAPProvider> provider();
    static void set_provider(std::shared_ptr<IIAPProvider> value);

    // The settings' descriptors for the running platform.
    [[nodiscard]] static const std::vector<ProductProperties>& Products_SKU();

    [[nodiscard]] static ProductProperties GetPropertyByName(const std::string& product_name);
    [[nodiscard]] static ProductProperties GetPropertyBySku(const std::string& sku_alias);
    [[nodiscard]] static ProductProperties GetProperty(const std::string& sku_alias) {
        return GetPropertyBySku(sku_alias);
    }
    [[nodiscard]] static ProductType GetProductType(const std::string& sku_alias);

    static void Purchase(const std::string& product_name);
    static void RestoreProducts();

    static bool IsProductPurchased(const std::string& product_name);
    static bool IsSKUPurchased(const std::string& sku);
    static bool IsPremiumPurchased();

    static IAPProduct GetProduct(const std::string& product_name);
    static std::string GetLocalizedPrice(const std::string& product_name);
    [[nodiscard]] static std::string GetEmptyPricePlug();

    static bool TrySubscribeProvaider(std::shared_ptr<IIAPProvider> provider);

    // Result entry points (main thread; providers reach them through IAPProviderBase).
    static void PurchaseSucceded(const std::string& sku);
    static void PurchaseSucceded(const std::string& sku, const std::string& transaction_id,
                                 const std::function<void()>& confirm);
    static void PurchaseCancelled(const std::string& sku);
    static void PurchaseFailed(const std::string& sku);
    static void PurchaseFailed(const ProductProperties& product);
    static void ResultProductsRestore(bool success);

    static void SavePurchaseState(const std::string& product_name, bool purchased);
    [[nodiscard]] static std::string GetProductPref(const std::string& product_name) {
        return product_pref + product_name;
    }
    // True when no advert-related product other than `product_name` is still purchased.
    static bool ShouldCancelAdmob(const std::string& product_name);

    // What a product gives when it is bought (coins of a pack...), run once per transaction id
    // before the purchase is confirmed to the store, whether or not anyone listens. One grant
    // per product name; registering again replaces it.
    using Grant = std::function<void(const ProductProperties&)>;
    static void RegisterGrant(const std::string& product_name, Grant grant);
    [[nodiscard]] static bool IsTransactionGranted(const std::string& transaction_id);

    // The billing page of the hidden service menu; answers the new content height.
    static float AddIABToHiddenMenu(Utility::IHiddenMenuParent& parent, float contentHeight);
    // Registers the page with the hidden-menu extensions (a GUIBlock).
    static void RegisterHiddenMenuPage();
};

}  // namespace Brumo::IAP
