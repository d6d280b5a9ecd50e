/*
 * Connects the billing manager to the store SDK in both directions. InitProvider offers a provider
 * to the manager and hands the product definitions to the store. The store's callbacks then report
 * readiness and purchase results, while the manager's requests look products up by sku and start
 * purchases or restores. The initialized_ flag gates those requests: until the queued part of
 * OnInitialized has run, they are refused with a warning and an empty or failed answer.
 */
#include "purchases/store_iap_provider.h"

#include <vector>

#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/next_frame_call.h"
#include "engine/core/component_registry.h"
#include "engine/core/startup.h"
#include "engine/input/device.h"
#include "purchases/products.h"
#include "purchases/purchase_buttons.h"
#include "purchases/purchase_progress_indicator.h"

namespace Brumo::IAP {

namespace {

bool IsIPhone() { return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer; }

void ProviderWarn(std::string_view text) { BrumoDebugExtensions::Warning(BrumoDebug::IAB, text); }

constexpr const char* kNotInitialised =
    "Store data was requested before the store service was initialized.";

}  // namespace

void RegisterProductsEnumeration() {
    // The names are collected when the enumeration is asked for, not at registration.
    ProductProperties::SetProductsEnumeration([] {
        std::vector<std::string> names;
        for (const auto& [value, name] : MembersOf<Products>().all()) names.push_back(name);
        return names;
    });
}

void RegisterPurchasesInitialisers() {
    RegisterProductsEnumeration();
    // The purchase components by class name, for content that names them.
    engine::ComponentRegistry::Register<InAppPurchaseButton>("InAppPurchaseButton");
    engine::ComponentRegistry::Register<PurchaseButton>("PurchaseButton");
    engine::ComponentRegistry::Register<IAPPriceText>("IAPPriceText");
    engine::ComponentRegistry::Register<PurchaseAdsButton>("PurchaseAdsButton");
    engine::ComponentRegistry::Register<RestorePurchaseButton>("RestorePurchaseButton");
    BillingManagerBase::RegisterHiddenMenuPage();
    // Nothing is started here; both initialisers are only queued for the phase after the first
    // scene.
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene,
                              "StoreIAPProvider.InitProvider", &StoreIAPProvider::InitProvider);
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene,
                              "PurchaseProgressIndicator.StaticAwake",
                              &PurchaseProgressIndicator::StaticAwake);
}

void StoreIAPProvider::InitProvider() {
    AwakeStatic::Done("StoreIAPProvider");
    // Has to be owned by a shared_ptr, because weak_from_this below and in OnInitialized yields an
    // empty pointer otherwise.
    auto provider = std::make_shared<StoreIAPProvider>();
    // A refused provider ends here, before the store is given a product or a listener.
    if (!TryInit(provider)) return;
    std::vector<sdk::store::ProductDefinition> definitions;
    for (const ProductProperties& p : BillingManagerBase::Products_SKU()) {
        // The store refuses an empty id or an unknown type; such an entry is left out instead.
        if (p.sku.empty()) {
            DebugLog("Product " + p.product + " has no sku and is not registered.", true);
            continue;
        }
        if (p.type != ProductType::Consumable && p.type != ProductType::NonConsumable &&
            p.type != ProductType::Subscription) {
            DebugLog("Product " + p.product + " has an unknown type " + ProductTypeName(p.type) +
                         " and is not registered.",
                     true);
            continue;
        }
        DebugLog("Initialize product " + p.sku + " as " + ProductTypeName(p.type), false);
        // The type is carried over by its numeric value, so the three accepted types must have the
        // same numbers in both enums. Changing the order of one enum alone would register products
        // under the wrong type.
        definitions.push_back(
            {p.sku, static_cast<sdk::store::ProductType>(static_cast<std::int32_t>(p.type))});
    }
    // The store gets only a weak reference, so it does not keep the provider alive.
    sdk::store::Store::Initialize(provider->weak_from_this(), std::move(definitions));
}

std::string StoreIAPProvider::StoreName() {
    return sdk::store::NameOf(sdk::store::Store::activeStore());
}

// ---- Store listener (the store's thread): everything moves to the next frame -------------

void StoreIAPProvider::OnInitialized() {
    // The queued action may outlive the provider, so it holds a weak reference and does nothing if
    // the provider is gone by then.
    std::weak_ptr<StoreIAPProvider> weak = weak_from_this();
    NextFrameCall::Add(engine::Action([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Set inside the queued action so that the flag is written and read on the main thread
        // only and needs no lock.
        self->initialized_ = true;
        DebugLog("Store initialization succeeded: " + StoreName(), false);
    }));
}

