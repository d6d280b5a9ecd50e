#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/language.h"
#include "engine/core/delegate.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/io/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "ui/ordered_views.h"

namespace Brumo {

// The framework's modal message box. Every Show builds a new panel from the template
// "WarningPanel" in the service canvas (beneath the screen fade unless asked above it) and makes
// it the live panel; an older panel is forgotten, not closed. It is configured by chained calls
// and closed by HideMessage with the "Hide" animation, destroyed half a second of real time
// later. Ordered panels (below the fade) take part in the ordered views: a newer one covers the
// older ones until it is destroyed.
//
// Without the template the panel is a bare component: every setter does nothing, so code that
// shows messages keeps running. Calls on a closing panel are harmless. Main thread only.
class WarningPanel : public engine::Component,
                     public IOrderedView,
                     public engine::IPointerClickHandler {
public:
    static constexpr const char* kTemplatePath = "WarningPanel";

    // Template parts; each setter activates the part it fills.
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Text> tigle_text;
    engine::Ref<engine::Text> warning_text;
    engine::Ref<engine::Toggle> toggle;
    engine::Ref<engine::Text> toggle_text;
    engine::Ref<engine::Image> image;
    engine::Ref<engine::Image> process_indicator;
    engine::Ref<engine::Button> accept_button;
    engine::Ref<engine::Button> cancel_button;

    // What a click on the dimmed background around the box does.
    engine::Event<> click_on_fade;
    bool is_empty_prefab = false;
    bool endless_process_enabled = false;
    float close_delay = -20;  // seconds left of a timed close; -20: none
    bool disposed = false;

    static WarningPanel& Show(bool layer_above_fade = false, bool isOrderedView = true);
    static WarningPanel& Show(std::string_view message, bool layer_above_fade = false,
                              bool isOrderedView = true);
    // A literal message, which would otherwise convert to the bool of the first overload.
    static WarningPanel& Show(const char* message, bool layer_above_fade = false,
                              bool isOrderedView = true) {
        return Show(std::string_view(message != nullptr ? message : ""), layer_above_fade,
                    isOrderedView);
    }
    [[nodiscard]] static bool IsShown();
    // The live panel (the agent), or null.
    [[nodiscard]] static WarningPanel* Current();
    [[nodiscard]] static WarningPanel* Instance() { return Current(); }
    // Deprecated: "Not recommended. Better buffer self panel and call HideMessage() instead."
    static void Hide();

    WarningPanel& SetTitle(std::string_view title);
    WarningPanel& SetMessage(std::string_view message);
    WarningPanel& SetToggle(std::string_view toggle_message, engine::Delegate<void(bool)> on_toggle,
                            bool def_value);
    bool TryGetToggleValue(bool& value) const;
    WarningPanel& SetImage(std::shared_ptr<engine::Sprite> sprite, bool isBlinking);
    WarningPanel& OnAccept(engine::Action on_accept, bool close_on_accept = true);
    WarningPanel& OnCancel(engine::Action on_cancel, bool cloase_on_cancel = true);
    WarningPanel& OnFadeClick(engine::Action on_fade_click, bool close_on_click = true);
    WarningPanel& SetEndlessProgress(bool with_rotation = true);
    WarningPanel& HideProgressIndicator();
    WarningPanel& SetProgress(float percent);
    // Closes after `delay` seconds of real time (also while the game's time scale is 0).
    WarningPanel& HideMessage(float delay);
    WarningPanel& HideMessage();

    static WarningPanel& ShowUpdateApplication();
    static WarningPanel& ShowWarningTryLater(bool layer_above_fade = false,
                                             bool isOrderedView = true);
    static WarningPanel& ShowPleaseWait(bool layer_above_fade = false, bool externalLink = false);
    static WarningPanel& ShowNoConnection(bool layer_above_fade = false, bool isOrderedView = true);

    // The fixed texts by language.
    [[nodiscard]] static std::string UpdateTitleText(Language language);
    [[nodiscard]] static std::string UpdateMessageText(Language language);
    [[nodiscard]] static std::string TryLaterText(Language language);
    [[nodiscard]] static std::string PleaseWaitText(Language language);
    // The network notice: "Waiting for network connection" (Russian "Ожидание сетевого
    // подключения"), for services that wait for the network or failed without it.
    [[nodiscard]] static std::string WaitNetworkConnectionText(Language language);

    void OnVisibilityChanged(bool visible) override;
    void OnPointerClick(const engine::PointerEventData& data) override;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void Close();  // the closing listener: HideMessage()
    void StartEndlessFill();
    void StopEndless();
    void LeaveOrderedViews();
    bool ordered_ = false;
    bool image_clicks_ = false;
    double close_due_ = 0;  // unscaled time of a timed close
};

}  // namespace Brumo
