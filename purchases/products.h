#pragma once

#include <string>
#include <string_view>

#include "core/enum_members.h"
#include "core/product_properties.h"

namespace Brumo::IAP {

// The game's products; the member names are the product names of the settings.
enum class Products : int { Empty = 0, SKU_ADMOB = 1, SKU_PREMIUM = 2, SKU_COINS = 3 };
BRUMO_ENUM_MEMBERS(Products, Empty, SKU_ADMOB, SKU_PREMIUM, SKU_COINS)

// The member's name ("SKU_COINS"), or "" for a value that is no member.
[[nodiscard]] inline std::string ProductName(Products product) {
    return std::string(MembersOf<Products>().Name(product));
}

// A descriptor equals a member of the enumeration when its product name is the member's name
// (either order).
[[nodiscard]] inline bool operator==(const ProductProperties& properties, Products product) {
    return !ProductName(product).empty() && properties.product == ProductName(product);
}

// Hands the enumeration's member names to the settings loader, which turns descriptors stored
// as an older index into names. The purchases module's registration calls it.
void RegisterProductsEnumeration();

// Marks a text field of a component as holding a product name (the authoring tools offer the
// product list); no behaviour at run time.
struct PurchaseProductAttribute {};

}  // namespace Brumo::IAP
