/*
 * Drives the simulated store through the sdk::store facade and checks what reaches the listener
 * and what is kept on disk. The fixture installs a store over a state file, Initialize registers
 * three products, and RunFor steps game time until a configured delay has passed. Results come
 * back through RecordingListener as short strings whose order the tests compare. They can arrive
 * on a thread other than the test's, so recording is guarded by a mutex. Installing a second store
 * over the same file stands for a program restart, because purchases and the transaction counter
 * are read back from it.
 */
#include "sim/store.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using sdk::store::InitializationFailureReason;
using sdk::store::ProcessingResult;
using sdk::store::Product;
using sdk::store::ProductType;
using sdk::store::PurchaseFailureReason;
using sdk::store::Store;
using testing_support::Frame;
using testing_support::Frames;

// Records what the store reports, and on which thread.
class RecordingListener final : public sdk::store::StoreListener {
public:
    void OnInitialized() override { Note("initialized"); }
    void OnInitializeFailed(InitializationFailureReason reason, const std::string&) override {
        Note("init failed " + sdk::store::NameOf(reason));
    }
    // The returned answer decides what becomes of the purchase: Complete closes it at once,
    // Pending leaves it in PendingPurchases until ConfirmPendingPurchase is called.
    ProcessingResult ProcessPurchase(const Product& product) override {
        // Note takes the mutex and releases it before the lock below. Calling it with the lock
        // held would deadlock, since std::mutex is not recursive.
        Note("processed " + product.definition.id + " " + product.transactionID);
        std::lock_guard lock(mutex);
        processed.push_back(product);
        return answer;
    }
    void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) override {
        Note("failed " + product.definition.id + " " + sdk::store::NameOf(reason));
    }
    // Common end of the callbacks. Besides the text it notes whether any call came on the main
    // thread, and the flag stays set once raised.
    void Note(std::string what) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(what));
        if (std::this_thread::get_id() == main_thread) called_on_main = true;
    }
    // Returns a copy made under the lock, so a test can compare it while the store thread may
    // still be adding events.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<Product> processed;
    ProcessingResult answer = ProcessingResult::Complete;
    // Taken when the listener is constructed, so the object must be created on the thread that
    // runs the test.
    std::thread::id main_thread = std::this_thread::get_id();
    bool called_on_main = false;
};

// Shared settings that the waits are matched to: 0.6 s passes the 0.5 s init delay, 1.1 s the
// purchase delay and 0.3 s the restore delay. "admob" names no currency, "coins" has extra keys
// per platform, and "gone" is known but cannot be bought.
constexpr const char* kSettings = R"({
  "init_delay": 0.5, "purchase_delay": 1.0, "restore_delay": 0.25,
  "products": [
    {"id": "admob", "price_micros": 1990000, "title": "No ads", "description": "Removes adverts"},
    {"id": "coins", "price_micros": 990000, "currency": "EUR", "title": "Coins",
     "android": {"introductoryPriceAmountMicros": 2500000}, "ios": {"introductoryPrice": "0.5"}},
    {"id": "gone", "available": false}
  ]})";

class SimStoreTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Resources::SetRoot(std::filesystem::temp_directory_path() / "brumo-store-none");
        // The test's name is part of the path, so tests running side by side do not share a state
        // file.
        dir_ = std::filesystem::temp_directory_path() /
               ("brumo-sim-store-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Must come before Fresh: a state file left by an earlier run would be loaded and bring
        // its purchases and counter along.
        std::filesystem::remove_all(dir_);
        store_ = Fresh();
        listener_ = std::make_shared<RecordingListener>();
    }
    void TearDown() override {
        store_.reset();
        LogFixture::TearDown();
        // Deleted last, after the test's hold on the store and the base fixture's state have gone.
        std::filesystem::remove_all(dir_);
    }
    // Installs a new store over the same state file, so a second call within a test acts as a
    // restart. The check is an EXPECT because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    std::shared_ptr<sim::store::SimStore> Fresh() {
        auto store = sim::store::Install((dir_ / "store.json").string());
        EXPECT_TRUE(store->ApplySettingsJson(kSettings));
        return store;
    }
    void Initialize() {
        Store::Initialize(listener_, {{"admob", ProductType::NonConsumable},
                                      {"coins", ProductType::Consumable},
                                      {"gone", ProductType::Consumable}});
    }
    // Steps frames until `seconds` of game time have passed.
    static void RunFor(double seconds) {
        // The small allowance absorbs rounding in the summed frame times. For 0.1 s, six frames of
        // 1/60 may add up to just under 0.1, and without it a seventh frame would run.
        const double end = engine::Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (engine::Time::unscaledTimeAsDouble() < end) Frame();
    }

    std::filesystem::path dir_;
    std::shared_ptr<sim::store::SimStore> store_;
    std::shared_ptr<RecordingListener> listener_;
};

