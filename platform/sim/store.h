#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/store.h"

// A simulated store that behaves like a phone's store seen from the game: initialisation and
// purchases finish after a delay, outcomes can be success, cancel or a failure with a reason,
// purchases stay pending until the game confirms them and are delivered again at the next
// initialisation until then, and owned non-consumables come back after a restart. Its state
// (owned and pending purchases, the transaction counter) lives in a small JSON file of its own,
// written to a temporary name and renamed, so a killed program never leaves half a file.
//
// Time is the engine's unscaled clock: the frame loop's end-of-frame step hands every result
// that has come due to the store's thread, which calls the listener, and (by default) waits for
// those calls to return, so a headless run stays exact to the frame. The listener is never called
// on the main thread.
namespace sim::store {

enum class OutcomeKind : std::uint8_t { Success, Cancel, Fail };

// What the next purchase of a product does. Text form: "success", "cancel", "fail" (reason
// Unknown) or "fail:REASON" with a member name of sdk::store::PurchaseFailureReason.
struct Outcome {
    OutcomeKind kind = OutcomeKind::Success;
    sdk::store::PurchaseFailureReason reason = sdk::store::PurchaseFailureReason::Unknown;

    [[nodiscard]] static std::optional<Outcome> Parse(std::string_view text);
    [[nodiscard]] std::string ToString() const;
};

// One product the simulated store sells. Its metadata is offered in both key sets: the Android
// details JSON (Product::metadata.googleOriginalJson) and the Apple product-details entry.
struct ProductEntry {
    std::string id;
    std::int64_t price_micros = 990000;
    std::string currency = "USD";
    std::string price;  // price text; empty: built from the price and the currency
    std::string title;
    std::string description;
    bool available = true;
    nlohmann::json android_extra = nlohmann::json::object();  // more keys of the Android JSON
    nlohmann::json ios_extra = nlohmann::json::object();      // more keys of the Apple entry
    std::optional<std::string> details_json;  // replaces both built texts (may be no JSON)
    Outcome outcome;                          // of every purchase without a queued outcome
};

struct Settings {
    double init_delay = 0.5;  // seconds from Initialize to the listener's answer
    std::optional<sdk::store::InitializationFailureReason> init_failure;
    std::string init_message;  // added to an initialisation failure
    double purchase_delay = 1.0;
    double restore_delay = 0.5;
    bool transaction_history = true;
    // True: the frame waits until the store thread has delivered what came due (deterministic).
    // False: delivery runs alongside the main thread, as on a device.
    bool wait_for_delivery = true;
    std::vector<ProductEntry> products;
};

// One purchase the store holds: owned (finished non-consumable or subscription) or pending.
struct Purchase {
    std::string id;
    std::string transaction_id;
    std::string receipt;
};

class SimStore final : public sdk::store::StoreImplementation,
                       public std::enable_shared_from_this<SimStore> {
public:
    // `state_file` empty: the state lives in memory only.
    explicit SimStore(std::string state_file);
    ~SimStore() override;
    SimStore(const SimStore&) = delete;
    SimStore& operator=(const SimStore&) = delete;

    // ---- sdk::store::StoreImplementation ----
    [[nodiscard]] sdk::store::AppStore activeStore() const override;
    void Initialize(std::weak_ptr<sdk::store::StoreListener> listener,
                    std::vector<sdk::store::ProductDefinition> products) override;
    [[nodiscard]] bool IsInitialized() const override;
    [[nodiscard]] std::optional<sdk::store::Product> WithID(std::string_view id) const override;
    [[nodiscard]] std::vector<sdk::store::Product> All() const override;
    void InitiatePurchase(std::string_view id) override;
    void ConfirmPendingPurchase(std::string_view id, std::string_view transaction_id) override;
    void RestoreTransactions(sdk::store::RestoreCallback done) override;
    [[nodiscard]] std::map<std::string, std::string> ProductDetails() const override;
    [[nodiscard]] bool HasTransactionHistory() const override;
    [[nodiscard]] std::optional<sdk::store::PurchaseFailureDescription>
    LastPurchaseFailureDescription() const override;

    // ---- Test and tool controls (main thread) ----
    // Applies a settings text (the "StoreSettings" resource's format) over the current values;
    // false (error logged) when it is no JSON object or a value is wrong; good keys still apply.
    bool ApplySettingsJson(std::string_view text);
    void SetSettings(Settings settings);
    [[nodiscard]] Settings settings() const;
    // Queues the outcome of the next purchase of the product (before the product's own outcome).
    void SetNextOutcome(std::string_view id, Outcome outcome);
    [[nodiscard]] std::vector<Purchase> OwnedPurchases() const;
    [[nodiscard]] std::vector<Purchase> PendingPurchases() const;
    // Makes everything scheduled due now (delivered at the next end-of-frame step).
    void FinishDelaysNow();
    // The end-of-frame step: hands due results to the store thread.
    void Step(double now);
    // True while the calling thread is the store's delivery thread.
    [[nodiscard]] bool OnStoreThread() const;
    // Listener calls made so far (for tests of delivery).
    [[nodiscard]] int deliveries() const;
    [[nodiscard]] const std::string& stateFile() const { return state_file_; }

private:
    struct Job {
        double due = 0;
        std::function<void()> run;  // called on the store thread
    };
    struct ProductState {
        sdk::store::ProductDefinition definition;
        bool in_flight = false;
    };

    void Schedule(double delay, std::function<void()> run);  // under mutex_
    void LoadState();
    void SaveState() const;                                               // under mutex_
    [[nodiscard]] const ProductEntry* SpecOf(std::string_view id) const;  // under mutex_
    [[nodiscard]] sdk::store::Product MakeProduct(const ProductState& state) const;
    [[nodiscard]] std::string DetailsJson(const ProductEntry& entry, bool apple) const;
    [[nodiscard]] bool IsDurable(std::string_view id) const;  // under mutex_
    void FinishTransaction(const std::string& id, const std::string& transaction_id);
    void FailPurchase(const std::string& id, sdk::store::PurchaseFailureReason reason,
                      std::string message);
    [[nodiscard]] std::string ReceiptFor(const Purchase& purchase) const;
    void RunPurchase(const std::string& id);
    void DeliverProcessed(const Purchase& purchase);
    void WorkerLoop();

    std::string state_file_;
    mutable std::mutex mutex_;
    Settings settings_;
    sdk::store::AppStore store_ = sdk::store::AppStore::GooglePlay;
    std::weak_ptr<sdk::store::StoreListener> listener_;
    std::vector<ProductState> products_;
    bool initialized_ = false;
    bool initializing_ = false;
    std::map<std::string, std::deque<Outcome>, std::less<>> next_outcomes_;
    std::vector<Purchase> owned_;
    // Consumables finished this run: their receipt stays readable until the program ends, as on a
    // phone, and is not kept in the file.
    std::vector<Purchase> consumed_;
    std::vector<Purchase> pending_;
    std::int64_t next_transaction_ = 1;
    std::optional<sdk::store::PurchaseFailureDescription> last_failure_;
    std::vector<Job> jobs_;
    double now_ = 0;
    int deliveries_ = 0;

    // The delivery thread.
    std::thread worker_;
    std::condition_variable worker_cv_;
    std::condition_variable done_cv_;
    std::deque<std::function<void()>> work_;
    int busy_ = 0;
    bool stopping_ = false;
};

// The tool commands of the simulated store, for an automation script (the words after "store"):
//   outcome ID OUTCOME   the next purchase of ID ends with OUTCOME (success, cancel, fail[:REASON])
//   owned                the ids of owned purchases, in purchase order
//   pending              the pending purchases as ID:TRANSACTION
//   finish               every delay of the store ends now
// The answer is "ok" followed by the result, or "error " and the reason. Main thread.
[[nodiscard]] std::string RunCommand(std::string_view arguments);

// Creates a simulated store with the settings of the resource "StoreSettings" (when present) and
// the state file, installs it into sdk::store::Store and returns it. Main thread.
std::shared_ptr<SimStore> Install(std::string state_file = "");
// The simulated store most recently installed while it is alive (the one the frame loop steps),
// or null.
[[nodiscard]] std::shared_ptr<SimStore> Installed();

}  // namespace sim::store
