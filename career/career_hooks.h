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
};

// The one set of hooks of the running career.
[[nodiscard]] CareerHooks& Hooks();

}  // namespace career
