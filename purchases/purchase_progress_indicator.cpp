/*
 * Answers the billing manager's events by showing or closing one shared warning panel. StaticAwake
 * subscribes the handlers; after that a purchase or restore preparation leads to Show, and each
 * result leads to Hide. The functions share the single reference behind Panel() and test it
 * through Alive, so a panel that has already closed counts as absent.
 */
#include "purchases/purchase_progress_indicator.h"

#include "core/awake_static.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "localization/languages.h"
#include "purchases/billing_manager_base.h"

namespace Brumo::IAP {

namespace {

using B = BillingManagerBase;

engine::Ref<WarningPanel>& Panel() {
    static engine::Ref<WarningPanel> panel;
    // Runs once, on the first call. The reset empties the reference, so a panel from before it is
    // not carried over.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { panel = engine::Ref<WarningPanel>(); });
    (void)registered;
    return panel;
}

// A panel that closed by itself (its time ran out, or a tap) counts as gone.
WarningPanel* Alive() {
    WarningPanel* shown = Panel().get();
    if (shown == nullptr || shown->IsDestroying() || shown->disposed) return nullptr;
    return shown;
}

void ShowFromRestore() { PurchaseProgressIndicator::Show(); }

}  // namespace

void PurchaseProgressIndicator::StaticAwake() {
    AwakeStatic::Done("PurchaseProgressIndicator");
    if (!engine::Application::isEditor() && !engine::Application::isMobilePlatform()) return;
    B::OnPreparationProductsRestore += B::PlainListener(&ShowFromRestore);
    B::OnPreparationPurchase += B::ProductListener(&OnPreparationPurchase);
    B::OnPurchaseFailed += B::ProductListener(&OnPurchaseFailed);
    B::OnPurchaseSucceded += B::ProductListener(&OnPurchaseSucceded);
    B::OnResultProductsRestore += B::BoolListener(&OnResultProductsRestore);
}

WarningPanel* PurchaseProgressIndicator::panel() { return Alive(); }

void PurchaseProgressIndicator::Show() {
    // A second preparation while a panel is up stops here, so the running countdown is not started
    // again.
    if (Alive() != nullptr) return;
    Panel() = &WarningPanel::ShowPleaseWait(true, true).HideMessage(kPleaseWaitSeconds);
}

void PurchaseProgressIndicator::Hide() {
    if (WarningPanel* shown = Alive()) shown->HideMessage();
    // Dropped at once, so a Show straight afterwards does not depend on how the old panel closes.
    Panel() = engine::Ref<WarningPanel>();
}

void PurchaseProgressIndicator::OnPreparationPurchase(const ProductProperties&) { Show(); }

void PurchaseProgressIndicator::OnPurchaseSucceded(const ProductProperties&) { Hide(); }

void PurchaseProgressIndicator::OnPurchaseFailed(const ProductProperties&) {
    Hide();
    if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) {
        return;
    }
    // Unlike Show, no time limit is set here; both the button and the background tap go through
    // Hide, which also clears the shared reference.
    const engine::Action hide(&PurchaseProgressIndicator::Hide);
    Panel() = &WarningPanel::Show(WarningPanel::WaitNetworkConnectionText(Languages::GetLanguage()),
                                  true, true)
                   .SetEndlessProgress(true)
                   .OnAccept(hide)
                   .OnFadeClick(hide);
}

void PurchaseProgressIndicator::OnResultProductsRestore(bool) { Hide(); }

}  // namespace Brumo::IAP
