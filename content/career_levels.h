#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace content {

// The stand-ins of the career's level scenes. Each writes what a real level scene reports, then
// opens "Menu" directly (as the level scenes do, not through the scene loader):
//
// FinishLevel(n, stars) (normal mode, stars 1 to 3):
//   "LevelScore"+n = the better of old and new stars; "TotalStarCount" grows by the gain;
//   "FinishedLevel"+n = 1; "LastLevel" = at least n+1 (at most 50); level 1 writes
//   "carLicense" = 1; the last level of season k (n = 10k) opens its bonus level
//   ("seasonOneBonusValue".. = 1 and the bonus level's name = 1) and, for k = 1 to 4, the car
//   class D, C, B, A ("CarClass"+class = 1); the menu reopens the season pages.
// FinishHellLevel(n): "HellModeLevel"+n = 1, "FinishedLevelHell"+n = 1, "LastLevelHell" = at
//   least n+1 (at most 50), n = 50 writes "isCompleteHell" = 1, n = 10k opens the season's hell
//   bonus level (the same keys with "Hell" appended); the menu reopens the hell pages.
// Every level finish uses 4 litres of the selected car's fuel ("CurrentGasoline"+"SelectedCar",
// not below 0) and writes its tank size from the car table ("GasolineTank"+"SelectedCar").
// FinishBonus(name): the vehicle's rush licence ("busLicense", "romorkLicense", "truckLicense").
// FinishRush(scene, score, spots): the best score and parking spots of that rush map.
class StandInLevel final : public engine::Component {
public:
    enum class Kind { Career, Bonus, Rush };
    Kind kind = Kind::Career;

    static void FinishLevel(int level, int stars);
    static void FinishHellLevel(int level);
    static void FinishBonus(const std::string& name);
    static void FinishRush(const std::string& scene, float score, float spots);
    // Opens "Menu" (once per scene).
    void BackToMenu();

private:
    bool leaving_ = false;
};

// Builds a stand-in level scene of the given kind with its buttons.
void BuildStandInLevel(engine::Scene& scene, StandInLevel::Kind kind);

}  // namespace content
