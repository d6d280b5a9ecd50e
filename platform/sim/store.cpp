/*
 * Plays the part of a phone's app store behind the store SDK, with scripted outcomes and purchases
 * that survive a restart. Initialize, InitiatePurchase and RestoreTransactions only queue jobs; at
 * the end of each frame Hook calls Step, which passes due jobs to a worker thread, and that thread
 * calls the listener. A successful purchase enters pending_, is written to the state file and then
 * delivered, and FinishTransaction moves it on to owned_ or consumed_ once the game accepts it.
 * The mutex guards the state shared between the threads and is released before the listener is
 * called. Install creates the store, loads its settings and makes it the one that the frame loop
 * steps.
 */
#include "sim/store.h"

// [SECTION] Outcomes and texts
// [SECTION] Settings text
// [SECTION] State file
// [SECTION] Store operations
// [SECTION] Delivery thread
// [SECTION] Installation

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"

namespace sim::store {

using sdk::store::AppStore;
using sdk::store::InitializationFailureReason;
using sdk::store::ProcessingResult;
using sdk::store::Product;
using sdk::store::ProductType;
using sdk::store::PurchaseFailureReason;
using json = nlohmann::json;

namespace {

// ---- [SECTION] Outcomes and texts ---------------------------------------------------------

// "0.99" from 990000 micros: two decimals, as stores show prices.
std::string MicrosText(std::int64_t micros) {
    const bool negative = micros < 0;
    // Negating the lowest 64-bit value would overflow, so one is added before the negation and
    // again afterwards in unsigned arithmetic: -5 gives 4 and then 5.
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(micros + 1)) + 1
                                             : static_cast<std::uint64_t>(micros);
    // Adding half a cent rounds to the nearest one: 990000 gives 99 and prints "0.99", 1994999
    // gives 199 and 1995000 gives 200.
    const std::uint64_t cents = (magnitude + 5000) / 10000;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "",
                  cents / 100, cents % 100);
    return buffer;
}

// A price text from the settings wins over the computed one. Otherwise 1990000 micros give "$1.99"
// for USD and, for example, "1.99 EUR" for another currency.
std::string PriceText(const ProductEntry& entry) {
    if (!entry.price.empty()) return entry.price;
    if (entry.currency == "USD") return "$" + MicrosText(entry.price_micros);
    return MicrosText(entry.price_micros) + " " + entry.currency;
}

// Supplies the code stored in the last failure description. Reasons without a case of their own,
// Unknown among them, give "ERROR".
std::string StoreErrorCode(PurchaseFailureReason reason) {
    switch (reason) {
        case PurchaseFailureReason::UserCancelled:
            return "USER_CANCELED";
        case PurchaseFailureReason::PaymentDeclined:
            return "PAYMENT_DECLINED";
        case PurchaseFailureReason::ProductUnavailable:
            return "ITEM_UNAVAILABLE";
        case PurchaseFailureReason::DuplicateTransaction:
            return "ITEM_ALREADY_OWNED";
        case PurchaseFailureReason::ExistingPurchasePending:
            return "PURCHASE_PENDING";
        case PurchaseFailureReason::PurchasingUnavailable:
            return "BILLING_UNAVAILABLE";
        default:
            return "ERROR";
    }
}

// ---- [SECTION] Settings text --------------------------------------------------------------

template <typename T>
bool ReadNumber(const json& object, const char* key, T& out, std::string& problems) {
    // A missing key or null is not a problem: out keeps its value and the result is true. The
    // three readers share this rule, so a settings text may name just what it wants to change.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_number()) {
        problems += std::string(" '") + key + "' is not a number;";
        return false;
    }
    // The number is converted to T, so a fraction is cut off when the target is an integer.
    out = it->get<T>();
    return true;
}

