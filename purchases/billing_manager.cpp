/*
 * Translates the game's product enumeration into the names and skus that the base manager and the
 * active provider work with. The metadata and subscription queries fetch the provider first, then
 * resolve the product to its descriptor and pass on the sku.
 */
#include "purchases/billing_manager.h"

#include "core/brumo_debug.h"

namespace Brumo::IAP {

AppleProductMetadata BillingManager::GetAppleProductInfo(Products product) {
    // GetProduct answers a placeholder when it has no store data, so a record comes back even
    // without a provider, with "USD" and the buy word as price text.
    const IAPProduct p = GetProduct(product);
    return AppleProductMetadata(p.properties, std::nullopt, p.localizedPrice, p.isoCurrencyCode(),
                                p.localizedPriceString(), p.localizedTitle(),
                                p.localizedDescription());
}

std::optional<sdk::store::ProductMetadata> BillingManager::GetProductMetadata(Products product) {
    auto current = provider();
    if (!current) {
        BrumoDebugExtensions::Error(
            BrumoDebug::IAB, "You are trying to get metadata of product[" + ProductName(product) +
                                 "], but BillingManager is still not initialized.");
        return std::nullopt;
    }
    return current->GetProductMetadata(GetProperty(product).sku);
}

std::optional<sdk::store::ProductMetadata> BillingManager::GetGoogleProductMetadata(
    Products product) {
    auto current = provider();
    // A missing provider is silent here, while GetProductMetadata logs an error.
    if (!current) return std::nullopt;
    return current->GetProductMetadata(GetProperty(product).sku);
}

std::optional<nlohmann::json> BillingManager::GetSubscriptionInfo(Products product) {
    auto current = provider();
    if (!current) return std::nullopt;
    return current->GetSubscriptionInfo(GetProperty(product).sku);
}

}  // namespace Brumo::IAP
