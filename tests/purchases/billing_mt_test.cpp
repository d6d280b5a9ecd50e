/*
 * Checks that purchase results arriving from other threads are each granted once, and only while a
 * frame runs. The fixture replaces the product list with consumables whose grants add one to a
 * stored score, so the score counts grants. One test posts results straight to the provider from
 * competing threads; the other buys through the simulated store and pumps frames until its own
 * thread has delivered everything.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "purchases_fixture.h"

namespace {

using Brumo::IAP::BillingManagerBase;
using Brumo::IAP::IAPProviderBase;
using Brumo::IAP::ProductProperties;
using Brumo::IAP::ProductType;
using engine::Prefs;
using purchases_testing::PurchasesFixture;

constexpr int kPurchases = 8;

class BillingThreadsTest : public PurchasesFixture {
protected:
    void SetUp() override {
        PurchasesFixture::SetUp();
        auto& list = Brumo::BrumoSettings::settings().android_products_SKU;
        list.clear();
        std::string products =
            R"({"purchase_delay": 0.2, "wait_for_delivery": false, "products": [)";
        for (int i = 0; i < kPurchases; ++i) {
            const std::string name = "SKU_PACK" + std::to_string(i);
            const std::string sku = "pack" + std::to_string(i);
            list.push_back({name, sku, ProductType::Consumable, false});
            // The grant reads, adds and writes back without a lock, so grants running at the same
            // time could lose an increment and leave the score below eight.
            BillingManagerBase::RegisterGrant(name, [](const ProductProperties&) {
                Prefs::SetInt("GameScore", Prefs::GetInt("GameScore", 0) + 1);
            });
            // The first entry gets no leading comma, giving {"id": "pack0"},{"id": "pack1"} and so
            // on.
            products += std::string(i ? "," : "") + R"({"id": ")" + sku + R"("})";
        }
        ASSERT_TRUE(store_->ApplySettingsJson(products + "]}"));
    }

    // Frames until `done` holds; fails instead of hanging.
    template <typename F>
    void FramesUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            // A failed ASSERT returns only from this helper, so the calling test carries on after
            // a timeout.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

TEST_F(BillingThreadsTest, ResultsPostedFromManyThreadsAreAllGrantedOnTheNextFrame) {
    std::atomic<int> confirmed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPurchases; ++i) {
        // The index is captured by value because the loop changes it; the atomics can be
        // references because the threads are joined before they go out of scope.
        threads.emplace_back([i, &confirmed, &go] {
            while (!go.load()) std::this_thread::yield();
            IAPProviderBase::PurchaseSucceded("pack" + std::to_string(i), "T" + std::to_string(i),
                                              [&confirmed] { confirmed.fetch_add(1); });
        });
    }
    // Holding the threads back until now makes their posts overlap instead of following the order
    // of creation.
    go.store(true);
    for (auto& t : threads) t.join();
    EXPECT_EQ(Prefs::GetInt("GameScore", 0), 0) << "nothing runs inside the posting threads";
    Frame();
    EXPECT_EQ(Prefs::GetInt("GameScore", 0), kPurchases);
    EXPECT_EQ(confirmed.load(), kPurchases);
}

TEST_F(BillingThreadsTest, EightPurchasesDeliveredFromTheStoreThreadAreAllGranted) {
    StartStore();
    FramesUntil([] { return BillingManagerBase::provider() != nullptr; });
    // The store initialises on its own thread while frames run.
    FramesUntil([] {
        // The cast gives null for a missing provider as well as for one of another type.
        auto provider =
            std::dynamic_pointer_cast<Brumo::IAP::StoreIAPProvider>(BillingManagerBase::provider());
        return provider && provider->storeController();
    });
    int succeeded = 0;
    BillingManagerBase::OnPurchaseSucceded += BillingManagerBase::ProductListener(
        [&succeeded](const ProductProperties&) { ++succeeded; });
    for (int i = 0; i < kPurchases; ++i)
        BillingManagerBase::Purchase("SKU_PACK" + std::to_string(i));
    // The score is compared for equality, so a ninth grant ends in a timeout instead of passing.
    FramesUntil([this] {
        return store_->PendingPurchases().empty() && Prefs::GetInt("GameScore", 0) == kPurchases;
    });
    EXPECT_EQ(succeeded, kPurchases);
    // Transaction numbers start at 1, so the ids run from SIM.00000001 to SIM.00000008.
    for (int i = 1; i <= kPurchases; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "SIM.%08d", i);
        EXPECT_TRUE(BillingManagerBase::IsTransactionGranted(id)) << id;
    }
}

}  // namespace
