#pragma once

#include <functional>

namespace career {

// Callbacks the data store makes into menu components that come later in the career: the garage
// menu (redraw the coin balance, open the coin-fail popup) and the menu sound manager (the coin
// sound). An owner sets its hooks when it is created and clears them when it is destroyed; an
// empty hook means that component does not exist, and the store skips the call.
// Main thread only. Reset with the other static state.
struct CareerHooks {
    std::function<void()> UpdateUserUI;
    std::function<void()> OpenCoinFailPopup;
    std::function<void()> PlayGainCoin;

    // The first-launch tutorial: switch it off for this run; whether it exists and runs; open
    // its choose-level hint; forget its instance (so the hint opens once).
    std::function<void()> SwitchTutorialOff;
    std::function<bool()> IsTutorialRunning;
    std::function<void()> OpenChoosePanel;
    std::function<void()> ClearTutorialInstance;
    // The menu sounds: attach click sounds to the career map's level buttons.
    std::function<void()> AddErrorButton;
};

// The one set of hooks of the running career.
[[nodiscard]] CareerHooks& Hooks();

}  // namespace career
