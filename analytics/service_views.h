#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Brumo::Services {

// A panel the services put on screen (please-wait, the network dialogues): closed by the
// service when it is done; alive() turns false once the user or a scene change closed it.
class ServicePanel {
public:
    virtual ~ServicePanel() = default;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool alive() const = 0;
};
using ServicePanelPtr = std::shared_ptr<ServicePanel>;

// Where the services show their panels. The warning-panel toolkit fills these in (its please-
// wait panel above the fade, its ordered warning panels); until it does, each answers null and
// the services run without a view. Main thread; reset by engine::StaticReset.
struct ServiceViews {
    // WarningPanel.ShowPleaseWait(above the fade, true).
    std::function<ServicePanelPtr()> show_please_wait;
    // A warning panel (above the fade, ordered) with `message`, a toggle labelled `toggle_text`
    // that starts on, an accept button calling accept(toggle state) and a cancel button.
    std::function<ServicePanelPtr(const std::string& message, const std::string& toggle_text,
                                  std::function<void(bool toggle_on)> accept,
                                  std::function<void()> cancel)>
        show_wifi_dialog;
    // A warning panel (above the fade, ordered) with `message` and an endless progress indicator.
    std::function<ServicePanelPtr(const std::string& message)> show_waiting;
    // The ordered views: AddView(view, order) and RemoveView(view); `show` is how the manager
    // shows or hides the view.
    std::function<void(const void* view, int order, std::function<void(bool)> show)> add_view;
    std::function<void(const void* view)> remove_view;
};

ServiceViews& Views();

}  // namespace Brumo::Services
