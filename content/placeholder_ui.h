#pragma once

#include "engine/core/game_object.h"

namespace content {

// The root "Canvas" of the placeholder scenes: an overlay canvas scaled with the screen
// (1280x720, expand) that takes taps.
engine::GameObject& MakePlaceholderCanvas();

}  // namespace content
