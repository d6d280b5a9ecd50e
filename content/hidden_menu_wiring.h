#pragma once

#include <string>
#include <vector>

namespace content {

// The hidden service menu in a game build: registers the menu's extensions and places the
// hidden spot (a small invisible square in the top-right corner, over the game's own user
// interface) in each of `scenes` whenever it loads. Call once from the build's setup.
void WireHiddenMenu(std::vector<std::string> scenes);

}  // namespace content
