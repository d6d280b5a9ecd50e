#pragma once

#include <string>
#include <vector>

namespace content {

// The car career build: the zero scene "InitScene" (its `init` component opens "Menu" two seconds
// later), "Menu" (the garage, the career map with its season pages, the game modes and popups),
// "Loading" (AsyncLoad), and the scenes the menu opens: Level1 .. Level50 (hell mode plays the
// same fifty), the bonus levels "_levelBus", "_levelRomork", "_levelTruck", "_levelBus2",
// "_levelRomork2" and the rush maps "infinite_BUS", "Infinite_Map_Truck", "Infinite_Map_Trailer",
// "Infinite_Map". It also registers the car templates "CarPrefabs/<carName>".
//
// The driving levels are not part of this system; their scenes here are small stand-ins that
// report a result through the preference store the way the real level scenes do, then open
// "Menu" again. A tester (or an automation script) finishes them by tapping:
//   Level<n>:  "Canvas/Finish1", "Canvas/Finish2", "Canvas/Finish3"  finish level n in normal
//              mode with that many stars; "Canvas/FinishHell" finishes it in hell mode;
//              "Canvas/GiveUp" goes back without a result.
//   bonus:     "Canvas/Finish" (unlocks the vehicle's rush map), "Canvas/GiveUp".
//   rush:      "Canvas/Finish" (a run of 1000 points over 12 parking spots), "Canvas/GiveUp".
// What a finish writes is listed at StandInResults in career_levels.h. The same result can be
// set by hand with `pref set` lines before returning to the menu.
void SetupCareerBuild();

// The build list's scene names, in build order.
[[nodiscard]] std::vector<std::string> CareerSceneNames();

}  // namespace content