void StoreIAPProvider::OnInitializeFailed(sdk::store::InitializationFailureReason reason,
                                          const std::string& message) {
    // Reason and message are captured by value because the action runs after this call has
    // returned. The provider itself is not needed: initialized_ simply stays false, and later
    // requests keep being refused.
    NextFrameCall::Add(engine::Action([reason, message] {
        using R = sdk::store::InitializationFailureReason;
        // Has no default: a reason outside these three logs just the store's message, if there is
        // one.
        switch (reason) {
            case R::PurchasingUnavailable:
                DebugLog("Store " + StoreName() +
                             " initialization failed: Billing disabled in device settings",
                         true);
                break;
            case R::AppNotKnown:
                DebugLog("Store " + StoreName() +
                             " initialization failed: Is your App correctly uploaded on the "
                             "relevant publisher console?",
                         true);
                break;
            case R::NoProductsAvailable:
                DebugLog("No products available for purchase!", false);
                break;
        }
        if (!message.empty()) DebugLog(message, true);
    }));
}

sdk::store::ProcessingResult StoreIAPProvider::ProcessPurchase(const sdk::store::Product& product) {
    // Copied out of the product because the confirmation callback below runs later, when the
    // reference may no longer be valid.
    const std::string id = product.definition.id;
    const std::string transaction = product.transactionID;
    // Without a transaction id there is nothing to confirm later, so the purchase is passed on
    // without a callback and reported as complete straight away.
    if (transaction.empty()) {
        PurchaseSucceded(id);
        return sdk::store::ProcessingResult::Complete;
    }
    // Confirmed to the store only once the grant is on disk.
    PurchaseSucceded(id, transaction, [id, transaction] {
        sdk::store::Store::ConfirmPendingPurchase(id, transaction);
    });
    // Leaves the confirmation to the callback above. Returning Complete here would settle the
    // purchase with the store before the grant was saved.
    return sdk::store::ProcessingResult::Pending;
}

void StoreIAPProvider::OnPurchaseFailed(const sdk::store::Product& product,
                                        sdk::store::PurchaseFailureReason reason) {
    const std::string id = product.definition.id;
    // The store already knows this transaction, so the player is treated as owning the product and
    // no failure is reported.
    if (reason == sdk::store::PurchaseFailureReason::DuplicateTransaction) {
        PurchaseSucceded(id);
        return;
    }
    NextFrameCall::Add(engine::Action([id, reason] {
        DebugLog("Purchase the product with Id[" + id + "] failed: " + sdk::store::NameOf(reason),
                 true);
        // The extra detail is read only with the debug setting on and when the store offers a
        // transaction history.
        if (BrumoSettings::settings().billing_manager_debug &&
            sdk::store::Store::HasTransactionHistory()) {
            if (auto description = sdk::store::Store::LastPurchaseFailureDescription()) {
                DebugLog("Store specific error code: " + description->storeSpecificErrorCode,
                         false);
                if (!description->message.empty())
                    DebugLog("Purchase failure description message: " + description->message,
                             false);
            }
        }
        BillingManagerBase::PurchaseFailed(id);
    }));
}

// ---- Provider operations (main thread) -----------------------------------------------------

std::optional<sdk::store::Product> StoreIAPProvider::FindInitialised(const std::string& sku,
                                                                     bool log_missing) {
    // Tested before the store is asked. An empty result therefore means either not initialised or
    // not found; a caller that must tell them apart checks initialized_ itself, as GetProduct
    // does.
    if (!initialized_) {
        ProviderWarn(kNotInitialised);
        return std::nullopt;
    }
    auto product = sdk::store::Store::WithID(sku);
    if (!product && log_missing)
        DebugLog("Product with Id[" + sku + "] not found in " + StoreName(), true);
    return product;
}

bool StoreIAPProvider::IsProductPurchased(const ProductProperties& product) {
    auto found = FindInitialised(product.sku, true);
    // A receipt is what counts as ownership; a product that is merely known to the store gives
    // false.
    if (!found || !found->hasReceipt()) return false;
    // Owned at the store but not yet stored here: store it and apply its effects next frame.
    PurchaseSucceded(product.sku);
    return true;
}

void StoreIAPProvider::OnPreparationPurchase(const ProductProperties& product) {
    // The early exits below each report a result before returning, so a caller waiting for an
    // answer, such as the please-wait panel, is not left without one.
    if (!initialized_) {
        ProviderWarn(kNotInitialised);
        PurchaseFailed(product.sku);
        return;
    }
    DebugLog("Trying to purchase " + product.product, false);
    auto found = sdk::store::Store::WithID(product.sku);
    if (!found) {
        DebugLog("Product with Id[" + product.sku + "] not found in " + StoreName(), true);
        PurchaseFailed(product.sku);
        return;
    }
    // A consumable may be bought again, so its receipt does not stop a new purchase. A
    // non-consumable or subscription with a receipt is reported as bought without going to the
    // store.
    if (found->definition.type != sdk::store::ProductType::Consumable && found->hasReceipt()) {
        PurchaseSucceded(product.sku);  // owned already: nothing is charged again
        return;
    }
    DebugLog("Purchasing product with Id[" + product.sku + "] started...", false);
    // The outcome arrives later, through ProcessPurchase or OnPurchaseFailed.
    sdk::store::Store::InitiatePurchase(product.sku);
}