bool ReadBool(const json& object, const char* key, bool& out, std::string& problems) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        problems += std::string(" '") + key + "' is not true or false;";
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool ReadText(const json& object, const char* key, std::string& out, std::string& problems) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) {
        problems += std::string(" '") + key + "' is not a text;";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Fills one entry and adds each complaint to problems. False makes ApplySettingsJson leave this
// product out of the list.
bool ReadProduct(const json& j, ProductEntry& entry, std::string& problems) {
    if (!j.is_object()) {
        problems += " a product is not an object;";
        return false;
    }
    // The results are joined with &= and not &&, because && would stop at the first bad field and
    // the later ones would go unreported.
    bool ok = ReadText(j, "id", entry.id, problems);
    ok &= ReadNumber(j, "price_micros", entry.price_micros, problems);
    ok &= ReadText(j, "currency", entry.currency, problems);
    ok &= ReadText(j, "price", entry.price, problems);
    ok &= ReadText(j, "title", entry.title, problems);
    ok &= ReadText(j, "description", entry.description, problems);
    ok &= ReadBool(j, "available", entry.available, problems);
    for (const char* key : {"android", "ios"}) {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_object()) {
            problems += std::string(" '") + key + "' is not an object;";
            ok = false;
            continue;
        }
        (std::string_view(key) == "android" ? entry.android_extra : entry.ios_extra) = *it;
    }
    std::string details;
    // Set only when the key is there, since DetailsJson distinguishes a given text, even an empty
    // one, from none at all.
    if (j.contains("details_json") && ReadText(j, "details_json", details, problems))
        entry.details_json = details;
    std::string outcome;
    // A missing or empty outcome keeps the entry's default. A text that Parse does not know
    // refuses the product, so a typing error does not pass as a success.
    if (ReadText(j, "outcome", outcome, problems) && !outcome.empty()) {
        if (auto parsed = Outcome::Parse(outcome)) {
            entry.outcome = *parsed;
        } else {
            problems += " unknown outcome '" + outcome + "';";
            ok = false;
        }
    }
    // The id is what SpecOf searches for; an entry without one could not be matched to a product.
    if (entry.id.empty()) {
        problems += " a product has no id;";
        ok = false;
    }
    return ok;
}

// Writes the keys that PurchasesFromJson reads back from the state file, so a change here needs
// the same change there.
json PurchaseToJson(const Purchase& p) {
    return json{{"id", p.id}, {"transaction_id", p.transaction_id}, {"receipt", p.receipt}};
}

std::vector<Purchase> PurchasesFromJson(const json& list) {
    std::vector<Purchase> out;
    if (!list.is_array()) return out;
    for (const json& item : list) {
        if (!item.is_object()) continue;
        Purchase p;
        p.id = item.value("id", "");
        p.transaction_id = item.value("transaction_id", "");
        p.receipt = item.value("receipt", "");
        // An entry lacking its id or its transaction id is dropped: FinishTransaction looks for
        // both, so such a purchase could not be told apart from others.
        if (!p.id.empty() && !p.transaction_id.empty()) out.push_back(std::move(p));
    }
    return out;
}

void Hook();

}  // namespace

std::optional<Outcome> Outcome::Parse(std::string_view text) {
    if (text == "success") return Outcome{OutcomeKind::Success, PurchaseFailureReason::Unknown};
    if (text == "cancel") return Outcome{OutcomeKind::Cancel, PurchaseFailureReason::UserCancelled};
    if (text == "fail") return Outcome{OutcomeKind::Fail, PurchaseFailureReason::Unknown};
    // The reason's name starts after the five characters of "fail:". A name that is not known
    // falls through to nullopt, while plain "fail" above stands for the reason Unknown.
    if (text.starts_with("fail:")) {
        if (auto reason = sdk::store::ParsePurchaseFailureReason(text.substr(5)))
            return Outcome{OutcomeKind::Fail, *reason};
    }
    return std::nullopt;
}

// The text can be given to Parse again. A plain "fail" does not come back letter for letter, as
// its reason Unknown is written out after the colon.
std::string Outcome::ToString() const {
    switch (kind) {
        case OutcomeKind::Success:
            return "success";
        case OutcomeKind::Cancel:
            return "cancel";
        default:
            return "fail:" + sdk::store::NameOf(reason);
    }
}

// ---- [SECTION] State file -----------------------------------------------------------------

SimStore::SimStore(std::string state_file) : state_file_(std::move(state_file)) { LoadState(); }

// The callback now running is waited for, while work still queued is dropped, because WorkerLoop
// checks stopping_ before it takes the next job.
SimStore::~SimStore() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the worker cannot test its condition, miss the change and
        // then go to sleep after the notification.
        stopping_ = true;
    }
    worker_cv_.notify_all();
    if (worker_.joinable()) {
        // The last owner may be a listener call on the store thread itself.
        if (worker_.get_id() == std::this_thread::get_id()) {
            worker_.detach();
        } else {
            worker_.join();
        }
    }
}

