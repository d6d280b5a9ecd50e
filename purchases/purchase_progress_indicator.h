#pragma once

#include "core/product_properties.h"
#include "engine/core/object.h"
#include "ui/warning_panel.h"

namespace Brumo::IAP {

// Covers the screen with a please-wait panel while the store works on a purchase or a restore,
// at most one at a time. The panel closes when the store answers, by a tap on its background, or
// by itself after kPleaseWaitSeconds of real time (also while the game is paused). A purchase that
// fails without any network connection leaves the network notice instead. Static; main thread
// only; reset between tests.
class PurchaseProgressIndicator {
public:
    PurchaseProgressIndicator() = delete;

    static constexpr float kPleaseWaitSeconds = 20;

    // The start-up initialiser (after the first scene, guarded by AwakeStatic): in the editor or
    // on a phone or tablet it listens to the billing manager's preparations and results.
    static void StaticAwake();

    // A please-wait panel above the fade, unless one is up already.
    static void Show();
    // Closes the panel on screen, if any.
    static void Hide();
    // The panel on screen (please-wait or network notice), or null once it closes.
    [[nodiscard]] static WarningPanel* panel();

    static void OnPreparationPurchase(const ProductProperties& prop);
    static void OnPurchaseSucceded(const ProductProperties& prop);
    // Hide(); without any network connection, the network notice (closed by its button or a tap
    // on its background).
    static void OnPurchaseFailed(const ProductProperties& prop);
    static void OnResultProductsRestore(bool succses);
};

}  // namespace Brumo::IAP
