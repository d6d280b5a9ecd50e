#pragma once

#include <string>

#include "core/safe_event.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/mouse_events.h"
#include "servicemenu/access_gate_window.h"

namespace Brumo {

// The tap counter of the hidden service menu, placed on a scene object by the game: six taps
// (four in the editor) within eight seconds of game time leave the game scene for the empty scene
// "HiddenMenu" with the PIN gate; the right PIN opens the service window. Taps are pointer clicks
// on its object's graphic and presses on its object's 2-D collider. Main thread only; the static
// state is cleared by the static reset.
class HiddenInformation : public engine::Component,
                          public engine::IPointerClickHandler,
                          public engine::IMouseDownHandler {
public:
    // The gate without behaviour of its own.
    class AccessWindow final : public Utility::AccessGateWindow {
    public:
        using Utility::AccessGateWindow::AccessGateWindow;
    };

    // Seconds of game time a series of taps may take.
    static constexpr float kSeriesSeconds = 8;

    // Taps are counted only while true.
    bool active = true;
    // Taps since the first tap of the current series.
    int clicksInRow = 0;

    // The access PIN: the build setting "pass_value" of the resource "HiddenMenuSettings", read
    // on first use. Empty when the setting is missing or not a text of digits (logged, without
    // its value); then no PIN opens the gate.
    [[nodiscard]] static const std::string& passValue();
    // Set when a service window is created; the system never clears it.
    [[nodiscard]] static bool isOpened();
    static void set_isOpened(bool value);
    // Raised with the service rows container while the window is built: each subscriber adds
    // one row.
    static SafeEvent<void(engine::RectTransform&)>& onCreateGUI();

    // Counts one tap (what a click or a collider press does).
    void CountClick();
    // Ends the series: the counter back to 0.
    void ClearCountClicks();

    // Leaves the active scene for the empty scene "HiddenMenu" with its camera, then opens the
    // gate (in the editor, the service window at once).
    static void ShowAccessWindow();
    // Opens the service window on a new simple canvas; closing it loads `backToSceneName`.
    static void ShowWindow(const std::string& backToSceneName);

    void OnPointerClick(const engine::PointerEventData& data) override;
    void OnMouseDown() override;

protected:
    void Awake() override;

private:
    engine::Coroutine reset_;
};

}  // namespace Brumo