TEST_F(SimStoreTest, InitialisesAfterItsDelayOnTheStoreThread) {
    Initialize();
    // 0.45 s lies just short of the 0.5 s delay, and the 0.1 s below brings the total to 0.55 s,
    // just past it. The pair therefore pins the delay down from both sides.
    RunFor(0.45);
    EXPECT_TRUE(listener_->Events().empty());
    EXPECT_FALSE(Store::IsInitialized());
    RunFor(0.1);
    EXPECT_EQ(listener_->Events(), std::vector<std::string>{"initialized"});
    EXPECT_TRUE(Store::IsInitialized());
    EXPECT_FALSE(listener_->called_on_main);
}

TEST_F(SimStoreTest, InitialisationFailures) {
    struct Row {
        const char* settings;
        const char* expected;
    };
    const Row rows[] = {
        {R"({"init_failure": "AppNotKnown"})", "init failed AppNotKnown"},
        {R"({"init_failure": "PurchasingUnavailable"})", "init failed PurchasingUnavailable"},
        {R"({"products": [{"id": "other"}]})", "init failed NoProductsAvailable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        // A new store and a new listener for each row, because recorded events would otherwise
        // pile up and the exact comparison below would fail from the second row on.
        store_ = Fresh();
        listener_ = std::make_shared<RecordingListener>();
        // Applied on top of the shared settings. In the last row the product list is replaced by
        // one holding only "other", so none of the three registered ids is found.
        ASSERT_TRUE(store_->ApplySettingsJson(row.settings));
        Initialize();
        RunFor(0.6);
        EXPECT_EQ(listener_->Events(), std::vector<std::string>{row.expected});
        EXPECT_FALSE(Store::IsInitialized());
    }
}

TEST_F(SimStoreTest, ProductsCarryMetadataInTheRunningPlatformsKeySet) {
    Initialize();
    RunFor(0.6);
    auto coins = Store::WithID("coins");
    ASSERT_TRUE(coins);
    EXPECT_TRUE(coins->availableToPurchase);
    // Prices are in millionths of a unit: 990000 gives 0.99, written with its currency code as
    // "0.99 EUR". "admob" has 1990000 and no currency, and comes out as "$1.99".
    EXPECT_EQ(coins->metadata.localizedPriceMicros, 990000);
    EXPECT_EQ(coins->metadata.localizedPriceString, "0.99 EUR");
    EXPECT_EQ(coins->metadata.isoCurrencyCode, "EUR");
    const auto android = nlohmann::json::parse(coins->metadata.googleOriginalJson);
    EXPECT_EQ(android["price_currency_code"], "EUR");
    EXPECT_EQ(android["introductoryPriceAmountMicros"], 2500000);
    EXPECT_TRUE(Store::ProductDetails().empty()) << "the Apple extension answers on iPhone only";
    EXPECT_EQ(Store::WithID("admob")->metadata.localizedPriceString, "$1.99");
    EXPECT_FALSE(Store::WithID("unregistered"));

    // Metadata is built during initialisation, so the store is initialised again after the
    // platform changes. The Apple details then appear and the Google JSON is empty.
    engine::Application::state().platform = engine::RuntimePlatform::IPhonePlayer;
    Initialize();
    RunFor(0.6);
    const auto details = Store::ProductDetails();
    ASSERT_EQ(details.count("coins"), 1u);
    const auto ios = nlohmann::json::parse(details.at("coins"));
    EXPECT_EQ(ios["isoCurrencyCode"], "EUR");
    EXPECT_EQ(ios["localizedPriceString"], "0.99 EUR");
    EXPECT_EQ(ios["introductoryPrice"], "0.5");
    EXPECT_TRUE(Store::WithID("coins")->metadata.googleOriginalJson.empty());
}

TEST_F(SimStoreTest, PurchaseOutcomesArriveAfterThePurchaseDelay) {
    Initialize();
    RunFor(0.6);
    // Outcomes queue up per product and are used once each, in order. The first two purchases take
    // these two, and the third finds none left and succeeds.
    store_->SetNextOutcome("coins", *sim::store::Outcome::Parse("cancel"));
    store_->SetNextOutcome("coins", *sim::store::Outcome::Parse("fail:PaymentDeclined"));
    // The successful purchase has number 1 although it is the third attempt, so failed purchases
    // use up no transaction number.
    const std::vector<std::string> expected = {"failed coins UserCancelled",
                                               "failed coins PaymentDeclined",
                                               "processed coins SIM.00000001"};
    for (const std::string& event : expected) {
        SCOPED_TRACE(event);
        Store::InitiatePurchase("coins");
        // 0.95 s is still within the 1 s purchase delay, so the last event must be the old one.
        // The next 0.1 s crosses it.
        RunFor(0.95);
        EXPECT_EQ(listener_->Events().back(), "initialized");
        RunFor(0.1);
        EXPECT_EQ(listener_->Events().back(), event);
        // Puts the list back to its starting state, which the "initialized" check of the next
        // round depends on.
        listener_->events = {"initialized"};
    }
    EXPECT_TRUE(store_->PendingPurchases().empty()) << "answered Complete";
    EXPECT_TRUE(store_->OwnedPurchases().empty()) << "a consumable is not kept";
    // Comes from the second attempt. The success after it did not clear the stored description.
    EXPECT_EQ(store_->LastPurchaseFailureDescription()->storeSpecificErrorCode, "PAYMENT_DECLINED");
}

TEST_F(SimStoreTest, RefusalsFailOnTheNextStep) {
    Store::InitiatePurchase("coins");  // before initialisation
    Frame();
    EXPECT_EQ(listener_->Events(), std::vector<std::string>{});  // nobody to tell yet
    Initialize();
    RunFor(0.6);
    Store::InitiatePurchase("gone");
    Store::InitiatePurchase("admob");
    // The first "admob" purchase is still waiting out its delay, so this one is refused on the
    // next frame. The first carries on and ends as the single owned purchase below.
    Store::InitiatePurchase("admob");
    Frame();
    EXPECT_EQ(listener_->Events(),
              (std::vector<std::string>{"initialized", "failed gone ProductUnavailable",
                                        "failed admob ExistingPurchasePending"}));
    RunFor(1.1);
    EXPECT_EQ(store_->OwnedPurchases().size(), 1u);
    Store::InitiatePurchase("admob");
    Frame();
    EXPECT_EQ(listener_->Events().back(), "failed admob DuplicateTransaction")
        << "an owned non-consumable is never charged again";
}

TEST_F(SimStoreTest, PendingPurchasesSurviveARestartUntilConfirmed) {
    listener_->answer = ProcessingResult::Pending;
    Initialize();
    RunFor(0.6);
    Store::InitiatePurchase("admob");
    RunFor(1.1);
    ASSERT_EQ(store_->PendingPurchases().size(), 1u);
    EXPECT_TRUE(Store::WithID("admob")->hasReceipt());

    // The program dies; the next start gets the purchase again, with the same transaction.
    store_ = Fresh();
    listener_ = std::make_shared<RecordingListener>();
    // The redelivered purchase must be answered Pending as well; Complete would close it before
    // the explicit confirmation below could be tested.
    listener_->answer = ProcessingResult::Pending;
    Initialize();
    RunFor(0.6);
    EXPECT_EQ(listener_->Events(),
              (std::vector<std::string>{"initialized", "processed admob SIM.00000001"}));
    // Confirming by product and transaction id moves the purchase from the pending list to the
    // owned one.
    Store::ConfirmPendingPurchase("admob", "SIM.00000001");
    EXPECT_TRUE(store_->PendingPurchases().empty());
    ASSERT_EQ(store_->OwnedPurchases().size(), 1u);

    // Owned non-consumables come back after a restart, as receipts; new transactions go on
    // counting from the stored counter.
    store_ = Fresh();
    listener_ = std::make_shared<RecordingListener>();
    Initialize();
    RunFor(0.6);
    // This listener would answer Complete, but it is not asked: an owned purchase is not sent
    // through ProcessPurchase again at start-up and shows only as a receipt.
    EXPECT_EQ(listener_->Events(), std::vector<std::string>{"initialized"});
    EXPECT_TRUE(Store::WithID("admob")->hasReceipt());
    Store::InitiatePurchase("coins");
    RunFor(1.1);
    EXPECT_EQ(listener_->Events().back(), "processed coins SIM.00000002");
}

TEST_F(SimStoreTest, AnUnreadableStateFileStartsEmpty) {
    // SetUp removed the directory, so it has to exist before the broken file can be written. The
    // store installed in SetUp started without a file; the next one finds this text.
    std::filesystem::create_directories(dir_);
    { std::ofstream(dir_ / "store.json") << "{ not json"; }
    store_ = Fresh();
    EXPECT_TRUE(store_->OwnedPurchases().empty());
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "unreadable"));
}

