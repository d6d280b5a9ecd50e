/*
 * Keeps the purchased state of products and moves purchases between the game and the one active
 * store provider. A request runs the preparation listeners and then the provider; store results
 * come back through IAPProviderBase, wait for the next frame and enter at the result methods,
 * which update the preferences, the adverts and the listeners. Products are found by scanning the
 * settings' descriptors, and an empty descriptor stands for not found. Provider, events and grants
 * share one BillingState that a static reset replaces, while purchased flags and transaction marks
 * live in the preferences.
 */
#include "purchases/billing_manager_base.h"

// [SECTION] State and events
// [SECTION] Provider base
// [SECTION] Look-ups
// [SECTION] Purchase and restore
// [SECTION] Results
// [SECTION] Purchased state and grants
// [SECTION] Hidden menu page

#include <map>
#include <utility>

#include "core/ads_interop.h"
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/hidden_menu_extensions.h"
#include "core/next_frame_call.h"
#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"
#include "localization/languages.h"
#include "purchases/products.h"

namespace Brumo::IAP {

namespace {

// ---- [SECTION] State and events -----------------------------------------------------------

struct BillingState {
    std::shared_ptr<IIAPProvider> provider;
    SafeEvent<void(const ProductProperties&)> preparationPurchase;
    SafeEvent<void(const ProductProperties&)> purchaseSucceded;
    SafeEvent<void()> purchaseFailure;
    SafeEvent<void(const ProductProperties&)> purchaseFailed;
    SafeEvent<void(const ProductProperties&)> purchaseCanceled;
    SafeEvent<void()> preparationProductsRestore;
    SafeEvent<void(bool)> resultProductsRestore;
    // Keyed by product name, not by sku.
    std::map<std::string, BillingManagerBase::Grant> grants;
};

// The reset is registered once, on the first call. It drops the provider, the listeners and the
// grants together, so each has to be set up again afterwards.
BillingState& State() {
    static BillingState state;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { State() = BillingState{}; });
    (void)registered;
    return state;
}

void BillingLog(std::string_view text) { BrumoDebugExtensions::Log(BrumoDebug::IAB, text); }
void BillingError(std::string_view text) { BrumoDebugExtensions::Error(BrumoDebug::IAB, text); }

std::string TypeNameOf(const IIAPProvider& provider) {
    // typeid on a reference to a polymorphic type gives the dynamic type, so the log names the
    // concrete provider and not the interface.
    return BrumoDebugExtensions::ShortTypeName(typeid(provider));
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

// This and the following add and remove pairs back the public event accessors of the class. They
// fetch State() on each call, so a subscription made after a reset lands in the fresh state.
void BillingManagerBase::AddPreparationPurchase(ProductListener l) {
    State().preparationPurchase.Add(std::move(l));
}
void BillingManagerBase::RemovePreparationPurchase(const ProductListener& l) {
    State().preparationPurchase.Remove(l);
}
void BillingManagerBase::AddPurchaseSucceded(ProductListener l) {
    State().purchaseSucceded.Add(std::move(l));
}
void BillingManagerBase::RemovePurchaseSucceded(const ProductListener& l) {
    State().purchaseSucceded.Remove(l);
}
void BillingManagerBase::AddPurchaseFailure(PlainListener l) {
    State().purchaseFailure.Add(std::move(l));
}
void BillingManagerBase::RemovePurchaseFailure(const PlainListener& l) {
    State().purchaseFailure.Remove(l);
}
void BillingManagerBase::AddPurchaseFailed(ProductListener l) {
    State().purchaseFailed.Add(std::move(l));
}
void BillingManagerBase::RemovePurchaseFailed(const ProductListener& l) {
    State().purchaseFailed.Remove(l);
}
void BillingManagerBase::AddPurchaseCanceled(ProductListener l) {
    State().purchaseCanceled.Add(std::move(l));
}
void BillingManagerBase::RemovePurchaseCanceled(const ProductListener& l) {
    State().purchaseCanceled.Remove(l);
}
void BillingManagerBase::AddPreparationProductsRestore(PlainListener l) {
    State().preparationProductsRestore.Add(std::move(l));
}
void BillingManagerBase::RemovePreparationProductsRestore(const PlainListener& l) {
    State().preparationProductsRestore.Remove(l);
}
void BillingManagerBase::AddResultProductsRestore(BoolListener l) {
    State().resultProductsRestore.Add(std::move(l));
}
void BillingManagerBase::RemoveResultProductsRestore(const BoolListener& l) {
    State().resultProductsRestore.Remove(l);
}

// Answers a shared pointer by value: a caller that keeps it holds the provider alive for its whole
// call, even if the slot is replaced meanwhile.
std::shared_ptr<IIAPProvider> BillingManagerBase::provider() { return State().provider; }

// Sets the slot without the priority comparison of TrySubscribeProvaider; null empties it.
void BillingManagerBase::set_provider(std::shared_ptr<IIAPProvider> value) {
    State().provider = std::move(value);
}

// ---- [SECTION] Provider base --------------------------------------------------------------

bool IAPProviderBase::TryInit(std::shared_ptr<IIAPProvider> provider) {
    return BillingManagerBase::TrySubscribeProvaider(std::move(provider));
}

// The sku is taken by value and moved into the closure, because the closure runs on the next
// frame, when the caller's string may be gone.
void IAPProviderBase::PurchaseSucceded(std::string sku) {
    NextFrameCall::Add(
        engine::Action([sku = std::move(sku)] { BillingManagerBase::PurchaseSucceded(sku); }));
}

void IAPProviderBase::PurchaseSucceded(std::string sku, std::string transaction_id,
                                       std::function<void()> confirm) {
    // The confirm callback travels in the closure too, so whatever it refers to must still be
    // alive on a later frame.
    NextFrameCall::Add(engine::Action(
        [sku = std::move(sku), id = std::move(transaction_id), confirm = std::move(confirm)] {
            BillingManagerBase::PurchaseSucceded(sku, id, confirm);
        }));
}

void IAPProviderBase::PurchaseCancelled(std::string sku) {
    NextFrameCall::Add(
        engine::Action([sku = std::move(sku)] { BillingManagerBase::PurchaseCancelled(sku); }));
}

void IAPProviderBase::PurchaseFailed(std::string sku) {
    // Reaches the overload that takes a sku, so a sku missing from the settings ends there without
    // a failure event.
    NextFrameCall::Add(engine::Action(
        [sku = std::move(sku)] { BillingManagerBase::PurchaseFailed(std::string(sku)); }));
}

void IAPProviderBase::ResultProductsRestore(bool success) {
    NextFrameCall::Add(
        engine::Action([success] { BillingManagerBase::ResultProductsRestore(success); }));
}

void IAPProviderBase::DebugLog(std::string_view s, bool error) {
    if (error) {
        BillingError(s);
    } else {
        BillingLog(s);
    }
}

// Only a strictly higher active priority keeps its place. With an active provider of priority 5, a
// newcomer of 5 or 9 takes the slot, while one of 4 is skipped and gets false. The replaced
// provider is not told; the slot just lets go of its reference.
bool BillingManagerBase::TrySubscribeProvaider(std::shared_ptr<IIAPProvider> provider) {
    if (!provider) return false;
    BillingState& state = State();
    if (state.provider) {
        if (state.provider->priority() > provider->priority()) {
            BillingLog("TrySubscribeProvaider: Skip " + TypeNameOf(*provider) + " priority " +
                       std::to_string(provider->priority()));
            return false;
        }
        BillingLog("TrySubscribeProvaider: Remove " + TypeNameOf(*state.provider) + " priority " +
                   std::to_string(state.provider->priority()));
    }
    BillingLog("TrySubscribeProvaider: New " + TypeNameOf(*provider) + " priority " +
               std::to_string(provider->priority()));
    // The move leaves the parameter null, so the log line that dereferences it has to come first.
    state.provider = std::move(provider);
    return true;
}

// ---- [SECTION] Look-ups -------------------------------------------------------------------

const std::vector<ProductProperties>& BillingManagerBase::Products_SKU() {
    return BrumoSettings::settings().products_SKU();
}

// The first descriptor with the name wins, so a later duplicate is not reached. The result is a
// copy, independent of the settings list. Asking for the empty product is a plain log line; any
// other miss is an error. Callers test IsEmpty() on the answer.
ProductProperties BillingManagerBase::GetPropertyByName(const std::string& product_name) {
    if (product_name == ProductProperties::empty_product_name) {
        BillingLog("You trying find Empty product.");
        return ProductProperties::empty();
    }
    for (const ProductProperties& p : Products_SKU()) {
        if (p.product == product_name) return p;
    }
    BillingError("Purchase " + product_name + " failed - no identifier found");
    return ProductProperties::empty();
}

// The same first-match scan by sku. The result methods rely on the empty descriptor to drop skus
// the settings do not list.
ProductProperties BillingManagerBase::GetPropertyBySku(const std::string& sku_alias) {
    for (const ProductProperties& p : Products_SKU()) {
        if (p.sku == sku_alias) return p;
    }
    BillingError("Purchase " + sku_alias + " failed - no identifier found");
    return ProductProperties::empty();
}

ProductType BillingManagerBase::GetProductType(const std::string& sku_alias) {
    // An unknown sku answers the type held by the empty descriptor, after the look-up has logged
    // the error.
    return GetPropertyBySku(sku_alias).type;
}

// ---- [SECTION] Purchase and restore -------------------------------------------------------

void BillingManagerBase::Purchase(const std::string& product_name) {
    BillingLog("Trying to purchase " + product_name);
    const ProductProperties prop = GetPropertyByName(product_name);
    if (prop.IsEmpty()) {
        BillingError("Attempt to buy an empty product.");
        PurchaseFailed(prop);
        return;
    }
    auto current = provider();
    if (!current) {
        BillingError(product_name + " purchase failed because there are no purchasing providers.");
        PurchaseFailed(prop);
        return;
    }
    BillingLog("Purchase " + prop.ToString());
    // Listeners run before the provider. The provider was fetched above and is held in `current`,
    // so this purchase goes to it even if a listener replaces the slot.
    State().preparationPurchase.Invoke(prop);
    current->OnPreparationPurchase(prop);
}

void BillingManagerBase::RestoreProducts() {
    auto current = provider();
    // Without a provider neither the preparation event nor a result event is raised, so a caller
    // must not wait for one.
    if (!current) return;
    State().preparationProductsRestore.Invoke();
    current->OnPreparationProductsRestore();
}

// The saved flag is asked first and the provider only when the flag is not 1. With a flag of 1 the
// answer is true without a provider; with 0 and a provider that says yes the answer is also true,
// but the flag stays 0.
bool BillingManagerBase::IsProductPurchased(const std::string& product_name) {
    const std::string key = GetProductPref(product_name);
    bool purchased = engine::Prefs::GetInt(key, 0) == 1;
    if (!purchased && product_name != ProductProperties::empty_product_name) {
        if (auto current = provider()) {
            const ProductProperties prop = GetPropertyByName(product_name);
            if (!prop.IsEmpty()) purchased = current->IsProductPurchased(prop);
        }
    }
    BillingLog("IsProductPurchased: " + key + " - " + TrueFalse(purchased));
    return purchased;
}

bool BillingManagerBase::IsSKUPurchased(const std::string& sku) {
    return IsProductPurchased(GetPropertyBySku(sku).product);
}

bool BillingManagerBase::IsPremiumPurchased() {
    for (const ProductProperties& p : Products_SKU()) {
        // Stops at the first premium product that is owned; each check may reach the provider when
        // the saved flag is not set.
        if (p.premium && IsProductPurchased(p.product)) return true;
    }
    return false;
}

IAPProduct BillingManagerBase::GetProduct(const std::string& product_name) {
    const ProductProperties prop = GetPropertyByName(product_name);
    if (prop.IsEmpty()) {
        BillingError("GetProduct failed. Empty product have no metadata.");
    } else if (auto current = provider(); !current) {
        BillingError("GetProduct failed. " + product_name + " are no purchasing providers.");
    } else if (auto product = current->GetProduct(prop)) {
        return *product;
    }
    // Three cases end here: an empty descriptor, no provider, and a provider with no answer, of
    // which the last logs nothing here. The placeholder has a zero price and the buy word in place
    // of a price text.
    return IAPProduct(prop, std::nullopt, Decimal{}, "USD", GetEmptyPricePlug(), "", "");
}

std::string BillingManagerBase::GetLocalizedPrice(const std::string& product_name) {
    const ProductProperties prop = GetPropertyByName(product_name);
    std::string price;
    if (prop.IsEmpty()) {
        BillingError("GetLocalizedPrice failed. Empty product have no price.");
    } else if (auto current = provider(); !current) {
        BillingError("GetLocalizedPrice failed. " + product_name + " are no purchasing providers.");
    } else {
        price = current->GetLocalizedPrice(prop.sku);
    }
    // A price that was never fetched and an empty answer from the provider look the same here, so
    // both give the buy word and not a blank.
    return price.empty() ? GetEmptyPricePlug() : price;
}

std::string BillingManagerBase::GetEmptyPricePlug() {
    // The language is read on each call, so the word follows a language change; languages other
    // than Russian and Spanish get the English word.
    switch (Languages::GetLanguage()) {
        case Language::Russian:
            return "Купить";
        case Language::Spanish:
            return "Comprar";
        default:
            return "Buy";
    }
}

// ---- [SECTION] Results --------------------------------------------------------------------

void BillingManagerBase::PurchaseSucceded(const std::string& sku) {
    // With no transaction id and no confirm, the grant and the confirmation are both skipped: only
    // the purchased flag, the adverts and the success event follow.
    PurchaseSucceded(sku, "", nullptr);
}

// Take the id T1 delivered twice. The first time the grant runs, the key
// "BillingManager:Transaction:T1" is set to 1, the store is saved and confirm is called. The
// second time the mark is found, so the grant is skipped, but the flag is saved and confirm called
// again. The success event is raised both times, so listeners must not give the goods themselves.
void BillingManagerBase::PurchaseSucceded(const std::string& sku, const std::string& transaction_id,
                                          const std::function<void()>& confirm) {
    BillingLog("purchaseSuccededEvent: '" + sku + "'");
    const ProductProperties prop = GetPropertyBySku(sku);
    // Not ours: left unconfirmed, so nothing the player paid for is thrown away.
    if (prop.IsEmpty()) return;

    // The grant, the transaction mark and the purchased state reach the disk in one save, and
    // the store hears of it only after that: a crash before the save gets the purchase again
    // at the next start, a crash after it finds the transaction already granted.
    if (!transaction_id.empty() && !IsTransactionGranted(transaction_id)) {
        BillingState& state = State();
        const auto grant = state.grants.find(prop.product);
        // Starts true so that a product without a registered grant is still marked and can be
        // confirmed.
        bool granted = true;
        if (grant != state.grants.end() && grant->second) {
            // An exception from the grant becomes false plus a log line, and the mark is then not
            // written.
            granted = engine::Guarded(
                [&] { grant->second(prop); },
                [&](const engine::CaughtError& error) {
                    BillingError("Grant of " + prop.product + " failed: " + error.Describe());
                });
        }
        // A failed grant stays unconfirmed and is tried again when the store delivers it again.
        if (granted) engine::Prefs::SetInt(transaction_pref + transaction_id, 1);
    }
    // This call does the save, so the transaction mark has to be set before it to reach the disk
    // together with the flag.
    SavePurchaseState(prop.product, true);
    // Unsaved changes at this point mean the save did not go through, and the confirmation is held
    // back. A later delivery finds the mark, tries the save again and can then confirm.
    if (confirm && !transaction_id.empty() && IsTransactionGranted(transaction_id) &&
        !engine::Prefs::HasUnsavedChanges()) {
        engine::Guarded("purchase confirmation", confirm);
    }
    if (prop.ads_related) ADS::Core::AdsInterop::set_enabledAds(ADS::AdTypeFlags::None);
    State().purchaseSucceded.Invoke(prop);
}

void BillingManagerBase::PurchaseCancelled(const std::string& sku) {
    const ProductProperties prop = GetPropertyBySku(sku);
    if (prop.IsEmpty()) return;
    BillingLog("purchaseCanceledEvent: '" + prop.product + "'");
    // A cancellation for a product that is not owned ends here, so a repeated one raises no second
    // event unless the provider still reports the product as purchased.
    if (!IsProductPurchased(prop.product)) return;
    BillingLog("purchaseCancellation: '" + prop.product + "' was removed");
    SavePurchaseState(prop.product, false);
    // Adverts return only when no other advert-related product is marked as purchased. With A and
    // B both owned, cancelling A leaves them off, and cancelling B afterwards turns the supported
    // ones on again.
    if (prop.ads_related && ShouldCancelAdmob(prop.product)) {
        BillingLog("purchaseCancellation: '" + prop.product + "' was enable ads");
        ADS::Core::AdsInterop::set_enabledAds(ADS::Core::AdsInterop::supportedAds());
    }
    State().purchaseCanceled.Invoke(prop);
}

void BillingManagerBase::PurchaseFailed(const std::string& sku) {
    const ProductProperties prop = GetPropertyBySku(sku);
    // Unlike a failure inside Purchase, an unknown sku raises no event; the look-up has already
    // logged it.
    if (!prop.IsEmpty()) PurchaseFailed(prop);
}

// One failure raises both events, the one with the product first, so a listener on both is called
// twice. The product can be the empty descriptor when Purchase was asked for an unknown name.
void BillingManagerBase::PurchaseFailed(const ProductProperties& product) {
    State().purchaseFailed.Invoke(product);
    State().purchaseFailure.Invoke();
}

// Only passes the outcome on. No purchased flag changes here, so restored products have to arrive
// as separate PurchaseSucceded calls.
void BillingManagerBase::ResultProductsRestore(bool success) {
    BillingLog(std::string("RestorePurchases continuing: ") + TrueFalse(success) +
               ". If no further messages, no purchases available to restore.");
    State().resultProductsRestore.Invoke(success);
}

// ---- [SECTION] Purchased state and grants -------------------------------------------------

void BillingManagerBase::SavePurchaseState(const std::string& product_name, bool purchased) {
    BillingLog("SavePurchaseState: " + product_name + " - " + TrueFalse(purchased));
    // Taking a product away writes 0 and keeps the key; readers default to 0, so a missing key
    // means the same.
    engine::Prefs::SetInt(GetProductPref(product_name), purchased ? 1 : 0);
    engine::Prefs::Save();
}

bool BillingManagerBase::ShouldCancelAdmob(const std::string& product_name) {
    for (const ProductProperties& p : Products_SKU()) {
        // The named product is skipped, so the answer does not depend on whether its own flag has
        // been cleared yet. The others are judged by the saved flag alone, without asking the
        // provider.
        if (p.product == product_name || !p.ads_related) continue;
        if (engine::Prefs::GetInt(GetProductPref(p.product), 0) == 1) return false;
    }
    return true;
}

// Register before the store delivers anything: a transaction that arrives without a grant is
// marked as granted, and a grant registered later does not run for it.
void BillingManagerBase::RegisterGrant(const std::string& product_name, Grant grant) {
    State().grants[product_name] = std::move(grant);
}

bool BillingManagerBase::IsTransactionGranted(const std::string& transaction_id) {
    // The mark may be set but not yet saved, which is why PurchaseSucceded also checks for unsaved
    // changes before it confirms.
    return engine::Prefs::GetInt(transaction_pref + transaction_id, 0) == 1;
}

// ---- [SECTION] Hidden menu page -----------------------------------------------------------

float BillingManagerBase::AddIABToHiddenMenu(Utility::IHiddenMenuParent& parent,
                                             float contentHeight) {
    const auto& products = Products_SKU();
    // One pass over the whole list per type groups the products in this order, and a type without
    // products gets no heading.
    for (const ProductType type :
         {ProductType::NonConsumable, ProductType::Subscription, ProductType::Consumable}) {
        bool heading = false;
        for (std::size_t i = 0; i < products.size(); ++i) {
            const ProductProperties& p = products[i];
            if (p.type != type) continue;
            if (!heading) {
                heading = true;
                const std::string title =
                    type == ProductType::NonConsumable ? "Purchases" : ProductTypeName(type);
                parent.AddLabel("- - - In-App " + title + " - - -");
                // A heading adds 25 and the first row 70, so a type's first product raises the
                // height by 95.
                contentHeight += 25;
                contentHeight += 70;  // the type's first row
            } else if (i % 6 == 0) {
                contentHeight += 70;
            }
            // Shows only the last part of the sku: "com.game.coins" becomes "coins". A sku with no
            // dot, or whose only dot is its first character, is shown whole.
            const auto dot = p.sku.rfind('.');
            const std::string tail =
                dot != std::string::npos && dot > 0 ? p.sku.substr(dot + 1) : p.sku;
            std::string label = p.product + (p.ads_related ? "[ads]" : "") + "\n" + tail;
            // Copied for the toggle callback, which may run after this loop has ended and must not
            // hold a reference into the settings list.
            const std::string sku = p.sku;
            parent.AddToggle(std::move(label), IsProductPurchased(p.product), [sku](bool on) {
                if (on) {
                    // The toggle uses the same entry points as store results, so flags, adverts
                    // and events change as they would for a purchase. No transaction id is passed,
                    // so the product's grant does not run.
                    PurchaseSucceded(sku);
                } else {
                    PurchaseCancelled(sku);
                }
            });
        }
    }
    return contentHeight;
}

void BillingManagerBase::RegisterHiddenMenuPage() {
    Utility::HiddenMenuExtensions::RegisterBlock(
        "Brumo::IAP::BillingManagerBase.AddIABToHiddenMenu", 0,
        [](Utility::IHiddenMenuParent& content, float height) {
            return AddIABToHiddenMenu(content, height);
        });
}

}  // namespace Brumo::IAP
