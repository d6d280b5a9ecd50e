#pragma once

#include <optional>

#include "purchases/billing_manager_base.h"
#include "purchases/products.h"

namespace Brumo::IAP {

// The game's billing manager: the operations of BillingManagerBase keyed by the game's product
// enumeration. Main thread only.
class BillingManager : public BillingManagerBase {
public:
    [[nodiscard]] static ProductProperties GetProperty(Products product) {
        return GetPropertyByName(ProductName(product));
    }
    static void Purchase(Products product) { BillingManagerBase::Purchase(ProductName(product)); }
    static bool IsProductPurchased(Products product) {
        return BillingManagerBase::IsProductPurchased(ProductName(product));
    }
    static IAPProduct GetProduct(Products product) {
        return BillingManagerBase::GetProduct(ProductName(product));
    }
    // The product's currency code, price text, title and description as the older record.
    static AppleProductMetadata GetAppleProductInfo(Products product);
    // The provider's metadata for the product's sku; without a provider an error and none.
    static std::optional<sdk::store::ProductMetadata> GetProductMetadata(Products product);
    static std::optional<sdk::store::ProductMetadata> GetGoogleProductMetadata(Products product);
    static std::optional<nlohmann::json> GetSubscriptionInfo(Products product);
};

}  // namespace Brumo::IAP