// Called from the constructor, before another thread can know the object, and therefore without
// the lock. An empty path means that purchases last only as long as the store object.
void SimStore::LoadState() {
    if (state_file_.empty()) return;
    std::ifstream in(state_file_, std::ios::binary);
    if (!in) return;  // first start
    std::stringstream text;
    text << in.rdbuf();
    json state = json::parse(text.str(), nullptr, false);
    if (!state.is_object()) {
        engine::Log::Warning("SimStore: state file " + state_file_ +
                             " is unreadable; starting with no purchases.");
        return;
    }
    owned_ = PurchasesFromJson(state.value("owned", json::array()));
    pending_ = PurchasesFromJson(state.value("pending", json::array()));
    // Continues the numbering of the earlier run: a saved 5 makes the next purchase
    // "SIM.00000005". Zero and negative numbers become 1, and without a usable entry the counter
    // keeps its initial value.
    const auto next = state.find("next_transaction");
    if (next != state.end() && next->is_number_integer())
        next_transaction_ = std::max<std::int64_t>(1, next->get<std::int64_t>());
}

// Its callers, RunPurchase and FinishTransaction, hold mutex_. The list consumed_ is not written,
// so the receipts of used-up products are gone after a restart.
void SimStore::SaveState() const {
    if (state_file_.empty()) return;
    json state{{"next_transaction", next_transaction_},
               {"owned", json::array()},
               {"pending", json::array()}};
    for (const Purchase& p : owned_) state["owned"].push_back(PurchaseToJson(p));
    for (const Purchase& p : pending_) state["pending"].push_back(PurchaseToJson(p));
    namespace fs = std::filesystem;
    // With an error code the file functions report trouble instead of throwing. A folder that
    // cannot be created shows up below, when the temporary file fails to open.
    std::error_code ec;
    const fs::path path(state_file_);
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // The text goes to a neighbour file that then replaces the real one, so a program killed while
    // writing leaves the previous state readable. Being in the same folder keeps the rename within
    // one file system.
    const fs::path temp = path.string() + ".tmp";
    {
        // The stream lives in a block of its own so that it is closed before the rename; some
        // systems refuse to rename an open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << state.dump(1);
        // Pushes the buffered text out now, so that a full disk shows in the check below and the
        // old state file is kept.
        out.flush();
        if (!out) {
            engine::Log::Error("SimStore: cannot write " + temp.string());
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) engine::Log::Error("SimStore: cannot replace " + state_file_ + ": " + ec.message());
}

// ---- [SECTION] Store operations -----------------------------------------------------------

AppStore SimStore::activeStore() const {
    std::lock_guard lock(mutex_);
    return store_;
}

// Decides in FinishTransaction whether a purchase is kept as owned. Every type except Consumable
// is durable. The caller holds mutex_.
bool SimStore::IsDurable(std::string_view id) const {
    for (const ProductState& p : products_) {
        if (p.definition.id == id) return p.definition.type != ProductType::Consumable;
    }
    return true;  // unknown now: keep it, as the store does
}

// The pointer leads into settings_.products, so it is good only while the caller holds mutex_; new
// settings would leave it dangling. If an id appears twice, the first entry is found.
const ProductEntry* SimStore::SpecOf(std::string_view id) const {
    for (const ProductEntry& entry : settings_.products) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// A details text in the settings is returned word for word. Otherwise the fields are built under
// the names of the chosen store, and the extras are merged last so that they can replace a built
// field as well as add one.
std::string SimStore::DetailsJson(const ProductEntry& entry, bool apple) const {
    if (entry.details_json) return *entry.details_json;
    json details;
    if (apple) {
        details = json{{"isoCurrencyCode", entry.currency},
                       {"localizedPriceString", PriceText(entry)},
                       {"localizedTitle", entry.title},
                       {"localizedDescription", entry.description},
                       {"localizedPrice", MicrosText(entry.price_micros)}};
        details.update(entry.ios_extra);
    } else {
        details = json{{"productId", entry.id},
                       {"price", PriceText(entry)},
                       {"price_amount_micros", entry.price_micros},
                       {"price_currency_code", entry.currency},
                       {"title", entry.title},
                       {"description", entry.description}};
        details.update(entry.android_extra);
    }
    return details.dump();
}

// Joins the definition from Initialize with the settings entry and the purchase records into an
// independent copy. Without an entry the product has no metadata. The caller holds mutex_.
Product SimStore::MakeProduct(const ProductState& state) const {
    Product product;
    product.definition = state.definition;
    const ProductEntry* entry = SpecOf(state.definition.id);
    if (entry != nullptr) {
        product.hasMetadata = true;
        product.availableToPurchase = entry->available;
        product.metadata.localizedPriceMicros = entry->price_micros;
        product.metadata.localizedPriceString = PriceText(*entry);
        product.metadata.localizedTitle = entry->title;
        product.metadata.localizedDescription = entry->description;
        product.metadata.isoCurrencyCode = entry->currency;
        if (store_ == AppStore::GooglePlay)
            product.metadata.googleOriginalJson = DetailsJson(*entry, false);
    }
    // Copies receipt and transaction id from the first purchase of this product in the list and
    // tells whether there was one.
    auto holds = [&](const std::vector<Purchase>& list) {
        for (const Purchase& p : list) {
            if (p.id == state.definition.id) {
                product.receipt = p.receipt;
                product.transactionID = p.transaction_id;
                return true;
            }
        }
        return false;
    };
    // The order decides which purchase shows: with SIM.00000003 consumed and SIM.00000004 pending,
    // the product carries the second. Consumed purchases come last, so a used-up product still
    // shows its last receipt.
    if (!holds(pending_) && !holds(owned_)) holds(consumed_);
    return product;
}

// The caller holds mutex_. The due time is absolute, a negative delay counts as zero, and the job
// waits for a Step in any case, so a listener is not called from within the call that caused it.
void SimStore::Schedule(double delay, std::function<void()> run) {
    jobs_.push_back(
        Job{engine::Time::unscaledTimeAsDouble() + std::max(0.0, delay), std::move(run)});
}

// May be called again: listener, store type and product list are replaced and the start-up runs
// anew. The listener is held weakly, so the store does not keep the game's object alive.
void SimStore::Initialize(std::weak_ptr<sdk::store::StoreListener> listener,
                          std::vector<sdk::store::ProductDefinition> products) {
    std::lock_guard lock(mutex_);
    // The platform fixes store_, which later selects the receipt format and the product details. A
    // platform not listed here counts as NotSpecified.
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::IPhonePlayer:
        case engine::RuntimePlatform::OSXPlayer:
            store_ = AppStore::AppleAppStore;
            break;
        case engine::RuntimePlatform::Android:
            store_ = AppStore::GooglePlay;
            break;
        default:
            store_ = AppStore::NotSpecified;
            break;
    }
    listener_ = std::move(listener);
    products_.clear();
    for (auto& definition : products) {
        // If an id is requested twice the first definition is kept, so that each id has one
        // in_flight flag.
        const bool known = std::any_of(products_.begin(), products_.end(), [&](const auto& p) {
            return p.definition.id == definition.id;
        });
        if (!known) products_.push_back(ProductState{std::move(definition), false});
    }
    // Until the job below has run, InitiatePurchase answers with PurchasingUnavailable.
    initialized_ = false;
    initializing_ = true;
    Schedule(settings_.init_delay, [this] {
        std::weak_ptr<sdk::store::StoreListener> weak;
        std::optional<InitializationFailureReason> failure;
        std::string message;
        std::vector<Purchase> redeliver;
        {
            // Everything the listener needs is copied under the lock, and the listener is called
            // after the block. It can then use store methods, which take mutex_ themselves.
            // Settings changed during the delay are the ones that count here.
            std::lock_guard inner(mutex_);
            initializing_ = false;
            weak = listener_;
            failure = settings_.init_failure;
            message = settings_.init_message;
            if (!failure) {
                // Without a scripted failure, at least one requested product must be available in
                // the settings. An empty request therefore fails with NoProductsAvailable.
                const bool any = std::any_of(products_.begin(), products_.end(), [&](auto& p) {
                    const ProductEntry* entry = SpecOf(p.definition.id);
                    return entry != nullptr && entry->available;
                });
                if (!any) failure = InitializationFailureReason::NoProductsAvailable;
            }
            initialized_ = !failure;
            // A copy, because a listener that completes a purchase makes FinishTransaction erase
            // it from pending_ while the loop below is still running.
            if (initialized_) redeliver = pending_;
            ++deliveries_;
        }
        auto target = weak.lock();
        // With the listener gone nothing is handed over; the pending purchases stay in the list
        // for the next Initialize.
        if (!target) return;
        if (failure) {
            target->OnInitializeFailed(*failure, message);
            return;
        }
        target->OnInitialized();
        // A phone's store hands unfinished purchases over again at every start.
        for (const Purchase& p : redeliver) DeliverProcessed(p);
    });
}

bool SimStore::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

// Finds only ids that were passed to Initialize, even if the settings know more. The result is a
// snapshot and does not follow later purchases.
std::optional<Product> SimStore::WithID(std::string_view id) const {
    std::lock_guard lock(mutex_);
    for (const ProductState& p : products_) {
        if (p.definition.id == id) return MakeProduct(p);
    }
    return std::nullopt;
}

std::vector<Product> SimStore::All() const {
    std::lock_guard lock(mutex_);
    std::vector<Product> out;
    for (const ProductState& p : products_) out.push_back(MakeProduct(p));
    return out;
}

void SimStore::FailPurchase(const std::string& id, PurchaseFailureReason reason,
                            std::string message) {
    std::weak_ptr<sdk::store::StoreListener> weak;
    Product product;
    {
        std::lock_guard lock(mutex_);
        weak = listener_;
        // Starting with the bare id gives the listener something to go by when the product was not
        // among those requested.
        product.definition.id = id;
        for (ProductState& p : products_) {
            if (p.definition.id == id) {
                p.in_flight = false;
                product = MakeProduct(p);
            }
        }
        // Stored before the listener is called, so that OnPurchaseFailed can already ask
        // LastPurchaseFailureDescription for the details.
        last_failure_ = sdk::store::PurchaseFailureDescription{id, reason, std::move(message),
                                                               StoreErrorCode(reason)};
        ++deliveries_;
    }
    if (auto target = weak.lock()) target->OnPurchaseFailed(product, reason);
}

// Returns at once and reports each refusal later through OnPurchaseFailed. The checks go from the
// store to the product to its purchases, and the first that applies gives the reason.
void SimStore::InitiatePurchase(std::string_view id_view) {
    // The job runs after the caller's view may have ended, so the id is copied first.
    const std::string id(id_view);
    std::lock_guard lock(mutex_);
    const double delay = settings_.purchase_delay;
    // Wraps a refusal in a job without delay, which puts it on the store thread at a later Step
    // like any other result. The mutex is already held, as Schedule expects.
    auto fail_later = [&](PurchaseFailureReason reason, std::string message) {
        Schedule(0, [this, id, reason, message = std::move(message)] {
            FailPurchase(id, reason, message);
        });
    };
    if (!initialized_)
        return fail_later(PurchaseFailureReason::PurchasingUnavailable,
                          "The store is not initialised.");
    ProductState* state = nullptr;
    for (ProductState& p : products_) {
        if (p.definition.id == id) state = &p;
    }
    const ProductEntry* entry = SpecOf(id);
    if (state == nullptr || entry == nullptr || !entry->available)
        return fail_later(PurchaseFailureReason::ProductUnavailable, "Item unavailable.");
    const bool pending = std::any_of(pending_.begin(), pending_.end(),
                                     [&](const Purchase& p) { return p.id == id; });
    // Two stages of the same purchase: in_flight covers the time until RunPurchase, and the entry
    // in pending_ covers the time from then until the game confirms it.
    if (state->in_flight || pending)
        return fail_later(PurchaseFailureReason::ExistingPurchasePending,
                          "A purchase of this item is not finished yet.");
    const bool owned =
        std::any_of(owned_.begin(), owned_.end(), [&](const Purchase& p) { return p.id == id; });
    // A consumable can be bought again even if it is in owned_, where FinishTransaction puts it
    // when its definition was not known at that moment.
    if (owned && state->definition.type != ProductType::Consumable)
        return fail_later(PurchaseFailureReason::DuplicateTransaction, "Item already owned.");
    state->in_flight = true;
    Schedule(delay, [this, id] { RunPurchase(id); });
}

std::string SimStore::ReceiptFor(const Purchase& purchase) const {
    // The shape a phone's store gives: on Android the payload is JSON text again, carrying the
    // purchase data and its signature; elsewhere an opaque text.
    std::string payload = "sim:" + purchase.id + ":" + purchase.transaction_id;
    // On Android the texts are nested: Payload is JSON text whose "json" member is JSON text once
    // more, so a reader parses three times. Elsewhere a purchase of "gems" has a payload like
    // "sim:gems:SIM.00000001".
    if (store_ == AppStore::GooglePlay) {
        const json data{
            {"orderId", purchase.transaction_id}, {"productId", purchase.id}, {"purchaseState", 0}};
        payload = json{{"json", data.dump()}, {"signature", "sim-signature"}}.dump();
    }
    return json{{"Store", sdk::store::NameOf(store_)},
                {"TransactionID", purchase.transaction_id},
                {"Payload", payload}}
        .dump();
}

// Settles the purchase when its delay has ended, on the store thread. The decision and the record
// are made under the lock, the report to the listener after it.
void SimStore::RunPurchase(const std::string& id) {
    Outcome outcome;
    Purchase purchase;
    {
        std::lock_guard lock(mutex_);
        auto queued = next_outcomes_.find(id);
        // Each purchase uses up one queued outcome. With cancel and then success queued, the first
        // attempt is cancelled, the second succeeds and the third goes by the settings entry
        // again.
        if (queued != next_outcomes_.end() && !queued->second.empty()) {
            outcome = queued->second.front();
            queued->second.pop_front();
        } else if (const ProductEntry* entry = SpecOf(id)) {
            outcome = entry->outcome;
        }
        if (outcome.kind == OutcomeKind::Success) {
            char tid[32];
            // Padded to eight digits, so 1 gives "SIM.00000001"; a larger number simply gets
            // longer and still fits the buffer. SaveState below stores the raised counter, so an
            // id is not given out again after a restart.
            std::snprintf(tid, sizeof tid, "SIM.%08" PRId64, next_transaction_++);
            purchase.id = id;
            purchase.transaction_id = tid;
            // Comes after the transaction id is set, because the receipt contains it.
            purchase.receipt = ReceiptFor(purchase);
            // Kept before anyone hears of it: a program killed from here on gets it again.
            pending_.push_back(purchase);
            for (ProductState& p : products_) {
                if (p.definition.id == id) p.in_flight = false;
            }
            SaveState();
        }
    }
    switch (outcome.kind) {
        case OutcomeKind::Success:
            DeliverProcessed(purchase);
            break;
        case OutcomeKind::Cancel:
            FailPurchase(id, PurchaseFailureReason::UserCancelled, "The user cancelled.");
            break;
        default:
            FailPurchase(id, outcome.reason, "The purchase failed.");
            break;
    }
}

// The common way to the listener for new purchases, for unfinished ones at start-up and for
// restored ones. If ProcessPurchase does not answer Complete, the purchase stays as it is until
// ConfirmPendingPurchase.
void SimStore::DeliverProcessed(const Purchase& purchase) {
    std::weak_ptr<sdk::store::StoreListener> weak;
    Product product;
    {
        std::lock_guard lock(mutex_);
        weak = listener_;
        product.definition.id = purchase.id;
        for (const ProductState& p : products_) {
            if (p.definition.id == purchase.id) product = MakeProduct(p);
        }
        // MakeProduct picks a purchase by product id and may find another one, for instance a
        // pending one during a restore. The two fields are therefore set to the purchase being
        // delivered.
        product.receipt = purchase.receipt;
        product.transactionID = purchase.transaction_id;
        ++deliveries_;
    }
    auto target = weak.lock();
    if (!target) return;
    if (target->ProcessPurchase(product) == ProcessingResult::Complete)
        FinishTransaction(purchase.id, purchase.transaction_id);
}

void SimStore::FinishTransaction(const std::string& id, const std::string& transaction_id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Purchase& p) {
        return p.id == id && p.transaction_id == transaction_id;
    });
    if (it == pending_.end()) return;  // finished before (a restore or a second confirmation)
    // Refers to owned_ or consumed_ and so never to pending_, which is why adding to it leaves the
    // iterator usable until the erase.
    std::vector<Purchase>& kept = IsDurable(id) ? owned_ : consumed_;
    // Keeps one purchase per product in the list: the new one takes the place of an older one, and
    // OwnedPurchases does not name an id twice.
    std::erase_if(kept, [&](const Purchase& p) { return p.id == id; });
    kept.push_back(*it);
    pending_.erase(it);
    SaveState();
}

