#pragma once

#include <vector>

#include "program.h"

namespace brumo_app {

// The builds of the games in this tree, the `brumo` program's: "brawler" (the default) and
// "demo".
[[nodiscard]] const std::vector<GameBuild>& GameBuilds();

}  // namespace brumo_app
