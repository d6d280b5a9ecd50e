#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/product_properties.h"
#include "purchases/decimal.h"
#include "purchases/subscription_period.h"

namespace Brumo::IAP {

// A product as the store reports it: the descriptor, the price, the texts and the store's
// per-product details (a JSON object, or none), which use different keys on Android and on iOS
// (the running platform decides: iPhone reads the iOS keys, every other platform the Android
// ones). Texts not given at creation are read from the details on first use and kept.
// Main thread.
class IAPProduct {
public:
    using Metadata = std::optional<nlohmann::json>;  // an object when present

    IAPProduct(ProductProperties properties, Metadata metadata, Decimal price,
               std::optional<std::string> currencyCode, std::optional<std::string> priceString,
               std::optional<std::string> title, std::optional<std::string> description);
    virtual ~IAPProduct() = default;
    IAPProduct(const IAPProduct&) = default;
    IAPProduct& operator=(const IAPProduct&) = default;

    Metadata metadata;
    ProductProperties properties;
    Decimal localizedPrice;
    std::string receipt;
    std::string transactionID;
    std::string origin_json;

    [[nodiscard]] const std::string& name() const { return properties.product; }
    [[nodiscard]] ProductType type() const { return properties.type; }
    [[nodiscard]] bool isPremium() const { return properties.premium; }
    [[nodiscard]] bool hasDisablesAds() const { return properties.ads_related; }
    [[nodiscard]] const std::string& storeSpecificId() const { return properties.sku; }
    [[nodiscard]] bool hasReceipt() const { return !receipt.empty(); }
    [[nodiscard]] bool hasOriginJson() const { return metadata && !metadata->empty(); }

    // Empty when neither given nor in the details.
    [[nodiscard]] std::string isoCurrencyCode() const;
    [[nodiscard]] std::string localizedPriceString() const;
    [[nodiscard]] std::string localizedTitle() const;
    [[nodiscard]] std::string localizedDescription() const;

    [[nodiscard]] SubscriptionPeriod subscriptionPeriod() const;
    [[nodiscard]] SubscriptionPeriod freeTrialPeriod() const;
    [[nodiscard]] SubscriptionPeriod introductoryPeriod() const;
    [[nodiscard]] Decimal introductoryPrice() const;
    [[nodiscard]] std::string introductoryPriceString() const;
    [[nodiscard]] std::string introductoryPriceLocale() const;
    [[nodiscard]] int introductoryPriceCycles() const;
    // Raw texts of the details (null when missing).
    [[nodiscard]] std::optional<std::string> subscriptionPeriodUnit() const;
    [[nodiscard]] std::optional<std::string> subscriptionNumberOfUnits() const;
    [[nodiscard]] std::optional<std::string> numberOfUnits() const;
    [[nodiscard]] std::optional<std::string> unit() const;
    [[nodiscard]] std::optional<std::string> introductoryPriceNumberOfPeriods() const;

    [[nodiscard]] int GetProudctPeriodInMonth() const { return subscriptionPeriod().totalMonth(); }
    [[nodiscard]] int GetIntroductoryPeriodInMonth() const {
        return introductoryPeriod().totalMonth();
    }

    // The value's text (numbers as written, true/false as "True"/"False"), or null when the key
    // is missing or null.
    [[nodiscard]] std::optional<std::string> GetMetadata(const std::string& key) const;
    // -1 when missing, null or not a whole number within int.
    [[nodiscard]] int GetMetaInt(const std::string& key) const;
    // 0 when missing or not a number (also a text without digits).
    [[nodiscard]] Decimal GetMetaDecimal(const std::string& key) const;

    // Equal to another product with the same product name.
    friend bool operator==(const IAPProduct& a, const IAPProduct& b) {
        return a.name() == b.name();
    }
    [[nodiscard]] std::size_t Hash() const;

private:
    [[nodiscard]] std::string Lazy(std::optional<std::string>& cache, const char* android_key,
                                   const char* ios_key) const;

    mutable std::optional<std::string> _currencyCode;
    mutable std::optional<std::string> _priceString;
    mutable std::optional<std::string> _title;
    mutable std::optional<std::string> _description;
    mutable Decimal _introductoryPrice = Decimal::FromInteger(-1);
};

// The older name of a product read from the Apple store; no behaviour of its own.
class AppleProductMetadata : public IAPProduct {
public:
    using IAPProduct::IAPProduct;
};

}  // namespace Brumo::IAP

template <>
struct std::hash<Brumo::IAP::IAPProduct> {
    std::size_t operator()(const Brumo::IAP::IAPProduct& p) const noexcept { return p.Hash(); }
};