void SimStore::ConfirmPendingPurchase(std::string_view id, std::string_view transaction_id) {
    FinishTransaction(std::string(id), std::string(transaction_id));
}

// Hands each owned purchase to ProcessPurchase again and calls done after the last. Whether the
// store is initialised is checked when the delay ends, not at the call.
void SimStore::RestoreTransactions(sdk::store::RestoreCallback done) {
    std::lock_guard lock(mutex_);
    Schedule(settings_.restore_delay, [this, done = std::move(done)] {
        bool initialized = false;
        std::vector<Purchase> owned;
        {
            std::lock_guard inner(mutex_);
            initialized = initialized_;
            // The loop runs over a copy, because the listener is called without the lock and
            // owned_ may change in the meantime.
            owned = owned_;
            ++deliveries_;
        }
        if (!initialized) {
            if (done) done(false, "The store is not initialised.");
            return;
        }
        for (const Purchase& p : owned) DeliverProcessed(p);
        if (done) done(true, "");
    });
}

std::map<std::string, std::string> SimStore::ProductDetails() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> out;
    // Only the Apple store answers here; for Google Play the same information travels in each
    // product's metadata, and on other platforms the map is empty.
    if (store_ != AppStore::AppleAppStore) return out;
    for (const ProductState& p : products_) {
        if (const ProductEntry* entry = SpecOf(p.definition.id))
            out[p.definition.id] = DetailsJson(*entry, true);
    }
    return out;
}

