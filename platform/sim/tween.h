#pragma once

#include "sdk/tween.h"

namespace sim::tween {

// Makes the simulated tweening library the tween library of this process: in use now and after
// every static reset. The library steps its tweens from the frame loop once initialised
// (sdk::tween::Tweens::Init); its state is reset by engine::StaticReset. Main thread.
void Install();

}  // namespace sim::tween
