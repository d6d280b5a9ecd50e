/*
 * Checks the real game content rather than fixture data: each sku in the settings must be sold by
 * the shipped store, and each product in the enumeration must appear in both platform lists.
 */
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/brumo_settings.h"
#include "engine/io/resources.h"
#include "purchases/products.h"
#include "sim/store.h"
#include "testing/world_fixture.h"

namespace {

// The shipped settings describe every member of the game's product enumeration on both stores,
// and the shipped simulated store sells every sku they name.
class ShippedProductsTest : public testing_support::LogFixture {};

TEST_F(ShippedProductsTest, EveryProductIsDescribedAndSold) {
    const char* content = std::getenv("BRUMO_TEST_CONTENT");
    // Without the content directory there is nothing to check, so the test fails here instead of
    // passing on empty lists.
    ASSERT_NE(content, nullptr);
    engine::Resources::SetRoot(content);
    Brumo::IAP::RegisterProductsEnumeration();
    auto store = sim::store::Install();
    std::set<std::string> sold;
    for (const auto& entry : store->settings().products) sold.insert(entry.id);
    const auto& settings = Brumo::BrumoSettings::settings();
    for (const auto* list : {&settings.android_products_SKU, &settings.ios_products_SKU}) {
        std::set<std::string> names;
        for (const auto& p : *list) {
            SCOPED_TRACE(p.product);
            names.insert(p.product);
            EXPECT_EQ(sold.count(p.sku), 1u);
            EXPECT_EQ(p.ads_related, p.product != "SKU_COINS");
        }
        // The reverse direction: the loop above cannot notice a product that a list leaves out.
        for (const auto& [value, name] : Brumo::MembersOf<Brumo::IAP::Products>().all()) {
            if (value == Brumo::IAP::Products::Empty) continue;
            EXPECT_EQ(names.count(name), 1u) << name;
        }
    }
    // Loading the content must not log anything at all, warnings included.
    EXPECT_TRUE(log_->Entries().empty());
}

}  // namespace
