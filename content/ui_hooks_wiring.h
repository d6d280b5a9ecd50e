#pragma once

namespace content {

// The panels of the UI module sit below localization: their language and text-table lookups
// come through its hooks, set here for the game builds.
void WireUiHooks();

}  // namespace content
