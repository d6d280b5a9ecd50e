/*
 * Makes callers wait, step by step, until the network may be used, and opens policy, store and
 * other links from buttons. A wait object is advanced through MoveNext(), which compares the
 * current reachability with the WiFi-only choice and shows or closes a dialog to match. That
 * choice is static, so an answer given in one dialog also applies to later waits until a static
 * reset. Dialogs and link views come through the callbacks in Views(), which are tested before
 * use.
 */
#include "analytics/connectivity.h"

#include <utility>

#include "core/brumo_settings.h"
#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "localization/languages.h"

namespace Brumo::Services {

namespace {

const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                  [] { WaitAllowInternet::isUseWiFiOnly = false; });

bool IsRussian() { return Languages::GetLanguage() == Language::Russian; }

// MoveNext() accepts 2 outright and 1 unless WiFi-only is chosen; other values mean waiting.
int Reachability() { return static_cast<int>(engine::Application::internetReachability()); }

}  // namespace

WaitAllowInternet::WaitAllowInternet(Predicate IsStillWaitReachable, Predicate isDisplayDialog)
    : is_still_wait_reachable_(std::move(IsStillWaitReachable)),
      is_display_dialog_(std::move(isDisplayDialog)) {
    (void)kReset;
}

WaitAllowInternet::~WaitAllowInternet() {
    // The dialog's callbacks capture this object, so the dialog must not outlive it.
    if (panel_ && panel_->alive()) panel_->Close();
}

std::string WaitAllowInternet::LangTextWaitNetworcConnection() {
    return IsRussian() ? "Ожидание сетевого подключения" : "Waiting for network connection";
}

// True means keep waiting, false means finished. The network is checked first, so a usable
// connection ends the wait whatever the predicates say.
bool WaitAllowInternet::MoveNext() {
    const int r = Reachability();
    if (r == 2 || (r == 1 && !isUseWiFiOnly)) {
        HideMessage();
        return false;
    }
    // The caller can give up without a connection: the wait ends once this predicate returns
    // false. Without a predicate it goes on until the network is usable.
    if (is_still_wait_reachable_ && !is_still_wait_reachable_()) {
        HideMessage();
        return false;
    }
    if (r != current_reachability_) {
        current_reachability_ = r;
        HideMessage();
        return true;  // the dialog of the new state comes one step later
    }
    // Only hides the dialog; the wait continues, and the dialog returns when the predicate allows
    // it again.
    if (is_display_dialog_ && !is_display_dialog_()) {
        HideMessage();
        return true;
    }
    // Stays true after a button has closed the panel, so the same dialog is not reopened at every
    // step.
    if (dialog_visible_) return true;
    ShowDialog();
    return true;
}

void WaitAllowInternet::ShowDialog() {
    const ServiceViews& views = Views();
    if (current_reachability_ == 1) {
        if (views.show_wifi_dialog) {
            panel_ = views.show_wifi_dialog(
                IsRussian() ? "Рекомендуется использовать только сеть WiFi"
                            : "Recommended to use WiFi only",
                IsRussian() ? "Использовать WiFi сеть" : "Using WiFi only",
                [this](bool toggle_on) {
                    // With the toggle on, reachability 1 no longer ends the wait; with it off, the
                    // next step does.
                    isUseWiFiOnly = toggle_on;
                    if (panel_ && panel_->alive()) panel_->Close();
                },
                [this] { WarningMessageCancel(); });
        }
    } else if (views.show_waiting) {
        panel_ = views.show_waiting(LangTextWaitNetworcConnection());
    }
    // Set even when no view callback is installed, so ShowDialog() is not repeated at every step.
    dialog_visible_ = true;
}

void WaitAllowInternet::HideMessage() {
    if (!dialog_visible_) return;
    if (panel_ && panel_->alive()) panel_->Close();
    panel_.reset();
    dialog_visible_ = false;
}

void WaitAllowInternet::WarningMessageCancel() {
    // Cancelling permits mobile data, so at reachability 1 the next MoveNext() finishes the wait.
    isUseWiFiOnly = false;
    if (panel_ && panel_->alive()) panel_->Close();
}

std::shared_ptr<WaitAllowInternet> NetworkReachabilityHandler::WaitAllowLoading() {
    return WaitAllowLoading(nullptr, nullptr);
}

std::shared_ptr<WaitAllowInternet> NetworkReachabilityHandler::WaitAllowLoading(
    WaitAllowInternet::Predicate IsStillWaitReachable,
    WaitAllowInternet::Predicate isDisplayDialog) {
    return std::make_shared<WaitAllowInternet>(std::move(IsStillWaitReachable),
                                               std::move(isDisplayDialog));
}

std::string NetworkReachabilityHandler::LangTextWaitNetworcConnection() {
    return WaitAllowInternet::LangTextWaitNetworcConnection();
}

// ---- Buttons and links ---------------------------------------------------------------------

std::string OpenPolicyURL::GetURL() const {
    const BrumoSettingsData& s = BrumoSettings::settings();
    // Every platform other than iPhone uses the Android addresses.
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer)
        return openTermsOfUse ? s.ios_terms_url : s.ios_policy_url;
    return openTermsOfUse ? s.android_terms_url : s.android_policy_url;
}

void OpenPolicyURL::Start() {
    // A button without an address for this platform is hidden.
    if (GetURL().empty()) gameObject().SetActive(false);
}

void OpenPolicyURL::OnPointerClick() { engine::Application::OpenURL(GetURL()); }

void OpenURL::OnPointerClick() {
    const bool iphone = engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer;
    // The override applies on iPhone only, and an empty one falls back to URL.
    engine::Application::OpenURL(iphone && !overrideForIOS.empty() ? overrideForIOS : URL);
}

void ExternalLinkComponent::OnVisibilityChanged(bool visible) {
    if (visible)
        OnExternalLinkShow.Invoke();
    else
        OnExternalLinkHide.Invoke();
}

void ExternalLinkComponent::CreateLink() {
    // -100 keeps a static link below every automatically ordered view (order 0).
    if (const auto& add = Views().add_view) {
        // The callback holds a Ref and tests it before calling Show(), instead of keeping a bare
        // pointer to the component.
        engine::Ref<ExternalLinkComponent> self(this);
        add(static_cast<const IExternalLinkView*>(this), is_static ? -100 : 0,
            [self](bool visible) {
                if (self) self->Show(visible);
            });
    }
}

void ExternalLinkComponent::DestroyLink() {
    // The cast matches the one in CreateLink(), so both callbacks receive the same pointer for
    // this component.
    if (const auto& remove = Views().remove_view)
        remove(static_cast<const IExternalLinkView*>(this));
}

}  // namespace Brumo::Services
