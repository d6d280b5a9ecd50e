// Purchase buttons.
// [buy]      InAppPurchaseButton and PurchaseButton
// [price]    IAPPriceText
// [adverts]  PurchaseAdsButton
// [restore]  RestorePurchaseButton

#include "purchases/purchase_buttons.h"

#include "engine/input/device.h"
#include "localization/languages.h"
#include "purchases/billing_manager_base.h"

namespace Brumo::IAP {

namespace {

using B = BillingManagerBase;
using AdsListener = engine::Delegate<void(ADS::AdTypeFlags)>;

// Limits the adverts purchase to places where a tap should start one; the general buy button does
// not ask.
bool InEditorOrOnMobile() {
    return engine::Application::isEditor() || engine::Application::isMobilePlatform();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [buy]

void InAppPurchaseButton::Start() {
    // These events are static and can outlive the button, so OnDestroy has to take back each
    // listener added here. They stay in place while the button is hidden, which lets a later event
    // show it again.
    ADS::Core::AdsInterop::OnEnabledAdsChanged +=
        AdsListener(this, &InAppPurchaseButton::OnEnabledAdsChanged);
    B::OnPurchaseSucceded += B::ProductListener(this, &InAppPurchaseButton::PurchaseSucceded);
    B::OnPurchaseCanceled += B::ProductListener(this, &InAppPurchaseButton::PurchaseCancelled);
    B::OnPurchaseFailed += B::ProductListener(this, &InAppPurchaseButton::PurchaseFailed);
    subscribed_ = true;
    // Events raised before the subscription were missed, so the current state is fetched once.
    RefreshProductState(B::GetPropertyByName(nameProduct));
}

void InAppPurchaseButton::OnEnable() { RefreshPrice(); }

void InAppPurchaseButton::OnDestroy() {
    // A button destroyed before Start ran has no listeners to remove.
    if (!subscribed_) return;
    subscribed_ = false;
    // Each removal must name the same object and method as the matching addition in Start.
    ADS::Core::AdsInterop::OnEnabledAdsChanged -=
        AdsListener(this, &InAppPurchaseButton::OnEnabledAdsChanged);
    B::OnPurchaseSucceded -= B::ProductListener(this, &InAppPurchaseButton::PurchaseSucceded);
    B::OnPurchaseCanceled -= B::ProductListener(this, &InAppPurchaseButton::PurchaseCancelled);
    B::OnPurchaseFailed -= B::ProductListener(this, &InAppPurchaseButton::PurchaseFailed);
}

// The name is stored first because both refreshes read it. The listeners need no change, as they
// compare against nameProduct when an event arrives.
void InAppPurchaseButton::SetProduct(const std::string& productName) {
    nameProduct = productName;
    RefreshPrice();
    RefreshProductState();
}

void InAppPurchaseButton::RefreshPrice() {
    // There is no fallback text here: an empty price empties the label, unlike in IAPPriceText.
    if (engine::Text* label = priceText.get()) label->text = B::GetLocalizedPrice(nameProduct);
}

void InAppPurchaseButton::RefreshProductState() {
    RefreshProductState(B::GetPropertyByName(nameProduct));
}

// The type comes from prop but ownership is looked up by nameProduct, so prop must describe this
// button's product. The result handlers make sure of that by comparing names first.
void InAppPurchaseButton::RefreshProductState(const ProductProperties& prop) {
    // The adverts rule comes first and overrides ownership: when it hides the button, the
    // product's state is not looked at.
    if (disableOnOffAds && !ADS::Core::AdsInterop::AllowAdditionalAd()) {
        gameObject().SetActive(false);
        return;
    }
    // A consumable can be bought again and again: its button keeps the state it has.
    if (prop.type != ProductType::Consumable) {
        // Works in both directions, so a button hidden as owned returns once the product is no
        // longer owned.
        gameObject().SetActive(!B::IsProductPurchased(nameProduct));
    }
}

// Leaves the button as it is; the outcome is handled in PurchaseSucceded, PurchaseCancelled and
// PurchaseFailed.
void InAppPurchaseButton::Click(const engine::PointerEventData&) { B::Purchase(nameProduct); }

void InAppPurchaseButton::PurchaseSucceded(const ProductProperties& prop) {
    if (prop.product != nameProduct) return;
    // Refreshed before the event is raised, so its listeners find the button already in its new
    // state.
    RefreshProductState(prop);
    onPurchaseComplete.Invoke();
}

// Raises neither of the button's events; it only brings the visibility up to date, since ownership
// may have changed.
void InAppPurchaseButton::PurchaseCancelled(const ProductProperties& prop) {
    if (prop.product != nameProduct) return;
    RefreshProductState(prop);
}

void InAppPurchaseButton::PurchaseFailed(const ProductProperties& prop) {
    if (prop.product != nameProduct) return;
    RefreshProductState(prop);
    onPurchaseFailed.Invoke();
}

void InAppPurchaseButton::OnEnabledAdsChanged(ADS::AdTypeFlags) {
    // The flags are not needed because the refresh asks AllowAdditionalAd itself. Without
    // disableOnOffAds, adverts have no effect on this button.
    if (disableOnOffAds) RefreshProductState();
}

void PurchaseButton::Awake() {
    InAppPurchaseButton::Awake();
    // A name already set wins over the enumeration. It has to be filled in before Start, which
    // looks the product up by nameProduct.
    if (nameProduct.empty()) nameProduct = ProductName(productName);
}

// Keeps both fields in step, since purchases and price lookups use the text name. A value outside
// the enumeration gives an empty name.
void PurchaseButton::set_product(Products value) {
    productName = value;
    nameProduct = ProductName(value);
}

// ---------------------------------------------------------------------------------------------
// [price]

void IAPPriceText::Awake() {
    field = GetComponent<engine::Text>();
    // Captures the designed text before the first Refresh can overwrite it; taken later, the
    // default could be an old price. A default that was set explicitly is kept.
    if (defaultValue.empty() && field) defaultValue = field->text;
}

void IAPPriceText::OnEnable() { Refresh(); }

void IAPPriceText::Refresh() {
    engine::Text* label = field.get();
    if (label == nullptr) return;
    const std::string price = B::GetLocalizedPrice(product);
    // With no price the default is written back, so a price shown earlier does not remain.
    label->text = price.empty() ? defaultValue : price;
}

// ---------------------------------------------------------------------------------------------
// [adverts]

void PurchaseAdsButton::Start() {
    ADS::Core::AdsInterop::OnEnabledAdsChanged +=
        AdsListener(this, &PurchaseAdsButton::OnEnabledAdsChanged);
    subscribed_ = true;
    // Sets the starting visibility, as the event only reports later changes.
    EnableButton();
}

void PurchaseAdsButton::OnDestroy() {
    // Start sets the flag, so a button that never started skips the removal.
    if (!subscribed_) return;
    subscribed_ = false;
    ADS::Core::AdsInterop::OnEnabledAdsChanged -=
        AdsListener(this, &PurchaseAdsButton::OnEnabledAdsChanged);
}

void PurchaseAdsButton::EnableButton() {
    // Asks for the current state instead of using the event's flags, so Start and the event
    // handler can share this method.
    gameObject().SetActive(ADS::Core::AdsInterop::AllowAdditionalAd());
}

void PurchaseAdsButton::OnEnabledAdsChanged(ADS::AdTypeFlags) { EnableButton(); }

void PurchaseAdsButton::Click(const engine::PointerEventData&) {
    if (InEditorOrOnMobile()) B::Purchase(ProductProperties::admob_product_name);
}

// ---------------------------------------------------------------------------------------------
// [restore]

void RestorePurchaseButton::Awake() {
    // Leaves before the base set-up and the subscription. subscribed_ then stays false, and
    // OnDestroy has nothing to undo.
    if (engine::Application::platform() != engine::RuntimePlatform::IPhonePlayer) {
        gameObject().SetActive(false);
        return;
    }
    PointerClickBase::Awake();
    // The language event is static as well, so this listener must be removed in OnDestroy.
    Languages::OnLangChange +=
        engine::Delegate<void(Language)>(this, &RestorePurchaseButton::OnLangChange);
    subscribed_ = true;
}

// Calls the event handler directly with the current language, so the label is right without
// waiting for a change.
void RestorePurchaseButton::OnEnable() { OnLangChange(Languages::GetLanguage()); }

void RestorePurchaseButton::OnDestroy() {
    if (!subscribed_) return;
    subscribed_ = false;
    Languages::OnLangChange -=
        engine::Delegate<void(Language)>(this, &RestorePurchaseButton::OnLangChange);
}

void RestorePurchaseButton::OnLangChange(Language lang) {
    // The label is optional; without one the button still restores on a tap.
    if (engine::Text* text = label.get()) text->text = GetLocalizedLabel(lang);
}

void RestorePurchaseButton::Click(const engine::PointerEventData&) { B::RestoreProducts(); }

// Depends on nothing but its argument, so it can be called without a button.
std::string RestorePurchaseButton::GetLocalizedLabel(Language lang) {
    switch (lang) {
        case Language::Belarusian:
            return "Аднавіць пакупкі";
        case Language::Catalan:
            return "Restaura les compres";
        case Language::Chinese:
            return "恢复购买";
        case Language::Dutch:
            return "Genoprette indkøb";
        case Language::French:
            return "Restaurer les achats";
        case Language::German:
            return "Einkäufe wiederherstellen";
        case Language::Indonesian:
            return "Mengembalikan pembelian";
        case Language::Italian:
            return "Ripristinare gli acquisti";
        case Language::Japanese:
            return "購入を復元";
        case Language::Korean:
            return "구매를 복원";
        case Language::Norwegian:
            return "Gjenopprette kjøp";
        case Language::Polish:
            return "Przywróć zakupy";
        case Language::Portuguese:
            return "Restaurar compras";
        case Language::Romanian:
            return "Restaurați achizițiile";
        case Language::Russian:
            return "Восстановить покупки";
        case Language::Spanish:
            return "Restaurar las compras";
        case Language::Swedish:
            return "Återställa köp";
        case Language::Turkish:
            return "Satın alma işlemlerini geri yükle";
        case Language::Ukrainian:
            return "Відновити покупки";
        case Language::Vietnamese:
            return "Khôi phục mua hàng";
        // English and any language without a case of its own get this text, so the label is never
        // empty.
        default:
            return "Restore purchases";
    }
}

}  // namespace Brumo::IAP