bool SimStore::HasTransactionHistory() const {
    std::lock_guard lock(mutex_);
    return settings_.transaction_history;
}

std::optional<sdk::store::PurchaseFailureDescription> SimStore::LastPurchaseFailureDescription()
    const {
    std::lock_guard lock(mutex_);
    return last_failure_;
}

// Applies each good field even when others are bad, so false can also mean that part of the text
// is in force. A text that is not an object changes nothing.
bool SimStore::ApplySettingsJson(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) {
        engine::Log::Error("SimStore: the store settings are not a JSON object.");
        return false;
    }
    std::lock_guard lock(mutex_);
    std::string problems;
    bool ok = ReadNumber(j, "init_delay", settings_.init_delay, problems);
    ok &= ReadNumber(j, "purchase_delay", settings_.purchase_delay, problems);
    ok &= ReadNumber(j, "restore_delay", settings_.restore_delay, problems);
    ok &= ReadBool(j, "transaction_history", settings_.transaction_history, problems);
    ok &= ReadBool(j, "wait_for_delivery", settings_.wait_for_delivery, problems);
    std::string failure;
    // Three cases: a missing key keeps the scripted failure, an empty text or null removes it, and
    // a name sets it if it is known.
    if (ReadText(j, "init_failure", failure, problems) && j.contains("init_failure")) {
        if (failure.empty()) {
            settings_.init_failure.reset();
        } else if (auto reason = sdk::store::ParseInitializationFailureReason(failure)) {
            settings_.init_failure = reason;
        } else {
            problems += " unknown init_failure '" + failure + "';";
            ok = false;
        }
    }
    ok &= ReadText(j, "init_message", settings_.init_message, problems);
    if (auto it = j.find("products"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) {
            problems += " 'products' is not a list;";
            ok = false;
        } else {
            // The new list is built aside and then replaces the old one, so an empty list removes
            // all products and a missing key keeps them. A bad product is left out while the
            // others go in.
            std::vector<ProductEntry> products;
            for (const json& item : *it) {
                ProductEntry entry;
                if (ReadProduct(item, entry, problems)) {
                    products.push_back(std::move(entry));
                } else {
                    ok = false;
                }
            }
            settings_.products = std::move(products);
        }
    }
    if (!ok) engine::Log::Error("SimStore: store settings:" + problems);
    return ok;
}