TEST_F(SimStoreTest, RestoreDeliversOwnedPurchasesThenAnswers) {
    bool answered = false;
    // Starts as true so that the false expected below can only come from the callback.
    bool success = true;
    Store::RestoreTransactions([&](bool ok, const std::string&) {
        answered = true;
        success = ok;
    });
    RunFor(0.3);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(success) << "not initialised";

    Initialize();
    RunFor(0.6);
    Store::InitiatePurchase("admob");
    RunFor(1.1);
    // Drops the events of the purchase itself, so what is compared below comes from the restore
    // alone. The owned purchase returns under its first transaction id.
    listener_->events.clear();
    answered = false;
    Store::RestoreTransactions([&](bool ok, const std::string&) {
        answered = true;
        success = ok;
    });
    RunFor(0.3);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(success);
    EXPECT_EQ(listener_->Events(), std::vector<std::string>{"processed admob SIM.00000001"});
}

TEST_F(SimStoreTest, BadSettingsAreReportedAndGoodKeysStillApply) {
    EXPECT_FALSE(store_->ApplySettingsJson("[1, 2]"));
    // One call mixes good and bad keys. The purchase delay of 3 is taken, and "soon" is no number,
    // so the init delay stays 0.5. Both products are rejected, for an empty id and an unknown
    // outcome, which leaves the list empty instead of keeping the old three.
    EXPECT_FALSE(store_->ApplySettingsJson(
        R"({"purchase_delay": 3, "init_delay": "soon", "products": [{"id": ""}, {"id": "x", "outcome": "maybe"}]})"));
    EXPECT_DOUBLE_EQ(store_->settings().purchase_delay, 3);
    EXPECT_DOUBLE_EQ(store_->settings().init_delay, 0.5);
    EXPECT_TRUE(store_->settings().products.empty());
    EXPECT_FALSE(sim::store::Outcome::Parse("fail:Nope"));
    EXPECT_EQ(sim::store::Outcome::Parse("fail:DuplicateTransaction")->ToString(),
              "fail:DuplicateTransaction");
}

