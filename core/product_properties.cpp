/*
 * Describes shop products and repairs their descriptors after loading. Older data holds an index,
 * which becomes a name through a lookup function that has to be registered beforehand. A finished
 * conversion resets the index, so a second pass leaves the name alone.
 */
#include "core/product_properties.h"

#include <exception>
#include <stdexcept>

#include "core/brumo_debug.h"

namespace Brumo::IAP {

namespace {

// Built on the first call, so a registration made during static initialisation elsewhere finds it
// ready.
ProductProperties::EnumerationLookup& Lookup() {
    static ProductProperties::EnumerationLookup lookup;
    return lookup;
}

}  // namespace

std::string ProductTypeName(ProductType type) {
    switch (type) {
        case ProductType::Consumable:
            return "Consumable";
        case ProductType::NonConsumable:
            return "NonConsumable";
        case ProductType::Subscription:
            return "Subscription";
    }
    // Reached by a number that matches no member: 7 gives "7".
    return std::to_string(static_cast<std::int32_t>(type));
}

ProductProperties::ProductProperties(std::string name, std::string sku_alias,
                                     ProductType product_type, bool off_ads, bool is_premium)
    : productObsolete(-10),
      product(std::move(name)),
      sku(std::move(sku_alias)),
      type(product_type),
      ads_related(off_ads),
      premium(is_premium) {}

ProductProperties ProductProperties::empty() {
    return ProductProperties(empty_product_name, "", ProductType::NonConsumable, false, false);
}

std::string ProductProperties::ToString() const {
    std::string text = product + " [" + sku + "] " + ProductTypeName(type);
    if (ads_related) text += " and off ads";
    return text;
}

void ProductProperties::SetProductsEnumeration(EnumerationLookup lookup) {
    Lookup() = std::move(lookup);
}

void ProductProperties::OnAfterDeserialize() {
    if (productObsolete >= 0) {
        try {
            // A missing lookup ends like a throwing one: it is logged and productObsolete keeps
            // its index, so a later call can try again.
            if (!Lookup()) throw std::runtime_error("type Brumo.IAP.Products not found");
            const std::vector<std::string> names = Lookup()();
            const auto index = static_cast<std::size_t>(productObsolete);
            // With three names, index 1 gives the second name and index 5 gives "5_NotFound"; both
            // count as converted.
            product =
                index < names.size() ? names[index] : std::to_string(productObsolete) + "_NotFound";
            productObsolete = -10;
        } catch (const std::exception& e) {
            CatchedException::Log("IAP ProductProperties De-serialize error:", e);
        }
    }
    // Comes after the conversion so that a name obtained from an old index is recognised too.
    if (product == admob_product_name) ads_related = true;
}

}  // namespace Brumo::IAP