void SimStore::SetSettings(Settings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

Settings SimStore::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Adds to a queue per product, from which RunPurchase takes the front. The id is not checked, so
// outcomes can be queued before Initialize.
void SimStore::SetNextOutcome(std::string_view id, Outcome outcome) {
    std::lock_guard lock(mutex_);
    auto it = next_outcomes_.find(id);
    if (it == next_outcomes_.end())
        it = next_outcomes_.emplace(std::string(id), std::deque<Outcome>{}).first;
    it->second.push_back(outcome);
}

std::vector<Purchase> SimStore::OwnedPurchases() const {
    std::lock_guard lock(mutex_);
    return owned_;
}

std::vector<Purchase> SimStore::PendingPurchases() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

// Only moves the due times; the jobs still run through the next Step. As all times become equal,
// they run in the order they were queued, even if one had a shorter delay than another.
void SimStore::FinishDelaysNow() {
    std::lock_guard lock(mutex_);
    for (Job& job : jobs_) job.due = 0;
}

int SimStore::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

// ---- [SECTION] Delivery thread ------------------------------------------------------------

void SimStore::Step(double now) {
    std::unique_lock lock(mutex_);
    now_ = now;
    // Due jobs in the order they were scheduled (stable: equal times keep their order).
    std::vector<Job> due;
    // Puts the jobs that must wait in front and the due ones behind split, each group in its old
    // order. At 1.0, the due times 1.5, 0.2 and 1.0 leave 1.5 waiting and take out 0.2 and 1.0.
    auto split = std::stable_partition(jobs_.begin(), jobs_.end(),
                                       [now](const Job& job) { return job.due > now + 1e-9; });
    for (auto it = split; it != jobs_.end(); ++it) due.push_back(std::move(*it));
    jobs_.erase(split, jobs_.end());
    if (due.empty()) return;
    // The thread starts with the first due job, so a store that is not used does not create one.
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
    // After a long frame several jobs may be due at once. Sorting by due time runs one due at 1.2
    // before one due at 1.4, whichever was queued first.
    std::stable_sort(due.begin(), due.end(),
                     [](const Job& a, const Job& b) { return a.due < b.due; });
    for (Job& job : due) work_.push_back(std::move(job.run));
    worker_cv_.notify_one();
    if (settings_.wait_for_delivery) {
        // Waiting releases mutex_, which the jobs need. An empty queue is not enough, since the
        // last job has left it while it is still running; busy_ covers that time. With this
        // setting on, a listener must not wait for the main thread.
        done_cv_.wait(lock, [this] { return (work_.empty() && busy_ == 0) || stopping_; });
    }
}

// False until Step has started the worker, because the id of an empty thread object equals that of
// no running thread.
bool SimStore::OnStoreThread() const { return std::this_thread::get_id() == worker_.get_id(); }

void SimStore::WorkerLoop() {
    engine::MainThread::SetThreadOrigin(engine::MainThread::kOriginStoreSdk);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition covers wake-ups without cause and work that was queued before the worker
        // began to wait.
        worker_cv_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (stopping_) return;
        std::function<void()> run = std::move(work_.front());
        work_.pop_front();
        // Raised before the lock is released; otherwise Step could find the queue empty and busy_
        // at zero while the job has not even begun.
        ++busy_;
        // Jobs take mutex_ themselves and call the listener, so they run without it.
        lock.unlock();
        // An exception leaving the thread function would end the process. Caught here, it costs
        // only the failing callback, and busy_ is still lowered below so that Step does not wait
        // for ever.
        try {
            run();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("SimStore: a store callback failed: ") + e.what());
        } catch (...) {
            engine::Log::Error("SimStore: a store callback failed");
        }
        lock.lock();
        --busy_;
        if (work_.empty() && busy_ == 0) done_cv_.notify_all();
    }
}

