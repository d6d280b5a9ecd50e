#pragma once

namespace career {

inline constexpr float kStartingCoins = 5000;

// The first-start defaults that the garage's start sequence writes. When "FirstOpen" is 0:
// "CameraIndex" = 2, "PlayerCoin" = 5000, the coin balance is redrawn (UpdateUserUI hook), then
// "FirstOpen", "Music" and "Effects" = 1, and the answer is true (the caller shows the licence
// panel). Otherwise nothing is written and the answer is false (the caller switches the tutorial
// off for this run). No car is owned afterwards. Main thread only.
bool WriteFirstStartDefaults();

}  // namespace career