void StoreIAPProvider::OnPreparationProductsRestore() {
    if (!initialized_) {
        ProviderWarn(kNotInitialised);
        ResultProductsRestore(false);
        return;
    }
    // Each branch ends in ResultProductsRestore; on the iPhone this happens only after the store
    // has called back.
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android:
            ResultProductsRestore(true);  // the store delivers owned products by itself
            break;
        case engine::RuntimePlatform::IPhonePlayer:
            DebugLog("Restore Transactions started ...", false);
            // Captures nothing from the provider, so a late answer does not depend on its
            // lifetime. The message is copied into the queued action because the reference may end
            // with the callback.
            sdk::store::Store::RestoreTransactions([](bool success, const std::string& message) {
                NextFrameCall::Add(engine::Action([success, message] {
                    if (!message.empty()) ProviderWarn(message);
                    BillingManagerBase::ResultProductsRestore(success);
                }));
            });
            break;
        default:
            // Other platforms have no restore here, so it succeeds in the editor and fails
            // elsewhere.
            ResultProductsRestore(engine::Application::isEditor());
            break;
    }
}

std::optional<IAPProduct> StoreIAPProvider::GetProduct(const ProductProperties& product) {
    // Passes false because a missing product is logged just below; true would log it twice.
    auto found = FindInitialised(product.sku, false);
    if (!found || !found->hasMetadata) {
        // When not initialised, FindInitialised has already warned, so a second message is
        // skipped.
        if (initialized_)
            DebugLog("Product with Id [" + product.sku + "] not registered in store.", true);
        return std::nullopt;
    }
    std::string details;
    // On the iPhone the raw details come from a separate map keyed by sku, elsewhere from the
    // product's own metadata. A sku absent from the map leaves the text empty.
    if (IsIPhone()) {
        const auto all = sdk::store::Store::ProductDetails();
        if (auto it = all.find(product.sku); it != all.end()) details = it->second;
    } else {
        details = found->metadata.googleOriginalJson;
    }
    IAPProduct::Metadata metadata;
    if (!details.empty()) {
        // With exceptions turned off, bad text yields a discarded value instead of throwing. The
        // object test rejects that as well as valid JSON of another shape, such as an array, and
        // the metadata then stays at its default.
        nlohmann::json parsed = nlohmann::json::parse(details, nullptr, false);
        if (parsed.is_object()) metadata = std::move(parsed);
    }
    const sdk::store::ProductMetadata& m = found->metadata;
    IAPProduct result(product, std::move(metadata), Decimal::FromMicros(m.localizedPriceMicros),
                      m.isoCurrencyCode, m.localizedPriceString, m.localizedTitle,
                      m.localizedDescription);
    result.receipt = found->receipt;
    result.transactionID = found->transactionID;
    // Keeps the raw text even when it could not be parsed into metadata.
    result.origin_json = details;
    return result;
}

std::optional<nlohmann::json> StoreIAPProvider::GetSubscriptionInfo(const std::string& sku) {
    auto found = FindInitialised(sku, true);
    // Checked in this order so that the product is read only when it was found.
    if (!found || found->definition.type != sdk::store::ProductType::Subscription ||
        !found->hasReceipt())
        return std::nullopt;
    // The whole receipt is returned as parsed JSON; text that is malformed or not an object gives
    // no result.
    nlohmann::json receipt = nlohmann::json::parse(found->receipt, nullptr, false);
    if (!receipt.is_object()) return std::nullopt;
    return receipt;
}

std::optional<sdk::store::ProductMetadata> StoreIAPProvider::GetProductMetadata(
    const std::string& sku) {
    auto found = FindInitialised(sku, true);
    // A product can be known to the store without having metadata yet, which counts as no result.
    if (!found || !found->hasMetadata) return std::nullopt;
    return found->metadata;
}

std::string StoreIAPProvider::GetLocalizedPrice(const std::string& sku) {
    auto m = GetProductMetadata(sku);
    // Not initialised, not found and no metadata all end as an empty string, so a caller cannot
    // tell them apart here. The title and description below follow the same rule.
    return m ? m->localizedPriceString : "";
}

std::string StoreIAPProvider::GetLocalizedTitle(const std::string& sku) {
    auto m = GetProductMetadata(sku);
    return m ? m->localizedTitle : "";
}

std::string StoreIAPProvider::GetLocalizedDescription(const std::string& sku) {
    auto m = GetProductMetadata(sku);
    return m ? m->localizedDescription : "";
}

}  // namespace Brumo::IAP