// ---- [SECTION] Installation ---------------------------------------------------------------

namespace {

// The store the frame loop steps: the one most recently installed, also when a test wraps it in
// another implementation before installing that.
std::weak_ptr<SimStore>& Latest() {
    // A weak pointer, so that the frame loop does not keep a store alive that its owners have
    // dropped.
    static std::weak_ptr<SimStore> latest;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { Latest().reset(); });
    (void)registered;
    return latest;
}

void Hook() {
    // The shared pointer held during Step keeps the store in existence until the step is over,
    // even if a callback drops the last other owner. Without a store the frame does nothing.
    if (auto store = Installed()) store->Step(engine::Time::unscaledTimeAsDouble());
}

}  // namespace

std::shared_ptr<SimStore> Install(std::string state_file) {
    // Registered once per process. The hook looks up the current store each frame, so a further
    // Install needs no hook of its own.
    static const bool hooked = [] {
        // Results are handed over at the end of a frame, so what the listener posts to the
        // next-frame queue runs on the frame after.
        engine::World::RegisterSystem(engine::FramePhase::EndOfFrame, &Hook);
        return true;
    }();
    (void)hooked;
    auto store = std::make_shared<SimStore>(std::move(state_file));
    // The settings are in place before the SDK gets the store, so the first Initialize already
    // uses them. Without the resource the built-in values stay.
    if (auto text = engine::Resources::LoadText("StoreSettings")) store->ApplySettingsJson(*text);
    // Replaces the store stepped so far. Jobs still waiting in the earlier one are no longer
    // brought to their turn by the frame loop.
    Latest() = store;
    sdk::store::Store::Install(store);
    return store;
}

