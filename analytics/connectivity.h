#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analytics/service_views.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "ui/small_components.h"

namespace Brumo::Services {

// A stepped routine that waits until the device has a usable network connection, with a
// waiting dialog, and on mobile data (when the user chose Wi-Fi only) a dialog to choose again.
// Its current value is always none. Stepped by the frame loop or by hand; main thread.
class WaitAllowInternet final : public engine::IRoutine {
public:
    using Predicate = std::function<bool()>;

    // The user chose to load over Wi-Fi only; lasts for the run.
    static inline bool isUseWiFiOnly = false;
    static constexpr int kNotSeen = 255;

    WaitAllowInternet(Predicate IsStillWaitReachable, Predicate isDisplayDialog);
    ~WaitAllowInternet() override;

    bool MoveNext() override;
    [[nodiscard]] engine::YieldInstruction& Current() override { return current_; }
    void Reset() override {}

    void HideMessage();
    void WarningMessageCancel();
    [[nodiscard]] static std::string LangTextWaitNetworcConnection();

    [[nodiscard]] bool dialogVisible() const { return dialog_visible_; }
    [[nodiscard]] int currentReachability() const { return current_reachability_; }

private:
    void ShowDialog();

    Predicate is_still_wait_reachable_;
    Predicate is_display_dialog_;
    bool dialog_visible_ = false;
    int current_reachability_ = kNotSeen;
    ServicePanelPtr panel_;
    engine::YieldInstruction current_;
};

class NetworkReachabilityHandler {
public:
    NetworkReachabilityHandler() = delete;
    [[nodiscard]] static bool isUseWiFiOnly() { return WaitAllowInternet::isUseWiFiOnly; }
    static void set_isUseWiFiOnly(bool value) { WaitAllowInternet::isUseWiFiOnly = value; }
    [[nodiscard]] static std::shared_ptr<WaitAllowInternet> WaitAllowLoading();
    [[nodiscard]] static std::shared_ptr<WaitAllowInternet> WaitAllowLoading(
        WaitAllowInternet::Predicate IsStillWaitReachable,
        WaitAllowInternet::Predicate isDisplayDialog);
    [[nodiscard]] static std::string LangTextWaitNetworcConnection();
};

// A button that opens the privacy policy or the terms of use: a tap on it (while its control is
// interactable) opens the address; main thread.
class OpenPolicyURL : public PointerClickBase {
public:
    bool openTermsOfUse = false;
    [[nodiscard]] std::string GetURL() const;
    void Start() override;
    // What a click does (also callable from code).
    using PointerClickBase::OnPointerClick;
    void OnPointerClick();

protected:
    void Click(const engine::PointerEventData&) override { OnPointerClick(); }
};

// A button that opens a fixed web page; on iPhone `overrideForIOS` when it is set.
class OpenURL : public PointerClickBase {
public:
    std::string URL = "https://brumo.games";
    std::string overrideForIOS;
    using PointerClickBase::OnPointerClick;
    void OnPointerClick();

protected:
    void Click(const engine::PointerEventData&) override { OnPointerClick(); }
};

class IExternalLink {
public:
    virtual ~IExternalLink() = default;
};

class IExternalLinkView {
public:
    virtual ~IExternalLinkView() = default;
    [[nodiscard]] virtual bool IsStatic() const = 0;
    virtual void Show(bool visible) = 0;
};

// A view that leads out of the app and takes part in the ordered views: a static link sits
// below every automatically ordered view and is hidden while any of them is open.
class ExternalLinkComponent : public engine::Component, public IExternalLinkView {
public:
    bool is_static = false;
    engine::Event<> OnExternalLinkShow;
    engine::Event<> OnExternalLinkHide;

    [[nodiscard]] bool IsStatic() const override { return is_static; }
    void Show(bool visible) override { OnVisibilityChanged(visible); }
    void OnVisibilityChanged(bool visible);
    void CreateLink();
    void DestroyLink();
    void OnEnable() override { CreateLink(); }
    void OnDisable() override { DestroyLink(); }
};

class ExternalLinksManager {
public:
    ExternalLinksManager() = delete;
    static void AddLink(IExternalLinkView*) {}
    static void DeleteLink(IExternalLinkView*) {}
};

}  // namespace Brumo::Services
