#pragma once

#include "engine/core/scene.h"

namespace content {

// Builds the career's "Menu" scene: camera, car spot, the data store (kept across scenes), the
// season manager, the menu controller and its canvas. Object paths a script can tap:
//   Canvas/MainMenuPanel/Play, .../Garage             the main menu
//   Canvas/GameModesPanel/Career, .../Hell, .../Rush  the game modes
//   Canvas/CarrierPanel/Levels/Group<g>/Level<n>      the level buttons (groups 0 to 2)
//   Canvas/CarrierPanel/Bonus<k>, .../Left, .../Right, .../Back
//   Canvas/GaragePanel/Left, .../Right, .../Back, .../RefillOne, .../RefillFive, .../RefillFull
//   Canvas/RushModePanel/Bus, .../Truck, .../Trailer, .../Car, .../Back
//   Canvas/CoinFailPopup/Close, Canvas/CarFailPopup/GoToGarage, .../Close
//   Canvas/MainMenuPanel/Music, .../Licence, .../MoreGames, .../Privacy, .../Fighter
//   Canvas/EULAPanel/Accept, .../Decline, .../PrivacyPolicy, .../TermsOfUse   first launch
//   Canvas/TutorialCanvas/UserNamePanel/NameField, .../Boy, .../Girl, .../Continue
//   Canvas/TutorialCanvas/<GarageInfo|CameraInfo|PlayInfo|UseInfo|ChooseLevelInfo>/Next
//   Canvas/TutorialCanvas/Skip
// The back key (Escape) closes the open popup or panel on top through its own back button.
void BuildCareerMenu(engine::Scene& scene);

}  // namespace content