std::shared_ptr<SimStore> Installed() { return Latest().lock(); }

// Runs a text command for the simulated store and answers with a text that begins with "ok" or
// "error". Words are split at white space, so "outcome gems cancel" makes the next purchase of
// "gems" end as cancelled.
std::string RunCommand(std::string_view arguments) {
    std::vector<std::string> words;
    std::istringstream in{std::string(arguments)};
    for (std::string word; in >> word;) words.push_back(word);
    auto store = Installed();
    if (!store) return "error no simulated store";
    if (words.empty()) return "error usage: store outcome|owned|pending|finish";
    const std::string& verb = words[0];
    if (verb == "outcome") {
        if (words.size() != 3) return "error usage: store outcome ID OUTCOME";
        const auto outcome = Outcome::Parse(words[2]);
        if (!outcome) return "error unknown outcome " + words[2];
        store->SetNextOutcome(words[1], *outcome);
        return "ok";
    }
    if (verb == "owned" || verb == "pending") {
        std::string answer = "ok";
        const bool owned = verb == "owned";
        // Owned products are listed by id alone, pending ones with their transaction id, as in "ok
        // gems:SIM.00000001", because a confirmation needs both. An empty list gives just "ok".
        for (const Purchase& p : owned ? store->OwnedPurchases() : store->PendingPurchases())
            answer += " " + (owned ? p.id : p.id + ":" + p.transaction_id);
        return answer;
    }
    if (verb == "finish") {
        // Answers before the results are there: the jobs are only marked as due and reach the
        // listener after the next Step.
        store->FinishDelaysNow();
        return "ok";
    }
    return "error unknown store command " + verb;
}

}  // namespace sim::store
