#pragma once

namespace content {

// The demo build: "InitScene" boots into "MainMenu" after a second; the menu has a title and a
// button that goes back to "InitScene". It exercises the engine layer end to end until the
// games' own builds exist.
void SetupDemoBuild();

}  // namespace content
