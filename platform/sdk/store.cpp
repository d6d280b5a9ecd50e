/*
 * Forwards the store's static calls to one shared implementation and converts its enums to and
 * from names. Each forwarded call takes its own shared pointer through Installed, which holds the
 * lock only for the copy, so the implementation runs unlocked and survives a concurrent Install
 * until the call is done. With nothing installed, queries give neutral answers, while Initialize
 * and RestoreTransactions report failure on the caller's thread if there is anyone to tell.
 */
#include "sdk/store.h"

#include <mutex>

#include "engine/core/static_reset.h"

namespace sdk::store {

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<StoreImplementation> implementation;
};

// The hook is registered on first use, once per process. It uninstalls through Store::Install, so
// a reset also releases the old implementation outside the lock.
Slot& TheSlot() {
    static Slot slot;
    static const bool registered = engine::StaticReset::Register(engine::StaticReset::Layer::Sdk,
                                                                 [] { Store::Install(nullptr); });
    (void)registered;
    return slot;
}

// The value itself is the index, so names must follow the enum's numbering from 0 without gaps:
// PaymentDeclined is 5 and picks the sixth entry. A value outside the list, such as 9 or -1,
// becomes "9" or "-1".
template <typename E>
std::string Named(E value, std::initializer_list<const char*> names) {
    const auto index = static_cast<std::int64_t>(value);
    if (index >= 0 && index < static_cast<std::int64_t>(names.size()))
        return *(names.begin() + index);
    return std::to_string(index);
}

// Used for both writing and parsing, so a name produced by NameOf reads back as the same value.
// The order must match PurchaseFailureReason.
constexpr std::initializer_list<const char*> kPurchaseFailureNames = {
    "PurchasingUnavailable", "ExistingPurchasePending", "ProductUnavailable",   "SignatureInvalid",
    "UserCancelled",         "PaymentDeclined",         "DuplicateTransaction", "Unknown"};
constexpr std::initializer_list<const char*> kInitFailureNames = {
    "PurchasingUnavailable", "NoProductsAvailable", "AppNotKnown"};

// Inverse of Named for listed names: the comparison is exact and case-sensitive, and the position
// becomes the value, so "UserCancelled" gives 4. The number text Named writes for an unlisted
// value is not read back and gives nullopt.
template <typename E>
std::optional<E> ParseNamed(std::string_view name, std::initializer_list<const char*> names) {
    int index = 0;
    for (const char* member : names) {
        if (name == member) return static_cast<E>(index);
        ++index;
    }
    return std::nullopt;
}

}  // namespace

std::string NameOf(ProductType value) {
    return Named(value, {"Consumable", "NonConsumable", "Subscription"});
}
std::string NameOf(InitializationFailureReason value) { return Named(value, kInitFailureNames); }
std::string NameOf(PurchaseFailureReason value) { return Named(value, kPurchaseFailureNames); }
std::string NameOf(AppStore value) {
    return Named(value, {"NotSpecified", "GooglePlay", "AppleAppStore"});
}

// An unrecognised name gives nullopt, which is distinct from the name "Unknown", a real member
// with value 7.
std::optional<PurchaseFailureReason> ParsePurchaseFailureReason(std::string_view name) {
    return ParseNamed<PurchaseFailureReason>(name, kPurchaseFailureNames);
}

std::optional<InitializationFailureReason> ParseInitializationFailureReason(std::string_view name) {
    return ParseNamed<InitializationFailureReason>(name, kInitFailureNames);
}

void Store::Install(std::shared_ptr<StoreImplementation> implementation) {
    std::shared_ptr<StoreImplementation> old;
    {
        Slot& slot = TheSlot();
        std::lock_guard lock(slot.mutex);
        old = std::move(slot.implementation);
        slot.implementation = std::move(implementation);
    }
    // The old one is released outside the lock: its destructor may join its thread.
}

bool Store::IsInstalled() { return Installed() != nullptr; }

std::shared_ptr<StoreImplementation> Store::Installed() {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    return slot.implementation;
}

AppStore Store::activeStore() {
    auto impl = Installed();
    return impl ? impl->activeStore() : AppStore::NotSpecified;
}

void Store::Initialize(std::weak_ptr<StoreListener> listener,
                       std::vector<ProductDefinition> products) {
    if (auto impl = Installed()) {
        impl->Initialize(std::move(listener), std::move(products));
    } else if (auto l = listener.lock()) {
        // Runs before Initialize returns, and l keeps the listener alive meanwhile. A listener
        // that has already expired hears nothing.
        l->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable,
                              "No store is installed.");
    }
}

bool Store::IsInitialized() {
    auto impl = Installed();
    return impl && impl->IsInitialized();
}

std::optional<Product> Store::WithID(std::string_view id) {
    auto impl = Installed();
    return impl ? impl->WithID(id) : std::nullopt;
}

std::vector<Product> Store::All() {
    auto impl = Installed();
    return impl ? impl->All() : std::vector<Product>{};
}

void Store::InitiatePurchase(std::string_view id) {
    // Without a store the request is dropped silently: no listener is known here to report a
    // failure to.
    if (auto impl = Installed()) impl->InitiatePurchase(id);
}

void Store::ConfirmPendingPurchase(std::string_view id, std::string_view transaction_id) {
    if (auto impl = Installed()) impl->ConfirmPendingPurchase(id, transaction_id);
}

void Store::RestoreTransactions(RestoreCallback done) {
    if (auto impl = Installed()) {
        impl->RestoreTransactions(std::move(done));
    } else if (done) {
        // Reached only with a non-empty callback, since calling an empty std::function throws.
        done(false, "No store is installed.");
    }
}

std::map<std::string, std::string> Store::ProductDetails() {
    auto impl = Installed();
    return impl ? impl->ProductDetails() : std::map<std::string, std::string>{};
}

bool Store::HasTransactionHistory() {
    auto impl = Installed();
    return impl && impl->HasTransactionHistory();
}

std::optional<PurchaseFailureDescription> Store::LastPurchaseFailureDescription() {
    auto impl = Installed();
    return impl ? impl->LastPurchaseFailureDescription() : std::nullopt;
}

}  // namespace sdk::store
