/*
 * Gives the purchase tests a repeatable world: preferences in memory, fixed product lists and a
 * simulated store whose delays pass only as frames are stepped. SetUp() installs the store but
 * does not start it, so a test can arrange preferences, platform or language first and then call
 * StartStore(). Results arrive through later frames, which RunFor() and Frame() provide, and
 * EventLog turns the billing manager's static events into strings that a test can compare in
 * order.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "purchases/billing_manager.h"
#include "purchases/store_iap_provider.h"
#include "sim/store.h"
#include "testing/world_fixture.h"

namespace purchases_testing {

using Brumo::IAP::ProductProperties;
using Brumo::IAP::ProductType;

// The simulated store's products for the fixture's settings: every sku of both lists.
inline constexpr const char* kStoreSettings = R"({
  "init_delay": 0.5, "purchase_delay": 1.0, "restore_delay": 0.5,
  "products": [
    {"id": "admob", "price_micros": 1990000, "title": "No ads", "description": "No adverts"},
    {"id": "premium", "price_micros": 4990000, "title": "Premium"},
    {"id": "coins", "price_micros": 990000, "currency": "EUR", "title": "Coins"},
    {"id": "club", "price_micros": 2990000, "title": "Club",
     "android": {"subscriptionPeriod": "P1M", "introductoryPriceAmountMicros": 990000}},
    {"id": "com.brand.project_admob", "price_micros": 1990000, "title": "No ads",
     "ios": {"introductoryPrice": "0.99"}},
    {"id": "com.brand.project_coins", "price_micros": 990000}
  ]})";

// A clean world with the preference store in memory, the IAB log category on, products of all
// three types, and the simulated store installed (in memory unless a state file is given).
class PurchasesFixture : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Purchased states are kept in preferences, so holding them in memory stops one test's
        // purchases from reaching the next.
        engine::Prefs::OpenInMemory();
        engine::Resources::SetRoot(std::filesystem::temp_directory_path() / "brumo-iap-none");
        Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::IAB, true);
        auto& settings = Brumo::BrumoSettings::settings();
        // Each entry ties the product name that buttons use to the sku that the store knows. Every
        // sku here must also appear in kStoreSettings.
        settings.android_products_SKU = {
            {"SKU_ADMOB", "admob", ProductType::NonConsumable, true},
            {"SKU_PREMIUM", "premium", ProductType::NonConsumable, true, true},
            {"SKU_COINS", "coins", ProductType::Consumable, false},
            {"SKU_CLUB", "club", ProductType::Subscription, false},
        };
        // SKU_PREMIUM and SKU_CLUB are absent from this list, so tests that need them rely on the
        // Android one.
        settings.ios_products_SKU = {
            {"SKU_ADMOB", "com.brand.project_admob", ProductType::NonConsumable, true},
            {"SKU_COINS", "com.brand.project_coins", ProductType::Consumable, false},
        };
        InstallStore("");
    }

    void InstallStore(const std::string& state_file) {
        store_ = sim::store::Install(state_file);
        // A failed assertion returns from this helper only; the calling SetUp() would carry on.
        ASSERT_TRUE(store_->ApplySettingsJson(kStoreSettings));
    }

    // Registers the store provider and lets the store initialise.
    static void StartStore() {
        Brumo::IAP::StoreIAPProvider::InitProvider();
        // Matches the init_delay of 0.5 s in kStoreSettings; raise both together.
        RunFor(0.5);
        Frame();
    }

    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    static void RunFor(double seconds) {
        // Counts unscaled time, so the loop also ends when the time scale is 0. The small
        // tolerance absorbs rounding: 0.5 s is 30 frames of 1/60 s, and a sum falling just short
        // of 0.5 would otherwise cost a 31st.
        const double end = engine::Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (engine::Time::unscaledTimeAsDouble() < end) Frame();
    }

    [[nodiscard]] bool Logged(engine::LogType type, std::string_view text) const {
        return log_->Contains(type, text);
    }

    std::shared_ptr<sim::store::SimStore> store_;
};

// Records the billing manager's events in order ("succeeded SKU_ADMOB", "failure"...).
class EventLog {
public:
    // Hears events from construction onwards, so where a test creates the log decides which events
    // it can contain.
    EventLog() {
        using B = Brumo::IAP::BillingManagerBase;
        B::OnPreparationPurchase += B::ProductListener(this, &EventLog::Preparation);
        B::OnPurchaseSucceded += B::ProductListener(this, &EventLog::Succeeded);
        B::OnPurchaseFailed += B::ProductListener(this, &EventLog::Failed);
        B::OnPurchaseFailure += B::PlainListener(this, &EventLog::Failure);
        B::OnPurchaseCanceled += B::ProductListener(this, &EventLog::Canceled);
        B::OnPreparationProductsRestore += B::PlainListener(this, &EventLog::RestoreStarted);
        B::OnResultProductsRestore += B::BoolListener(this, &EventLog::Restored);
    }
    // Must mirror the constructor line by line, since the static events outlive this object and a
    // listener left behind would call into a destroyed one.
    ~EventLog() {
        using B = Brumo::IAP::BillingManagerBase;
        B::OnPreparationPurchase -= B::ProductListener(this, &EventLog::Preparation);
        B::OnPurchaseSucceded -= B::ProductListener(this, &EventLog::Succeeded);
        B::OnPurchaseFailed -= B::ProductListener(this, &EventLog::Failed);
        B::OnPurchaseFailure -= B::PlainListener(this, &EventLog::Failure);
        B::OnPurchaseCanceled -= B::ProductListener(this, &EventLog::Canceled);
        B::OnPreparationProductsRestore -= B::PlainListener(this, &EventLog::RestoreStarted);
        B::OnResultProductsRestore -= B::BoolListener(this, &EventLog::Restored);
    }
    // The listeners are bound to this object's address, so a copy would receive no events of its
    // own.
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // Hands over the events so far and leaves the list empty, so successive calls never report the
    // same event twice.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;

private:
    void Preparation(const ProductProperties& p) { events.push_back("preparation " + p.product); }
    void Succeeded(const ProductProperties& p) { events.push_back("succeeded " + p.product); }
    void Failed(const ProductProperties& p) { events.push_back("failed " + p.product); }
    void Failure() { events.emplace_back("failure"); }
    void Canceled(const ProductProperties& p) { events.push_back("canceled " + p.product); }
    void RestoreStarted() { events.emplace_back("restore"); }
    void Restored(bool ok) { events.push_back(std::string("restored ") + (ok ? "true" : "false")); }
};

}  // namespace purchases_testing
