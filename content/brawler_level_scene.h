#pragma once

#include <string_view>
#include <vector>

#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"

namespace content {

// What one brawler level holds: its areas (each one wave), how many enemies each wave brings and
// how tough they are, how many may attack at once and the coins the level pays.
struct BrawlerLevelPlan {
    int level = 1;
    std::vector<int> enemiesPerWave;  // one entry per area
    int enemyHealth = 24;             // of the first wave; later waves add kWaveHealthStep each
    int enemyPunch = 4;
    int enemyKick = 6;
    int maxAttackers = 1;
    int reward = 500;
};

inline constexpr int kBrawlerLevels = 20;
inline constexpr float kBrawlerAreaLength = 12;  // the level runs from x 0 towards negative x
inline constexpr int kWaveHealthStep = 4;

// The level number of a scene "Level_N" (1 to 20); 0 for any other name.
[[nodiscard]] int BrawlerLevelNumber(std::string_view scene_name);
// Level 1 to 20 (others are clamped): two to four areas, more and tougher enemies as it goes on.
[[nodiscard]] BrawlerLevelPlan PlanBrawlerLevel(int level);

// Builds the level scene "Level_N":
//   "LevelCamera"  main camera with CameraFollow and slow motion
//   "WalkArea"     where the fighters may walk
//   "Areas/AreaK"  K from 1: "Wall" (the area's far wall, later its gate) and "Enemy1".. enemies
//   "Player"       the chosen fighter (tag "Player")
//   "WaveSystem"   EnemyWaveSystem and the level's hooks (analytics, music, hit sounds)
//   "Canvas"       the level UI manager: "Controls/Left|Right|Up|Down|Punch|Kick|Defend",
//                  "HandPointer", "PauseButton", "Fader", the screens "GameOver"
//                  ("RestartButton", "MenuButton") and "LevelComplete" ("Coins", "NextButton",
//                  "RestartButton", "MenuButton"), and "PauseCanvas" ("ResumeButton",
//                  "RestartButton", "MenuButton")
// The keyboard plays it too: right arrow or D walks on (the camera looks back along the level,
// so "on" is decreasing x), J punches, K kicks, L defends.
void BuildBrawlerLevel(engine::Scene& scene);

// The fighter templates in roster order, registered as "BrawlerFighters/<index>/Player": each
// builds an object "Player" tagged "Player" whose unit fights with the fighter's stats inside the
// level's "WalkArea" and takes the keyboard and the level's on-screen buttons. The level's
// spawn point (LoadCharacter, "PlayerSpawn") instantiates the one at "CurrentCharacter".
[[nodiscard]] std::vector<engine::TemplatePtr> BrawlerFighterTemplates();

}  // namespace content
