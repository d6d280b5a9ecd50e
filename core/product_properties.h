#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/json_utility.h"

namespace Brumo::IAP {

// Numbered as the store SDK numbers product types.
enum class ProductType : std::int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

// "Consumable", "NonConsumable", "Subscription"; the number for a value that is no member.
[[nodiscard]] std::string ProductTypeName(ProductType type);

// One product as the settings list it: name, store sku, type and the two flags that give it an
// effect. Two descriptors are equal when their product names are. Main thread.
struct ProductProperties {
    static constexpr const char* admob_product_name = "SKU_ADMOB";
    static constexpr const char* empty_product_name = "Empty";

    int productObsolete = -10;  // older storage as an index into the product list; -10 = not used
    std::string product;        // product name
    std::string sku;            // store identifier
    ProductType type = ProductType::NonConsumable;
    bool ads_related = false;  // buying it switches adverts off
    bool premium = false;      // counts as premium

    ProductProperties() = default;
    ProductProperties(std::string name, std::string sku_alias, ProductType product_type,
                      bool off_ads, bool is_premium = false);

    // A new descriptor named "Empty" with an empty sku, NonConsumable, no flags.
    [[nodiscard]] static ProductProperties empty();
    [[nodiscard]] bool IsEmpty() const { return product.empty() || product == empty_product_name; }

    // product + " [" + sku + "] " + type name, and " and off ads" when ads_related.
    [[nodiscard]] std::string ToString() const;

    // After loading from the settings: an older index becomes the product name of the game's
    // product enumeration (or index + "_NotFound"), and "SKU_ADMOB" always removes adverts.
    void OnAfterDeserialize();

    // The member names of the game's product enumeration in value order, as the game registers
    // them; the lookup may throw (a failed lookup is logged and leaves the descriptor as it is).
    // Kept for the process, like other registrations of code.
    using EnumerationLookup = std::function<std::vector<std::string>()>;
    static void SetProductsEnumeration(EnumerationLookup lookup);

    friend bool operator==(const ProductProperties& a, const ProductProperties& b) {
        return a.product == b.product;
    }
};
BRUMO_JSON_RECORD(ProductProperties, productObsolete, product, sku, type, ads_related, premium)

}  // namespace Brumo::IAP

template <>
struct std::hash<Brumo::IAP::ProductProperties> {
    std::size_t operator()(const Brumo::IAP::ProductProperties& p) const noexcept {
        return std::hash<std::string>{}(p.product);
    }
};
