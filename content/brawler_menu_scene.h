#pragma once

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

class MainMenu;

namespace content {

// Fills the brawler's "MainMenu" scene under `canvas` (the scene's root canvas, with an event
// system beside it) and answers its controller. Object paths scripts tap or read:
//   Canvas/PlayButton        starts the selected level (the stored "CurrentLevelNumber")
//   Canvas/Coins             the coins
//   Canvas/MainPanel/{Fighters, Levels, Settings, Exit}
//   Canvas/FighterPanel/{Name, Price, Previous, Next, Buy, Back} and the bars
//                           {Health, Punch, Kick, Defence, Combo}
//   Canvas/LevelPanel/Level_1 .. Level_20 (each with a child "Lock"), Canvas/LevelPanel/Back:
//                           a level button selects its level and starts it
//   Canvas/SettingsPanel/{MusicToggle, SoundsToggle, EraseSave, Back} (a toggle on = off)
//   Canvas/NotEnoughMoney/Close, Canvas/AudioToggle, Canvas/MusicToggle (the menu's sound)
// The fighters of the roster stand under the scene object "Fighters", one child each by name.
MainMenu& BuildBrawlerMenu(engine::GameObject& canvas);

// The zero scene "InitScene": when it is loaded again after the start (the menu's erase save),
// it switches on to the first scene, as the start did.
void BuildBrawlerZeroScene(engine::Scene& scene);

// The coins of one coin pack: the sum of the roster's prices.
[[nodiscard]] int BrawlerCoinPackCoins();

}  // namespace content
