#include "content/service_views_wiring.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "analytics/service_views.h"
#include "engine/core/static_reset.h"
#include "ui/ordered_views.h"
#include "ui/warning_panel.h"

namespace content {

namespace {

// A warning panel as the services hold it: closing it is its own HideMessage; it is gone once
// the player or a scene change closed it.
class PanelOfWarning final : public Brumo::Services::ServicePanel {
public:
    explicit PanelOfWarning(Brumo::WarningPanel& panel) : panel_(&panel) {}
    void Close() override {
        if (Brumo::WarningPanel* p = panel_.get(); p != nullptr && !p->disposed) p->HideMessage();
    }
    [[nodiscard]] bool alive() const override {
        const Brumo::WarningPanel* p = panel_.get();
        return p != nullptr && !p->disposed;
    }

private:
    engine::Ref<Brumo::WarningPanel> panel_;
};

// A service view in the ordered stack, told to show or hide itself through its callback.
class OrderedServiceView final : public Brumo::IOrderedView {
public:
    explicit OrderedServiceView(std::function<void(bool)> show) : show_(std::move(show)) {}
    void OnVisibilityChanged(bool visible) override {
        if (show_) show_(visible);
    }

private:
    std::function<void(bool)> show_;
};

// The stack keeps no view alive: the adapters live here, one per service view, until removed.
std::map<const void*, std::unique_ptr<OrderedServiceView>>& Adapters() {
    static std::map<const void*, std::unique_ptr<OrderedServiceView>> adapters;
    return adapters;
}

// The stack is reset with the statics; its adapters go with it.
[[maybe_unused]] const bool kServiceViewAdaptersReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { Adapters().clear(); });

}  // namespace

void WireServiceViews() {
    Brumo::Services::ServiceViews& views = Brumo::Services::Views();
    views.show_please_wait = [] {
        return std::make_shared<PanelOfWarning>(Brumo::WarningPanel::ShowPleaseWait(true, true));
    };
    views.show_wifi_dialog = [](const std::string& message, const std::string& toggle_text,
                                std::function<void(bool)> accept, std::function<void()> cancel) {
        Brumo::WarningPanel& panel = Brumo::WarningPanel::Show(message, true, true);
        panel.SetToggle(toggle_text, {}, true);
        engine::Ref<Brumo::WarningPanel> self(&panel);
        // The service closes the panel itself once it has read the toggle.
        panel.OnAccept(
            [self, accept = std::move(accept)] {
                bool on = true;
                if (Brumo::WarningPanel* p = self.get()) p->TryGetToggleValue(on);
                if (accept) accept(on);
            },
            false);
        panel.OnCancel([cancel = std::move(cancel)] {
            if (cancel) cancel();
        });
        return std::make_shared<PanelOfWarning>(panel);
    };
    views.show_waiting = [](const std::string& message) {
        Brumo::WarningPanel& panel = Brumo::WarningPanel::Show(message, true, true);
        panel.SetEndlessProgress();
        return std::make_shared<PanelOfWarning>(panel);
    };
    views.add_view = [](const void* view, int order, std::function<void(bool)> show) {
        auto& adapter = Adapters()[view];
        if (adapter) Brumo::OrderedViewsManager::RemoveView(adapter.get());
        adapter = std::make_unique<OrderedServiceView>(std::move(show));
        Brumo::OrderedViewsManager::AddView(adapter.get(), order);
    };
    views.remove_view = [](const void* view) {
        auto it = Adapters().find(view);
        if (it == Adapters().end()) return;
        Brumo::OrderedViewsManager::RemoveView(it->second.get());
        Adapters().erase(it);
    };
}

}  // namespace content
