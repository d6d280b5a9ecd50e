#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The store purchasing SDK as the framework sees it: products registered by id and type, an
// asynchronous initialisation, purchases that are processed or fail with a reason, pending
// purchases that the game confirms once it has granted them, and the Apple extension (restore,
// product details). A store calls its listener on a thread of its own, never on the main thread,
// so a listener only hands results on to the main thread.
//
// Store is a static facade over the one installed StoreImplementation; without one every call
// answers "no store" (not initialised, nothing found) and initialisation fails with
// PurchasingUnavailable. The installed implementation is dropped by engine::StaticReset.
namespace sdk::store {

// Numbered as the framework numbers its product types.
enum class ProductType : std::int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

enum class InitializationFailureReason : std::int32_t {
    PurchasingUnavailable = 0,  // billing switched off on the device
    NoProductsAvailable = 1,    // none of the registered products is sold
    AppNotKnown = 2,            // the store does not know this application
};

enum class PurchaseFailureReason : std::int32_t {
    PurchasingUnavailable = 0,
    ExistingPurchasePending = 1,
    ProductUnavailable = 2,
    SignatureInvalid = 3,
    UserCancelled = 4,
    PaymentDeclined = 5,
    DuplicateTransaction = 6,
    Unknown = 7,
};

// What the listener answers for a processed purchase: Complete lets the store finish the
// transaction at once; Pending keeps it open until ConfirmPendingPurchase, and the store delivers
// it again at the next initialisation until then.
enum class ProcessingResult : std::int32_t { Complete = 0, Pending = 1 };

enum class AppStore : std::int32_t { NotSpecified = 0, GooglePlay = 1, AppleAppStore = 2 };

// Member names ("UserCancelled", "GooglePlay"...); the number for a value that is no member.
[[nodiscard]] std::string NameOf(ProductType value);
[[nodiscard]] std::string NameOf(InitializationFailureReason value);
[[nodiscard]] std::string NameOf(PurchaseFailureReason value);
[[nodiscard]] std::string NameOf(AppStore value);
[[nodiscard]] std::optional<PurchaseFailureReason> ParsePurchaseFailureReason(
    std::string_view name);
[[nodiscard]] std::optional<InitializationFailureReason> ParseInitializationFailureReason(
    std::string_view name);

struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
};

// The store's texts and price of a product. The price is in millionths of the currency unit,
// never a binary float.
struct ProductMetadata {
    std::int64_t localizedPriceMicros = 0;
    std::string localizedPriceString;
    std::string localizedTitle;
    std::string localizedDescription;
    std::string isoCurrencyCode;
    // Google Play: the product's raw details JSON (empty on other stores).
    std::string googleOriginalJson;
};

struct Product {
    ProductDefinition definition;
    ProductMetadata metadata;
    bool hasMetadata = false;
    bool availableToPurchase = false;
    // Set while the store holds a purchase of the product (an owned non-consumable or
    // subscription, or the purchase being processed).
    std::string receipt;
    std::string transactionID;

    [[nodiscard]] bool hasReceipt() const { return !receipt.empty(); }
};

// The transaction-history extension's account of the last failed purchase.
struct PurchaseFailureDescription {
    std::string productId;
    PurchaseFailureReason reason = PurchaseFailureReason::Unknown;
    std::string message;
    std::string storeSpecificErrorCode;  // the store's own name of the error
};

// Called on the store's thread; implementations must not touch main-thread state directly.
class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized() = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason,
                                    const std::string& message) = 0;
    virtual ProcessingResult ProcessPurchase(const Product& product) = 0;
    virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
};

// success and a message (may be empty); called on the store's thread.
using RestoreCallback = std::function<void(bool success, const std::string& message)>;

// What a store implementation provides. Calls come from the main thread; results go to the
// listener on the store's thread. Queries may be called from any thread.
class StoreImplementation {
public:
    virtual ~StoreImplementation() = default;

    [[nodiscard]] virtual AppStore activeStore() const = 0;
    // Starts initialising with these products; the listener is held weakly.
    virtual void Initialize(std::weak_ptr<StoreListener> listener,
                            std::vector<ProductDefinition> products) = 0;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    [[nodiscard]] virtual std::optional<Product> WithID(std::string_view id) const = 0;
    [[nodiscard]] virtual std::vector<Product> All() const = 0;
    virtual void InitiatePurchase(std::string_view id) = 0;
    virtual void ConfirmPendingPurchase(std::string_view id, std::string_view transaction_id) = 0;
    // Apple extension: delivers owned purchases again as processed purchases, then calls back.
    virtual void RestoreTransactions(RestoreCallback done) = 0;
    // Apple extension: the product-details dictionary, product id to its details JSON.
    [[nodiscard]] virtual std::map<std::string, std::string> ProductDetails() const = 0;
    // Transaction-history extension; false when the store has none.
    [[nodiscard]] virtual bool HasTransactionHistory() const = 0;
    [[nodiscard]] virtual std::optional<PurchaseFailureDescription> LastPurchaseFailureDescription()
        const = 0;
};

// The static entry points. Install and the calls from the main thread; queries from any thread.
class Store {
public:
    Store() = delete;

    // Installs the implementation the program or a test assembled (null uninstalls).
    static void Install(std::shared_ptr<StoreImplementation> implementation);
    [[nodiscard]] static bool IsInstalled();
    [[nodiscard]] static std::shared_ptr<StoreImplementation> Installed();

    [[nodiscard]] static AppStore activeStore();
    // Without an implementation the listener hears OnInitializeFailed(PurchasingUnavailable)
    // at once.
    static void Initialize(std::weak_ptr<StoreListener> listener,
                           std::vector<ProductDefinition> products);
    [[nodiscard]] static bool IsInitialized();
    [[nodiscard]] static std::optional<Product> WithID(std::string_view id);
    [[nodiscard]] static std::vector<Product> All();
    static void InitiatePurchase(std::string_view id);
    static void ConfirmPendingPurchase(std::string_view id, std::string_view transaction_id);
    // Without an implementation: answered false at once.
    static void RestoreTransactions(RestoreCallback done);
    [[nodiscard]] static std::map<std::string, std::string> ProductDetails();
    [[nodiscard]] static bool HasTransactionHistory();
    [[nodiscard]] static std::optional<PurchaseFailureDescription> LastPurchaseFailureDescription();
};

}  // namespace sdk::store
