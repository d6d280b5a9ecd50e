#pragma once

#include <string>
#include <vector>

namespace content {

// The brawler build: the zero scene "InitScene", "MainMenu", "Level_1" .. "Level_20" (level k from
// 0 at build index k + 2), the other members of Brumo::Scenes, "HiddenMenu" and the empty scene
// "None", with the framework's start-up initialisers and the grant of the coin pack. "MainMenu"
// is the brawler's menu (content/brawler_menu_scene.h: "Canvas/PlayButton" starts the selected
// level, "Level_1" on a first start); the levels are built by content/brawler_level_scene.h; the
// other scenes are empty.
void SetupBrawlerBuild();

// The build list's scene names, in build order.
[[nodiscard]] std::vector<std::string> BrawlerSceneNames();

}  // namespace content