TEST_F(SimStoreTest, ToolCommands) {
    Initialize();
    RunFor(0.6);
    EXPECT_EQ(sim::store::RunCommand("outcome coins cancel"), "ok");
    // The refused word leaves the queue alone: the "cancel" accepted before it is what the
    // purchase below ends with.
    EXPECT_EQ(sim::store::RunCommand("outcome coins maybe"), "error unknown outcome maybe");
    EXPECT_EQ(sim::store::RunCommand("outcome coins"), "error usage: store outcome ID OUTCOME");
    EXPECT_EQ(sim::store::RunCommand("fly"), "error unknown store command fly");
    Store::InitiatePurchase("coins");
    // Ends the wait of purchases under way, so the result arrives after a single frame of 1/60 s
    // and not after the 1 s delay.
    EXPECT_EQ(sim::store::RunCommand("finish"), "ok");
    Frame();
    EXPECT_EQ(listener_->Events().back(), "failed coins UserCancelled");
    listener_->answer = ProcessingResult::Pending;
    Store::InitiatePurchase("admob");
    RunFor(1.1);
    EXPECT_EQ(sim::store::RunCommand("pending"), "ok admob:SIM.00000001");
    // With nothing owned the reply is a bare "ok", without a trailing space. The pending purchase
    // is listed under "pending" until it is confirmed.
    EXPECT_EQ(sim::store::RunCommand("owned"), "ok");
    Store::ConfirmPendingPurchase("admob", "SIM.00000001");
    EXPECT_EQ(sim::store::RunCommand("owned"), "ok admob");
}

TEST_F(SimStoreTest, WithoutAStoreEverythingAnswersNoStore) {
    Store::Install(nullptr);
    // No frame is stepped in this test, so the failure must reach the listener before Initialize
    // returns, and the restore callback below must likewise run within its call.
    Store::Initialize(listener_, {{"admob", ProductType::NonConsumable}});
    EXPECT_EQ(listener_->Events(), std::vector<std::string>{"init failed PurchasingUnavailable"});
    EXPECT_FALSE(Store::IsInitialized());
    EXPECT_FALSE(Store::WithID("admob"));
    bool success = true;
    Store::RestoreTransactions([&](bool ok, const std::string&) { success = ok; });
    EXPECT_FALSE(success);
}

}  // namespace
