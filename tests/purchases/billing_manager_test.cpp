/*
 * Drives the static billing manager through a simulated store and judges it by what it leaves
 * behind: the events gathered in an EventLog, the log lines, the saved prefs and the set of
 * enabled adverts. A typical case starts the store, asks for a purchase by SKU, lets simulated
 * time pass with RunFor and Frame, and then reads the events with Take, which also empties the
 * log. Purchases and queries use names such as SKU_ADMOB, while the store and the result callbacks
 * use its own ids such as admob. The manager, prefs and settings are static state shared by the
 * whole process, so settings, the platform and grants are put in place before the store starts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "core/hidden_menu_extensions.h"
#include "engine/input/device.h"
#include "localization/languages.h"
#include "purchases_fixture.h"

namespace {

using Brumo::ADS::AdTypeFlags;
using Brumo::ADS::Core::AdsInterop;
using Brumo::IAP::BillingManager;
using Brumo::IAP::BillingManagerBase;
using Brumo::IAP::IIAPProvider;
using Brumo::IAP::Products;
using Brumo::IAP::ProductType;
using Brumo::IAP::StoreIAPProvider;
using engine::LogType;
using engine::Prefs;
using purchases_testing::EventLog;
using purchases_testing::PurchasesFixture;
using Strings = std::vector<std::string>;

// The coin balance lives in prefs, so a case can count how often a grant ran without listening to
// any event.
class BillingManagerTest : public PurchasesFixture {
protected:
    static int Coins() { return Prefs::GetInt("GameScore", 0); }
    // The grant adds to the balance instead of setting it, which makes a repeated run visible: one
    // run gives 1400, two give 2800.
    static void GrantCoins() {
        BillingManagerBase::RegisterGrant("SKU_COINS", [](const Brumo::IAP::ProductProperties&) {
            Prefs::SetInt("GameScore", Prefs::GetInt("GameScore", 0) + 1400);
        });
    }
};

// With no provider the failure is raised inside the Purchase call itself. No frame passes before
// the events are read, unlike the cases below where a provider exists.
TEST_F(BillingManagerTest, WithoutAProviderPurchasesFailAtOnce) {
    EventLog events;
    BillingManagerBase::Purchase("SKU_ADMOB");
    EXPECT_EQ(events.Take(), (Strings{"failed SKU_ADMOB", "failure"}));
    EXPECT_TRUE(Logged(LogType::Error,
                       "SKU_ADMOB purchase failed because there are no purchasing providers."));
    BillingManagerBase::RestoreProducts();
    // A frame is run so that an event delayed by the restore would have shown up before the log is
    // checked.
    Frame();
    EXPECT_TRUE(events.Take().empty()) << "restore does nothing";
    EXPECT_FALSE(BillingManagerBase::IsProductPurchased("SKU_ADMOB"));
    EXPECT_TRUE(
        Logged(LogType::Info, "IsProductPurchased: BillingManager:Product:SKU_ADMOB - False"));

    // The fallback price is a word in the current language, not an amount, so the following checks
    // change the saved language and expect the word to follow.
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_ADMOB"), "Buy");
    EXPECT_TRUE(
        Logged(LogType::Error, "GetLocalizedPrice failed. SKU_ADMOB are no purchasing providers."));
    // Before localization has started, the saved language is the current one.
    Prefs::SetInt(Languages::settings_lang_pref, static_cast<int>(Brumo::Language::Russian));
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_ADMOB"), "Купить");
    // Spanish is put on the list of available languages before it is selected; Russian was
    // accepted above without this step.
    Brumo::BrumoSettings::settings().available_languages.push_back(Brumo::Language::Spanish);
    Prefs::SetInt(Languages::settings_lang_pref, static_cast<int>(Brumo::Language::Spanish));
    EXPECT_EQ(BillingManagerBase::GetEmptyPricePlug(), "Comprar");

    // The lookup still returns a product object that can be read: a default price, USD as the
    // currency and an empty title. Callers learn of the failure from the log, not from a missing
    // result.
    const auto product = BillingManagerBase::GetProduct("SKU_ADMOB");
    EXPECT_TRUE(
        Logged(LogType::Error, "GetProduct failed. SKU_ADMOB are no purchasing providers."));
    EXPECT_EQ(product.localizedPrice, Brumo::IAP::Decimal{});
    EXPECT_EQ(product.isoCurrencyCode(), "USD");
    EXPECT_EQ(product.localizedTitle(), "");

    // Unlike GetProduct, the metadata call has an empty result to signal that nothing was found.
    EXPECT_FALSE(BillingManager::GetProductMetadata(Products::SKU_ADMOB));
    EXPECT_TRUE(Logged(LogType::Error,
                       "You are trying to get metadata of product[SKU_ADMOB], but BillingManager "
                       "is still not initialized."));
}

TEST_F(BillingManagerTest, EmptyAndUnknownProducts) {
    EventLog events;
    BillingManagerBase::Purchase("Empty");
    EXPECT_TRUE(Logged(LogType::Info, "You trying find Empty product."));
    EXPECT_TRUE(Logged(LogType::Error, "Attempt to buy an empty product."));
    EXPECT_EQ(events.Take(), (Strings{"failed Empty", "failure"}));

    // An unknown SKU falls back to the Empty product, so listeners hear "failed Empty" and not the
    // name that was asked for. The requested name appears in the log alone.
    BillingManagerBase::Purchase("SKU_NOPE");
    EXPECT_TRUE(Logged(LogType::Error, "Purchase SKU_NOPE failed - no identifier found"));
    EXPECT_EQ(events.Take(), (Strings{"failed Empty", "failure"}));

    // A result for a sku that no descriptor has raises nothing and grants nothing.
    BillingManagerBase::PurchaseFailed(std::string("nope"));
    BillingManagerBase::PurchaseSucceded("nope");
    EXPECT_TRUE(events.Take().empty());
    // Neither the failed purchases nor the stray success above may leave a purchased state behind
    // for the Empty product.
    EXPECT_FALSE(Prefs::HasKey("BillingManager:Product:Empty"));
    EXPECT_EQ(BillingManagerBase::GetProduct("Empty").localizedPriceString(), "Buy");
    EXPECT_TRUE(Logged(LogType::Error, "GetProduct failed. Empty product have no metadata."));
}

// A provider is subscribed here but no frame has run, so the store is not ready. The purchase gets
// as far as the preparation event, and its failure arrives one frame later instead of at once.
TEST_F(BillingManagerTest, ProviderBeforeTheStoreHasInitialised) {
    EventLog events;
    StoreIAPProvider::InitProvider();
    BillingManagerBase::Purchase("SKU_ADMOB");
    EXPECT_EQ(events.Take(), Strings{"preparation SKU_ADMOB"});
    EXPECT_TRUE(Logged(LogType::Warning, "before the store service was initialized"));
    Frame();
    EXPECT_EQ(events.Take(), (Strings{"failed SKU_ADMOB", "failure"})) << "on the next frame";
    BillingManagerBase::RestoreProducts();
    Frame();
    // A restore that cannot be carried out still ends with a result, so a listener waiting for the
    // end of the restore is not left hanging.
    EXPECT_EQ(events.Take(), (Strings{"restore", "restored false"}));
    EXPECT_FALSE(BillingManagerBase::IsProductPurchased("SKU_ADMOB"));
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_ADMOB"), "Buy");
}

TEST_F(BillingManagerTest, ProvidersByPriority) {
    // A provider that answers every query with false, an empty string or no value, because
    // priority is what matters here. Its type name turns up in the subscription log lines.
    struct Low final : Brumo::IAP::IAPProviderBase {
        std::uint8_t priority() const override { return 5; }
        bool IsProductPurchased(const Brumo::IAP::ProductProperties&) override { return false; }
        void OnPreparationPurchase(const Brumo::IAP::ProductProperties&) override {}
        void OnPreparationProductsRestore() override {}
        std::optional<Brumo::IAP::IAPProduct> GetProduct(
            const Brumo::IAP::ProductProperties&) override {
            return std::nullopt;
        }
        std::optional<nlohmann::json> GetSubscriptionInfo(const std::string&) override {
            return std::nullopt;
        }
        std::optional<sdk::store::ProductMetadata> GetProductMetadata(const std::string&) override {
            return std::nullopt;
        }
        std::string GetLocalizedPrice(const std::string&) override { return ""; }
        std::string GetLocalizedTitle(const std::string&) override { return ""; }
        std::string GetLocalizedDescription(const std::string&) override { return ""; }
    };
    EXPECT_FALSE(BillingManagerBase::TrySubscribeProvaider(nullptr));
    EXPECT_TRUE(BillingManagerBase::TrySubscribeProvaider(std::make_shared<Low>()));
    EXPECT_TRUE(Logged(LogType::Info, "TrySubscribeProvaider: New Low priority 5"));
    // Priority 10 beats the 5 already subscribed, so the old provider is removed and the new one
    // takes its place. Its products are set up in the same call.
    StoreIAPProvider::InitProvider();
    EXPECT_TRUE(Logged(LogType::Info, "TrySubscribeProvaider: Remove Low priority 5"));
    EXPECT_TRUE(Logged(LogType::Info, "TrySubscribeProvaider: New StoreIAPProvider priority 10"));
    EXPECT_TRUE(Logged(LogType::Info, "Initialize product admob as NonConsumable"));
    EXPECT_TRUE(Logged(LogType::Info, "Initialize product club as Subscription"));
    // The same kind of provider that was accepted when none was present is now turned down, as 5
    // is below 10. The result is false and the current provider stays.
    EXPECT_FALSE(BillingManagerBase::TrySubscribeProvaider(std::make_shared<Low>()));
    EXPECT_TRUE(Logged(LogType::Info, "TrySubscribeProvaider: Skip Low priority 5"));
    EXPECT_EQ(BillingManagerBase::provider()->priority(), 10);
}

TEST_F(BillingManagerTest, StoreInitialisationFailuresAreReported) {
    struct Row {
        const char* settings;
        LogType type;
        const char* line;
    };
    // The first two reasons are logged as errors, while having no products for sale is logged as
    // information. The store's own message is an error in all three rows.
    const Row rows[] = {
        {R"({"init_failure": "PurchasingUnavailable", "init_message": "no billing"})",
         LogType::Error, "Billing disabled in device settings"},
        {R"({"init_failure": "AppNotKnown", "init_message": "no billing"})", LogType::Error,
         "Is your App correctly uploaded on the relevant publisher console?"},
        {R"({"init_failure": "NoProductsAvailable", "init_message": "no billing"})", LogType::Info,
         "No products available for purchase!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The test framework has already called SetUp once before the body. Calling it again gives
        // each row a fresh start, so SetUp has to tolerate repeated calls.
        PurchasesFixture::SetUp();
        // The failure has to be configured before StartStore, since it is the start that must
        // fail. If the text is refused, the assertion leaves the whole test, as the row would
        // prove nothing.
        ASSERT_TRUE(store_->ApplySettingsJson(row.settings));
        StartStore();
        EXPECT_TRUE(Logged(row.type, row.line));
        EXPECT_TRUE(Logged(LogType::Error, "no billing")) << "the store's message follows";
        // A failed initialisation leaves the manager in the same state as one that has not
        // happened yet, so a purchase draws the same warning.
        BillingManagerBase::Purchase("SKU_ADMOB");
        EXPECT_TRUE(Logged(LogType::Warning, "before the store service was initialized"));
    }
}

TEST_F(BillingManagerTest, BuyingANonConsumableStoresItSwitchesAdvertsOffAndConfirms) {
    StoreIAPProvider::InitProvider();
    // Half a second alone is not enough: the success line appears after one more frame.
    // InitProvider is called directly here so that this delay can be observed.
    RunFor(0.5);
    EXPECT_FALSE(Logged(LogType::Info, "Store initialization succeeded"));
    Frame();
    EXPECT_TRUE(Logged(LogType::Info, "Store initialization succeeded: GooglePlay"));
    EventLog events;
    BillingManager::Purchase(Products::SKU_ADMOB);
    EXPECT_TRUE(Logged(LogType::Info, "Trying to purchase SKU_ADMOB"));
    EXPECT_TRUE(Logged(LogType::Info, "Purchase SKU_ADMOB [admob] NonConsumable and off ads"));
    EXPECT_TRUE(Logged(LogType::Info, "Purchasing product with Id[admob] started..."));
    EXPECT_EQ(events.Take(), Strings{"preparation SKU_ADMOB"});
    // The store answers after its one-second delay, at the end of a frame; the manager hears
    // of it on the frame after.
    RunFor(1.0);
    EXPECT_TRUE(events.Take().empty());
    // The store holds the purchase as pending until the manager confirms it, so at this point it
    // is paid for but not yet handled.
    EXPECT_EQ(store_->PendingPurchases().size(), 1u);
    Frame();
    EXPECT_EQ(events.Take(), Strings{"succeeded SKU_ADMOB"});
    EXPECT_TRUE(Logged(LogType::Info, "purchaseSuccededEvent: 'admob'"));
    EXPECT_TRUE(Logged(LogType::Info, "SavePurchaseState: SKU_ADMOB - True"));
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_ADMOB"), 1);
    EXPECT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None);
    // Confirmation has to come after the state is saved. If it came first, a stop between the two
    // steps would lose a purchase that the store considers finished.
    EXPECT_TRUE(store_->PendingPurchases().empty()) << "confirmed after the save";
    ASSERT_EQ(store_->OwnedPurchases().size(), 1u);
    EXPECT_TRUE(BillingManager::IsProductPurchased(Products::SKU_ADMOB));

    // Bought again: reported as a success, nothing charged.
    BillingManager::Purchase(Products::SKU_ADMOB);
    EXPECT_FALSE(Logged(LogType::Info, "Purchasing product with Id[admob] started...\n"));
    Frame();
    EXPECT_EQ(events.Take(), (Strings{"preparation SKU_ADMOB", "succeeded SKU_ADMOB"}));
    // The wait is longer than the store's one-second delay, so a second real order would have
    // produced an answer and another owned purchase by now.
    RunFor(1.5);
    EXPECT_EQ(store_->OwnedPurchases().size(), 1u);
    EXPECT_TRUE(events.Take().empty());
}

// The store's ownership counts even when the saved state is missing. The query answers true at
// once, but the write to prefs is put off until the next frame.
TEST_F(BillingManagerTest, OwnedInTheStoreButNotStoredIsStoredAFrameLater) {
    StartStore();
    BillingManager::Purchase(Products::SKU_PREMIUM);
    // The 1.1 seconds cover the store's one-second delay plus the frame on which the manager
    // handles the answer.
    RunFor(1.1);
    // Removing the key imitates lost saved data while the store still lists the purchase as owned.
    Prefs::DeleteKey("BillingManager:Product:SKU_PREMIUM");
    EXPECT_TRUE(BillingManagerBase::IsPremiumPurchased());
    EXPECT_TRUE(
        Logged(LogType::Info, "IsProductPurchased: BillingManager:Product:SKU_PREMIUM - True"));
    EXPECT_FALSE(Prefs::HasKey("BillingManager:Product:SKU_PREMIUM"));
    Frame();
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_PREMIUM"), 1);
}

// The store reports a failure, but a duplicate transaction means the purchase already exists, so
// listeners get a success and no failure event.
TEST_F(BillingManagerTest, DuplicateTransactionCountsAsSuccess) {
    StartStore();
    EventLog events;
    // The outcome is set for the store's id, not for the SKU name, and has to be in place before
    // the purchase is requested.
    store_->SetNextOutcome("coins", *sim::store::Outcome::Parse("fail:DuplicateTransaction"));
    BillingManager::Purchase(Products::SKU_COINS);
    RunFor(1.0);
    Frame();
    EXPECT_EQ(events.Take(), (Strings{"preparation SKU_COINS", "succeeded SKU_COINS"}));
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_COINS"), 1)
        << "the purchased state is stored for consumables too";
}

// A user's cancellation during a purchase is reported as a failure. The separate "canceled" event
// belongs to PurchaseCancelled, which withdraws a product that was already bought.
TEST_F(BillingManagerTest, CancelAndFailureAreFailedEvents) {
    Brumo::BrumoSettings::settings().billing_manager_debug = true;
    StartStore();
    struct Row {
        const char* outcome;
        const char* error;
        const char* code;
    };
    // Each outcome is expected under two names, the store's reason and the specific code, and
    // their spelling differs: UserCancelled goes with USER_CANCELED. A bare "fail" becomes Unknown
    // and ERROR.
    const Row rows[] = {
        {"cancel", "Purchase the product with Id[coins] failed: UserCancelled", "USER_CANCELED"},
        {"fail:PaymentDeclined", "Purchase the product with Id[coins] failed: PaymentDeclined",
         "PAYMENT_DECLINED"},
        {"fail", "Purchase the product with Id[coins] failed: Unknown", "ERROR"},
    };
    // The store is not restarted between rows, so a failed purchase has to leave the product free
    // to be ordered again. Were it still counted as unfinished, the next row would be refused.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.outcome);
        EventLog events;
        store_->SetNextOutcome("coins", *sim::store::Outcome::Parse(row.outcome));
        BillingManager::Purchase(Products::SKU_COINS);
        RunFor(1.0);
        Frame();
        EXPECT_EQ(events.Take(), (Strings{"preparation SKU_COINS", "failed SKU_COINS", "failure"}));
        EXPECT_TRUE(Logged(LogType::Error, row.error));
        EXPECT_TRUE(Logged(LogType::Info, std::string("Store specific error code: ") + row.code));
        EXPECT_TRUE(Logged(LogType::Info, "Purchase failure description message: "));
        EXPECT_FALSE(Prefs::HasKey("BillingManager:Product:SKU_COINS"));
    }
}

// Adverts depend on the whole set of advert-removing products. They stay off while one of them is
// still purchased and return when the last one is cancelled.
TEST_F(BillingManagerTest, AdvertsComeBackWhenNoAdvertProductIsLeft) {
    StartStore();
    EventLog events;
    BillingManager::Purchase(Products::SKU_ADMOB);
    // Orders for different products may overlap, so one wait finishes both. A second order for the
    // same product would be refused while the first is open.
    BillingManager::Purchase(Products::SKU_PREMIUM);
    RunFor(1.1);
    EXPECT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None);
    // Drops the events of the two purchases so that the checks below see the cancellations alone.
    events.Take();

    BillingManagerBase::PurchaseCancelled("admob");
    EXPECT_TRUE(Logged(LogType::Info, "purchaseCanceledEvent: 'SKU_ADMOB'"));
    EXPECT_TRUE(Logged(LogType::Info, "purchaseCancellation: 'SKU_ADMOB' was removed"));
    // The default of -1 tells a stored 0 from a missing key: a cancellation writes 0 and does not
    // delete the entry.
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_ADMOB", -1), 0);
    EXPECT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None) << "premium still removes adverts";
    EXPECT_EQ(events.Take(), Strings{"canceled SKU_ADMOB"});

    BillingManagerBase::PurchaseCancelled("premium");
    EXPECT_TRUE(Logged(LogType::Info, "purchaseCancellation: 'SKU_PREMIUM' was enable ads"));
    EXPECT_EQ(AdsInterop::enabledAds(), AdsInterop::supportedAds());
    EXPECT_EQ(events.Take(), Strings{"canceled SKU_PREMIUM"});

    // Cancelling what is not purchased changes nothing.
    BillingManagerBase::PurchaseCancelled("coins");
    EXPECT_TRUE(events.Take().empty());
}

// Android reports success without repeating any purchase, the iPhone delivers the owned product
// again as a success before finishing, and the desktop Mac reports that the restore did not
// succeed.
TEST_F(BillingManagerTest, RestoreByPlatform) {
    struct Row {
        engine::RuntimePlatform platform;
        Strings events;
    };
    const Row rows[] = {
        {engine::RuntimePlatform::Android, {"restore", "restored true"}},
        {engine::RuntimePlatform::IPhonePlayer,
         {"restore", "succeeded SKU_ADMOB", "restored true"}},
        {engine::RuntimePlatform::OSXPlayer, {"restore", "restored false"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.platform));
        PurchasesFixture::SetUp();
        // The platform is chosen after SetUp and before StartStore, so the store starts on the
        // platform of the row.
        engine::Application::state().platform = row.platform;
        StartStore();
        BillingManager::Purchase(Products::SKU_ADMOB);
        RunFor(1.1);
        // Created after the purchase, so the log starts without the purchase's own events. The
        // "succeeded SKU_ADMOB" expected in the iPhone row can therefore come from the restore
        // alone.
        EventLog events;
        BillingManagerBase::RestoreProducts();
        Frame();
        RunFor(0.5);
        Frame();
        EXPECT_EQ(events.Take(), row.events);
        EXPECT_TRUE(Logged(LogType::Info, "RestorePurchases continuing: "));
        // The line must be present on the iPhone and absent elsewhere. The Mac row runs after the
        // iPhone row, so this relies on SetUp clearing the earlier log lines.
        EXPECT_EQ(Logged(LogType::Info, "Restore Transactions started ..."),
                  row.platform == engine::RuntimePlatform::IPhonePlayer);
    }
}

// No EventLog exists here, which shows that a grant depends on its registration and not on anyone
// listening for purchase events.
TEST_F(BillingManagerTest, AGrantRunsOncePerTransactionWithNobodyListening) {
    GrantCoins();
    StartStore();
    BillingManager::Purchase(Products::SKU_COINS);
    BillingManager::Purchase(Products::SKU_COINS);  // refused: the first is not finished
    RunFor(1.1);
    // Two requests give 1400 and not 2800, because the refused one never became a transaction.
    EXPECT_EQ(Coins(), 1400);
    BillingManager::Purchase(Products::SKU_COINS);
    RunFor(1.1);
    EXPECT_EQ(Coins(), 2800) << "each transaction grants";
    // Nothing here saves the prefs, so the manager must have written the grant out itself before
    // the purchase was finished.
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    // Transactions are numbered in order from 1. The refused request used up no number, so the
    // later purchase is number 2.
    EXPECT_TRUE(BillingManagerBase::IsTransactionGranted("SIM.00000001"));
    EXPECT_TRUE(BillingManagerBase::IsTransactionGranted("SIM.00000002"));

    // The same transaction delivered again (a restart before the store heard the confirmation)
    // and results without a transaction grant nothing.
    BillingManagerBase::PurchaseSucceded("coins", "SIM.00000001", nullptr);
    BillingManagerBase::PurchaseSucceded("coins");
    EXPECT_EQ(Coins(), 2800);
}

// An exception from a grant is caught by the manager and its text is logged. The transaction is
// neither recorded as granted nor confirmed, which leaves the store holding it for another try.
TEST_F(BillingManagerTest, AFailingGrantIsNotConfirmed) {
    BillingManagerBase::RegisterGrant("SKU_COINS", [](const Brumo::IAP::ProductProperties&) {
        throw std::runtime_error("wallet closed");
    });
    StartStore();
    BillingManager::Purchase(Products::SKU_COINS);
    RunFor(1.1);
    EXPECT_TRUE(Logged(LogType::Error, "Grant of SKU_COINS failed: wallet closed"));
    EXPECT_FALSE(BillingManagerBase::IsTransactionGranted("SIM.00000001"));
    EXPECT_EQ(store_->PendingPurchases().size(), 1u) << "delivered again at the next start";
}

// The list is changed before StartStore, because products are registered at the start. A bad entry
// is logged and left out while the start goes on.
TEST_F(BillingManagerTest, BadProductsInTheSettings) {
    auto& list = Brumo::BrumoSettings::settings().android_products_SKU;
    list.push_back({"SKU_BLANK", "", ProductType::Consumable, false});
    // The cast makes a product type outside the known ones, as a damaged settings file could.
    list.push_back({"SKU_ODD", "odd", static_cast<ProductType>(7), false});
    StartStore();
    EXPECT_TRUE(Logged(LogType::Error, "Product SKU_BLANK has no sku and is not registered."));
    EXPECT_TRUE(
        Logged(LogType::Error, "Product SKU_ODD has an unknown type 7 and is not registered."));
    EventLog events;
    // The descriptor is still found although the product was not registered, so the events carry
    // SKU_ODD and not Empty. The log line comes at once, the failure event a frame later.
    BillingManagerBase::Purchase("SKU_ODD");
    EXPECT_TRUE(Logged(LogType::Error, "Product with Id[odd] not found in GooglePlay"));
    Frame();
    EXPECT_EQ(events.Take(), (Strings{"preparation SKU_ODD", "failed SKU_ODD", "failure"}));
    EXPECT_FALSE(Prefs::HasKey("BillingManager:Product:SKU_ODD"));
}

TEST_F(BillingManagerTest, StoreProductsAndMetadata) {
    // Prices are in millionths of the currency unit, so 2990000 is 2.99. The catalogue leaves out
    // coins on purpose, for the lookup near the end.
    store_->ApplySettingsJson(R"({"products": [
        {"id": "admob", "price_micros": 1990000, "title": "No ads", "details_json": "not json"},
        {"id": "premium", "price": "free", "price_micros": 0},
        {"id": "club", "price_micros": 2990000, "title": "Club",
         "android": {"subscriptionPeriod": "P1M", "introductoryPriceAmountMicros": 990000,
                     "introductoryPrice": "$0.99", "introductoryPricePeriod": "P1W"}}]})");
    StartStore();
    const auto club = BillingManagerBase::GetProduct("SKU_CLUB");
    EXPECT_EQ(club.localizedPrice, Brumo::IAP::Decimal::FromMicros(2990000));
    EXPECT_EQ(club.localizedPriceString(), "$2.99");
    // The period text P1M is read as one month, and P1W for the introductory offer as one week.
    EXPECT_EQ(club.subscriptionPeriod().totalMonth(), 1);
    EXPECT_EQ(club.introductoryPrice(), Brumo::IAP::Decimal::FromMicros(990000));
    EXPECT_EQ(club.introductoryPeriod().unit, Brumo::IAP::SubscriptionPeriod::Unit::Week);
    EXPECT_TRUE(club.hasOriginJson());

    // The raw details text is kept even when it cannot be parsed. Title and price do not depend on
    // it and stay usable.
    const auto admob = BillingManagerBase::GetProduct("SKU_ADMOB");
    EXPECT_FALSE(admob.hasOriginJson()) << "a details text that is no JSON gives no metadata";
    EXPECT_EQ(admob.origin_json, "not json");
    EXPECT_EQ(admob.localizedTitle(), "No ads");

    // The store's price text is passed on as it is, so it may hold no number. Reading it as a
    // decimal then gives the default value and not an error.
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_PREMIUM"), "free");
    EXPECT_EQ(BillingManagerBase::GetProduct("SKU_PREMIUM").GetMetaDecimal("price"),
              Brumo::IAP::Decimal{})
        << "a price text with no digits";
    // coins is registered but the store does not sell it.
    const auto coins = BillingManagerBase::GetProduct("SKU_COINS");
    EXPECT_TRUE(Logged(LogType::Error, "Product with Id [coins] not registered in store."));
    EXPECT_EQ(coins.localizedPriceString(), "Buy");
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_COINS"), "Buy");

    // The platform has not been switched to the iPhone here, and the call still returns the
    // store's title and currency.
    const auto apple = BillingManager::GetAppleProductInfo(Products::SKU_ADMOB);
    EXPECT_EQ(apple.localizedTitle(), "No ads");
    EXPECT_EQ(apple.isoCurrencyCode(), "USD");
}

TEST_F(BillingManagerTest, IosProductDetails) {
    engine::Application::state().platform = engine::RuntimePlatform::IPhonePlayer;
    StartStore();
    const auto admob = BillingManagerBase::GetProduct("SKU_ADMOB");
    EXPECT_TRUE(admob.hasOriginJson());
    EXPECT_EQ(admob.introductoryPrice(), Brumo::IAP::Decimal::FromMicros(990000));
    // The introductory price is written as the amount followed by the currency code, while the
    // normal price below is the store's own text with a currency sign.
    EXPECT_EQ(admob.introductoryPriceString(), "0.99 USD");
    EXPECT_EQ(BillingManagerBase::GetLocalizedPrice("SKU_ADMOB"), "$1.99");
}

// The store is never started here: the page is built from the product settings, and its toggles
// write the saved state directly.
TEST_F(BillingManagerTest, HiddenMenuPageGrantsAndRevokes) {
    auto& list = Brumo::BrumoSettings::settings().android_products_SKU;
    list.push_back({"SKU_DOTS", ".x", ProductType::NonConsumable, false});
    Brumo::Utility::RecordingMenuParent page;
    // The second argument is the height at which the page begins, and the result is where it ends.
    // Three sections of 25 + 70 starting from 100 give 385.
    const float height = BillingManagerBase::AddIABToHiddenMenu(page, 100);
    // Non-consumables, then subscriptions, then consumables; one row each here.
    EXPECT_FLOAT_EQ(height, 100 + 3 * (25 + 70));
    std::vector<std::string> labels;
    // Headings are recorded as controls too. A product's label is its SKU, then [ads] if it
    // removes adverts, then its store id on a new line, and SetToggle needs that exact text.
    for (const auto& control : page.controls()) labels.push_back(control.label);
    EXPECT_EQ(labels, (Strings{"- - - In-App Purchases - - -", "SKU_ADMOB[ads]\nadmob",
                               "SKU_PREMIUM[ads]\npremium", "SKU_DOTS\n.x",
                               "- - - In-App Subscription - - -", "SKU_CLUB\nclub",
                               "- - - In-App Consumable - - -", "SKU_COINS\ncoins"}));
    // Switching a product on has the same effects as buying it: the state is saved as 1 and
    // adverts go off. Switching it off stores 0 and keeps the key.
    EXPECT_TRUE(page.SetToggle("SKU_ADMOB[ads]\nadmob", true));
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_ADMOB"), 1);
    EXPECT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None);
    EXPECT_TRUE(page.SetToggle("SKU_ADMOB[ads]\nadmob", false));
    EXPECT_EQ(Prefs::GetInt("BillingManager:Product:SKU_ADMOB"), 0);

    BillingManagerBase::RegisterHiddenMenuPage();
    bool found = false;
    // The registered entry is found by searching for the method name inside its target, so the
    // check does not depend on the rest of that text or on the order of entries.
    for (const auto& entry : Brumo::Utility::HiddenMenuExtensions::FindExtensions())
        found |= entry.type == Brumo::Utility::HiddenMenuExtension::GUIBlock &&
                 entry.target.find("AddIABToHiddenMenu") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace
