#pragma once

#include <string>

#include "core/ads_interop.h"
#include "core/language.h"
#include "core/product_properties.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "purchases/products.h"
#include "ui/small_components.h"

namespace Brumo::IAP {

// A buy button for one product: a tap buys it, and the button hides itself once a product that
// is not consumable is owned (a consumable's button keeps whatever state it has). With
// disableOnOffAds it also hides while the user has no adverts. The price label, when set, shows
// the store's price each time the button is enabled. Results for other products are ignored.
// Main thread only.
class InAppPurchaseButton : public PointerClickHandler {
public:
    std::string nameProduct = ProductProperties::admob_product_name;
    bool disableOnOffAds = false;
    engine::Ref<engine::Text> priceText;
    // Raised after this product's purchase succeeded or failed.
    engine::Event<> onPurchaseComplete;
    engine::Event<> onPurchaseFailed;

    void SetProduct(const std::string& productName);
    void RefreshPrice();
    void RefreshProductState();
    void RefreshProductState(const ProductProperties& prop);

    void PurchaseSucceded(const ProductProperties& prop);
    void PurchaseCancelled(const ProductProperties& prop);
    void PurchaseFailed(const ProductProperties& prop);
    void OnEnabledAdsChanged(ADS::AdTypeFlags ignored);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    // Buys the product; the click listeners of PointerClickHandler are not raised.
    void Click(const engine::PointerEventData& data) override;

private:
    bool subscribed_ = false;
};

// The game's buy button: names its product by the Products enumeration.
class PurchaseButton : public InAppPurchaseButton {
public:
    Products productName = Products::SKU_ADMOB;
    bool lw = false;  // an authoring-tools marker, no behaviour

    [[nodiscard]] Products product() const { return productName; }
    // Stores the product and its name; refreshes nothing (SetProduct does).
    void set_product(Products value);

protected:
    void Awake() override;
};

// A label that shows a product's price, or its designed text when there is none. Refreshed only
// when enabled.
class IAPPriceText : public engine::Component {
public:
    std::string product;
    std::string defaultValue;
    engine::Ref<engine::Text> field;

    void Refresh();

protected:
    void Awake() override;
    void OnEnable() override;
};

// The button that buys the removal of adverts ("SKU_ADMOB"): shown exactly while adverts are
// allowed, so it hides after that purchase and comes back when the purchase is cancelled.
class PurchaseAdsButton : public PointerClickBase {
public:
    void EnableButton();
    void OnEnabledAdsChanged(ADS::AdTypeFlags ignored);

protected:
    void Start() override;
    void OnDestroy() override;
    // Buys "SKU_ADMOB" on a phone or tablet (or in the editor); elsewhere nothing.
    void Click(const engine::PointerEventData& data) override;

private:
    bool subscribed_ = false;
};

// The restore-purchases button: exists only on iPhone (other stores re-deliver owned products by
// themselves), where it restores on a tap and labels itself in the current language.
class RestorePurchaseButton : public PointerClickBase {
public:
    engine::Ref<engine::Text> label;

    void OnLangChange(Language lang);
    [[nodiscard]] static std::string GetLocalizedLabel(Language lang);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Click(const engine::PointerEventData& data) override;

private:
    bool subscribed_ = false;
};

}  // namespace Brumo::IAP
