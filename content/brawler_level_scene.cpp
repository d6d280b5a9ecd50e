// The brawler's twenty levels, built by code.
// [plan]    areas, waves and enemies of each level
// [world]   camera, walk area, walls, enemies, the player
// [screens] the level's canvas: controls, hand pointer, pause, game over, level complete

#include "content/brawler_level_scene.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "beatemup/enemy_ai.h"
#include "beatemup/level_ui.h"
#include "beatemup/player_input.h"
#include "beatemup/unit.h"
#include "brawler/camera_follow.h"
#include "brawler/enemy_wave_system.h"
#include "brawler/level_buttons.h"
#include "brawler/level_complete_handler.h"
#include "brawler/level_hooks.h"
#include "brawler/load_character.h"
#include "content/brawler_fighters.h"
#include "content/brawler_sounds.h"
#include "content/placeholder_ui.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"
#include "engine/ui/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/world_sprite.h"
#include "scenes/game_scene_components.h"
#include "scenes/game_scenes.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;
using engine::Vector2;
using engine::Vector3;

// ---------------------------------------------------------------------------------------------
// [plan]

constexpr float kWalkDepth = 5;     // z from -2.5 to 2.5
// Without it the player, who spawns at x 0, would stand right on the edge of the walk area.
constexpr float kBehindStart = 2;   // walkable room behind the player's spawn
// Used for both the wall's volume and its sprite, so what is seen and what blocks have the same
// width.
constexpr float kWallWidth = 0.5f;  // a wall's thickness along x

}  // namespace

// Gives the level's number from 1, or 0 when the name is not that of a level. "Level_7" gives 7;
// "MainMenu", "Level_" and "Level_21" give 0, as there are twenty levels.
int BrawlerLevelNumber(std::string_view scene_name) {
    constexpr std::string_view prefix = "Level_";
    if (!scene_name.starts_with(prefix)) return 0;
    const std::string_view digits = scene_name.substr(prefix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The parse must use up all the digits: for "Level_7b" it stops at the "b" and the answer is 0
    // instead of 7. An empty or overflowing number is caught by the error code.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return n >= 1 && n <= kBrawlerLevels ? n : 0;
}

// Derives a level's difficulty from its number alone, so the same level gets the same plan each
// time. Level 1 has waves of 1 and 2 enemies with health 24, punch 4, kick 6, one attacker at a
// time and a reward of 500. Level 10 has waves of 3, 4 and 5 with health 78, punch 9, kick 11, two
// attackers and a reward of 1400.
BrawlerLevelPlan PlanBrawlerLevel(int level) {
    BrawlerLevelPlan plan;
    // A number out of range is pulled to the nearest level, so the 0 that BrawlerLevelNumber
    // returns for a foreign name becomes level 1.
    plan.level = std::clamp(level, 1, kBrawlerLevels);
    const int n = plan.level;
    // Two areas up to level 7, three up to 14, four after; each area brings one more enemy than
    // the one before, and every four levels bring one more to each.
    const int areas = std::min(4, 2 + (n - 1) / 7);
    // The cap of 5 ends the growth from area to area: level 14 gets 4, 5 and 5 enemies, and level
    // 20 gets 5 in each of its four areas.
    for (int i = 0; i < areas; ++i) plan.enemiesPerWave.push_back(std::min(5, 1 + (n - 1) / 4 + i));
    plan.enemyHealth = 24 + 6 * (n - 1);
    // Integer division raises the damage at every second level: levels 2 and 3 both punch with 5,
    // level 4 with 6.
    plan.enemyPunch = 4 + n / 2;
    plan.enemyKick = 6 + n / 2;
    plan.maxAttackers = n <= 5 ? 1 : (n <= 14 ? 2 : 3);
    plan.reward = 400 + 100 * n;
    return plan;
}

namespace {

// ---------------------------------------------------------------------------------------------
// [world]

void AddFigure(GameObject& fighter, engine::Color color) {
    GameObject& figure = GameObject::Create("Figure", fighter.transform());
    // Half of the sprite's height of 1.8, which puts a centred sprite's lower edge at the
    // fighter's own position. Change both together.
    figure.transform().localPosition = {0, 0.9f, 0};
    auto& sprite = figure.AddComponent<engine::WorldSprite>();
    sprite.size = {0.8f, 1.8f};
    sprite.color = color;
}

// Touches only the sound of each attack, so damage set before the call is kept.
void SetHitSounds(beatemup::Unit& unit) {
    unit.punch.hitSFX = brawler_sounds::kPunch;
    unit.kick.hitSFX = brawler_sounds::kKick;
}

void MakeCamera(int areas) {
    GameObject& object = GameObject::Create("LevelCamera");
    object.set_tag("MainCamera");
    object.transform().localPosition = {0, 2, 10};
    object.AddComponent<engine::Camera>().orthographicSize = 4;
    auto& follow = object.AddComponent<CameraFollow>();
    follow.MinLeft = 0;
    // The level runs towards decreasing x, so the far limit is the negative one. With two areas of
    // length 12 it is -24 + 4 = -20, while the near limit stays at 0.
    follow.MaxRight = -kBrawlerAreaLength * static_cast<float>(areas) + 4;
    follow.UseWaveAreaCollider = true;
    follow.AreaColliderViewOffset = 4;
    object.AddComponent<beatemup::CamSlowMotionDelay>();
}

// Makes one box that covers all areas and the room behind the spawn. With two areas the length is
// 2 * 12 + 2 = 26 and the middle lies at x = 2 - 13 = -11, so the box spans x from -24 to 2.
engine::BoxVolume& MakeWalkArea(int areas) {
    const float length = kBrawlerAreaLength * static_cast<float>(areas) + kBehindStart;
    GameObject& object = GameObject::Create("WalkArea");
    object.transform().localPosition = {kBehindStart - length / 2, 0, 0};
    auto& volume = object.AddComponent<engine::BoxVolume>();
    volume.size = {length, 10, kWalkDepth};
    // The box is 10 high, so raising its centre by 5 puts its bottom at the object's height, y 0.
    volume.center = {0, 5, 0};
    return volume;
}

// Builds one enemy as a child of its area. The walk area is shared by the level's enemies and held
// by address, so it must be made first and outlive them.
beatemup::Unit& MakeEnemy(GameObject& area, int index, Vector3 at, const BrawlerLevelPlan& plan,
                          int wave, engine::BoxVolume& walk_area) {
    GameObject& object = GameObject::Create("Enemy" + std::to_string(index), area.transform());
    object.set_tag("Enemy");
    object.transform().localPosition = at;
    beatemup::AddFighterClips(object.AddComponent<engine::Animator>());
    auto& unit = object.AddComponent<beatemup::Unit>();
    unit.team = beatemup::UnitType::Enemy;
    unit.area = &walk_area;
    unit.facing = 1;  // towards the player, who comes from increasing x
    // The wave counts from 0, so the first area's enemies have the plan's plain health and each
    // further area adds one kWaveHealthStep. Maximum and current health are set together, so an
    // enemy starts at full health.
    unit.maxHealth = unit.health = plan.enemyHealth + kWaveHealthStep * wave;
    unit.punch.damage = plan.enemyPunch;
    unit.kick.damage = plan.enemyKick;
    SetHitSounds(unit);
    object.AddComponent<beatemup::EnemyAI>();
    AddFigure(object, {0.85f, 0.25f, 0.2f, 1});
    return unit;
}

// The areas and their waves: area K spans x from -12 (K - 1) to -12 K, its wall stands at its far
// end (inactive until its wave is the current one), its enemies in its far half.
std::vector<EnemyWave> MakeAreas(const BrawlerLevelPlan& plan, engine::BoxVolume& walk_area) {
    // The parent and the area objects stay at the origin, so the local positions given to walls
    // and enemies below are also level coordinates. Moving an area object would shift its wall and
    // enemies away from the walk area.
    GameObject& areas = GameObject::Create("Areas");
    std::vector<EnemyWave> waves;
    for (std::size_t i = 0; i < plan.enemiesPerWave.size(); ++i) {
        // For the second area, i = 1, start is -12: its wall stands at x -24 and its first three
        // enemies at -19, -20.2 and -21.4.
        const float start = -kBrawlerAreaLength * static_cast<float>(i);
        GameObject& area = GameObject::Create("Area" + std::to_string(i + 1), areas.transform());
        EnemyWave wave;
        wave.WaveName = area.name();
        GameObject& wall = GameObject::Create("Wall", area.transform());
        wall.transform().localPosition = {start - kBrawlerAreaLength, 0, 0};
        auto& volume = wall.AddComponent<engine::BoxVolume>();
        // One unit deeper than the walk area, so the wall reaches half a unit past it on either
        // side and leaves no gap at the edges.
        volume.size = {kWallWidth, 10, kWalkDepth + 1};
        volume.center = {0, 5, 0};
        GameObject& look = GameObject::Create("Figure", wall.transform());
        look.transform().localPosition = {0, 1.5f, 0};
        auto& sprite = look.AddComponent<engine::WorldSprite>();
        sprite.size = {kWallWidth, 3};
        sprite.color = {0.3f, 0.3f, 0.35f, 1};
        wall.SetActive(false);
        wave.AreaCollider = &volume;
        for (int e = 0; e < plan.enemiesPerWave[i]; ++e) {
            // Spreads neighbouring enemies over the depth, all within the walk area's 2.5 to
            // either side. The remainder keeps the index inside the table's five entries if a wave
            // ever grows beyond them.
            static constexpr float kDepths[] = {0, -1.2f, 1.2f, -0.6f, 0.6f};
            const Vector3 at{start - 7 - 1.2f * static_cast<float>(e), 0,
                             kDepths[static_cast<std::size_t>(e) % 5]};
            wave.EnemyList.emplace_back(
                &MakeEnemy(area, e + 1, at, plan, static_cast<int>(i), walk_area).gameObject());
        }
        waves.push_back(std::move(wave));
    }
    return waves;
}

// ---------------------------------------------------------------------------------------------
// [screens]

GameObject& MakeRect(const std::string& name, GameObject& parent, Vector2 anchor, Vector2 position,
                     Vector2 size) {
    // Places a rect of fixed size at one point of its parent. Both anchors are equal, so the size
    // does not change with the parent, and the position is an offset from the anchor: {1, 1} with
    // {-70, -60} means 70 left of and 60 below the top right corner.
    GameObject& object = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    auto* rect = object.rectTransform();
    rect->anchorMin = rect->anchorMax = anchor;
    rect->anchoredPosition = position;
    rect->sizeDelta = size;
    return object;
}

engine::Text& AddLabel(GameObject& parent, const std::string& text, int size = 28) {
    GameObject& object = GameObject::Create("Label", parent.transform(), TransformKind::Rect);
    object.rectTransform()->Stretch();
    auto& label = object.AddComponent<engine::Text>();
    label.text = text;
    label.fontSize = size;
    label.alignment = engine::TextAnchor::MiddleCenter;
    // The label covers its whole parent, so it must let presses through to the button below it.
    label.raycastTarget = false;
    return label;
}

engine::Button& MakeButton(GameObject& parent, const std::string& name, const std::string& label,
                           Vector2 position, engine::Action on_click) {
    GameObject& object = MakeRect(name, parent, {0.5f, 0.5f}, position, {260, 80});
    object.AddComponent<engine::Image>().color = {0.2f, 0.3f, 0.5f, 1};
    auto& button = object.AddComponent<engine::Button>();
    // An empty action is allowed and adds no listener; the game-over screen's restart button is
    // made that way and handed to its own component instead.
    if (on_click) button.onClick.AddPersistentListener(std::move(on_click));
    AddLabel(object, label);
    return button;
}

// Makes a darkened layer over the whole canvas with a heading. It is returned active, so a caller
// that wants it hidden at first must switch it off after filling it.
GameObject& MakeScreen(GameObject& canvas, const std::string& name, const std::string& title) {
    GameObject& screen = GameObject::Create(name, canvas.transform(), TransformKind::Rect);
    screen.rectTransform()->Stretch();
    screen.AddComponent<engine::Image>().color = {0, 0, 0, 0.6f};
    GameObject& heading = MakeRect("Title", screen, {0.5f, 0.5f}, {0, 200}, {700, 100});
    AddLabel(heading, title, 56);
    return screen;
}

void GoToMenu() { Brumo::SceneLoader::SwitchToScene(Brumo::Scenes::MainMenu, -1.0f); }

// The input may be null, and the level does pass null, because the player doesn't exist yet.
// BuildFighter later finds these buttons by the path "Canvas/Controls" and gives them the player's
// input, so the object's name must stay as it is.
void MakeControls(GameObject& canvas, beatemup::PlayerInput* input) {
    GameObject& controls = GameObject::Create("Controls", canvas.transform(), TransformKind::Rect);
    controls.rectTransform()->Stretch();
    struct Control {
        const char* name;
        beatemup::InputAction action;
        Vector2 anchor;
        Vector2 position;
    };
    // The movement buttons are anchored to the bottom left corner and the fight buttons to the
    // bottom right, where negative x leads back into the screen. The spacing fits the size of 120
    // by 80: Left covers y 110 to 190 and Up starts at 200.
    static constexpr Control kControls[] = {
        {"Left", beatemup::InputAction::Left, {0, 0}, {90, 150}},
        {"Right", beatemup::InputAction::Right, {0, 0}, {270, 150}},
        {"Up", beatemup::InputAction::Up, {0, 0}, {180, 240}},
        {"Down", beatemup::InputAction::Down, {0, 0}, {180, 60}},
        {"Punch", beatemup::InputAction::Punch, {1, 0}, {-270, 110}},
        {"Kick", beatemup::InputAction::Kick, {1, 0}, {-110, 110}},
        {"Defend", beatemup::InputAction::Defend, {1, 0}, {-190, 240}},
    };
    for (const Control& c : kControls) {
        GameObject& button = MakeRect(c.name, controls, c.anchor, c.position, {120, 80});
        button.AddComponent<engine::Image>().color = {1, 1, 1, 0.35f};
        auto& touch = button.AddComponent<beatemup::TouchButton>();
        touch.action = c.action;
        touch.input = input;
        AddLabel(button, c.name, 22);
    }
}

// Builds the level's interface from back to front, since children made later are drawn over
// earlier ones: heading and controls first, then the fader, then the screens. Inserting an element
// elsewhere changes what covers it.
void MakeLevelCanvas(const std::string& title, beatemup::PlayerInput* input) {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject& canvas = MakePlaceholderCanvas();
    auto& manager = canvas.AddComponent<beatemup::UIManager>();

    GameObject& heading = MakeRect("Title", canvas, {0.5f, 1}, {0, -60}, {500, 80});
    auto& heading_text = heading.AddComponent<engine::Text>();
    heading_text.text = title;
    heading_text.fontSize = 40;
    heading_text.alignment = engine::TextAnchor::MiddleCenter;
    heading_text.raycastTarget = false;

    MakeControls(canvas, input);

    // The hint to walk on, once an area is clear.
    GameObject& hand = MakeRect("HandPointer", canvas, {1, 0.5f}, {-160, 0}, {200, 100});
    hand.AddComponent<beatemup::HandPointer>();
    GameObject& hand_graphic = GameObject::Create("Hand", hand.transform(), TransformKind::Rect);
    hand_graphic.rectTransform()->Stretch();
    hand_graphic.AddComponent<engine::Image>().raycastTarget = false;
    AddLabel(hand_graphic, "GO >", 40);

    GameObject& pause_object = MakeRect("PauseButton", canvas, {1, 1}, {-70, -60}, {90, 90});
    pause_object.AddComponent<engine::Image>();
    // The component is made before the button, whose listener needs its address. Its PauseCanvas
    // is filled in at the end of the function, once that screen exists.
    auto& pause = pause_object.AddComponent<PauseButton>();
    pause_object.AddComponent<engine::Button>().onClick.AddPersistentListener(
        {&pause, &PauseButton::PauseButtonn});
    AddLabel(pause_object, "||", 36);

    // Below the screens, so that they show over the darkened level.
    GameObject& fader_object = GameObject::Create("Fader", canvas.transform(), TransformKind::Rect);
    fader_object.rectTransform()->Stretch();
    auto& fader_image = fader_object.AddComponent<engine::Image>();
    fader_image.color = {0, 0, 0, 0};
    // The fader covers the canvas even while it is fully transparent, so it would otherwise
    // swallow presses meant for the controls and the pause button.
    fader_image.raycastTarget = false;
    manager.fader = &fader_object.AddComponent<beatemup::UIFader>();

    GameObject& game_over = MakeScreen(canvas, "GameOver", "Game Over");
    auto& restart = MakeButton(game_over, "RestartButton", "Restart", {0, 20}, {});
    game_over.AddComponent<Game::RestartButton>()._restartButton = &restart;
    MakeButton(game_over, "MenuButton", "Menu", {0, -90}, &GoToMenu);
    game_over.SetActive(false);

    GameObject& complete = MakeScreen(canvas, "LevelComplete", "Level Complete");
    // One handler on the screen itself serves all three buttons and gets the coins text, which is
    // left empty here.
    auto& handler = complete.AddComponent<LevelCompleteHandler>();
    GameObject& coins = MakeRect("Coins", complete, {0.5f, 0.5f}, {0, 110}, {400, 70});
    auto& coins_text = coins.AddComponent<engine::Text>();
    coins_text.fontSize = 44;
    coins_text.alignment = engine::TextAnchor::MiddleCenter;
    coins_text.raycastTarget = false;
    handler._coinsText = &coins_text;
    MakeButton(complete, "NextButton", "Next", {0, 10},
               {&handler, &LevelCompleteHandler::LoadNextLevel});
    MakeButton(complete, "RestartButton", "Restart", {0, -90},
               {&handler, &LevelCompleteHandler::RestartLevel});
    MakeButton(complete, "MenuButton", "Menu", {0, -190},
               {&handler, &LevelCompleteHandler::GotoMainMenu});
    complete.SetActive(false);

    // The manager refers to the two screens by these names, so code that asks for a screen must
    // use the same spelling. Both are listed after they have been built and switched off.
    manager.UIMenus = {{"GameOver", &game_over}, {"LevelComplete", &complete}};

    GameObject& pause_canvas = MakeScreen(canvas, "PauseCanvas", "Paused");
    pause.PauseCanvas = &pause_canvas;
    MakeButton(pause_canvas, "ResumeButton", "Resume", {0, 20}, {&pause, &PauseButton::Resume});
    MakeButton(pause_canvas, "RestartButton", "Restart", {0, -80}, {&pause, &PauseButton::Restart});
    MakeButton(pause_canvas, "MenuButton", "Menu", {0, -180}, {&pause, &PauseButton::MainMenu});
}

}  // namespace

namespace {

// The fighter's unit, joined to the level it is spawned into: its walk area and the on-screen
// controls are the scene's, found when the copy is built.
void BuildFighter(GameObject& object, const BrawlerFighter& fighter) {
    object.set_tag("Player");
    beatemup::AddFighterClips(object.AddComponent<engine::Animator>());
    auto& unit = object.AddComponent<beatemup::Unit>();
    unit.team = beatemup::UnitType::Player;
    // The walk area is looked up by name, so the level must have built it before the fighter is
    // created. If none is found, the unit keeps its default area.
    if (GameObject* area = GameObject::Find("WalkArea")) {
        unit.area = area->GetComponent<engine::BoxVolume>();
    }
    unit.facing = -1;  // the level lies towards decreasing x
    // Takes four of the roster's figures: health, punch, kick and defence. The price and
    // comboSkills play no part in the unit built here.
    unit.ApplyStats({fighter.health, fighter.punchPower, fighter.kickPower, fighter.defence});
    SetHitSounds(unit);
    auto& input = object.AddComponent<beatemup::PlayerInput>();
    input.cameraTurned = true;
    // The reverse half of MakeControls: the buttons were made without an input and get this
    // fighter's now. Children without a TouchButton are passed over, and a scene without controls
    // simply leaves the fighter with none on screen.
    if (GameObject* controls = GameObject::FindByPath("Canvas/Controls")) {
        for (int c = 0; c < controls->transform().childCount(); ++c) {
            auto* touch = controls->transform()
                              .GetChild(c)
                              ->gameObject()
                              .GetComponent<beatemup::TouchButton>();
            if (touch != nullptr) touch->input = &input;
        }
    }
    AddFigure(object, {0.2f, 0.45f, 0.9f, 1});
}

}  // namespace

// Registers a builder for each fighter in the roster and returns the templates in the same order,
// so an index into the result is the fighter's index. Index 2, for example, has the path
// "BrawlerFighters/2/Player" and builds "Marlow".
std::vector<engine::TemplatePtr> BrawlerFighterTemplates() {
    std::vector<engine::TemplatePtr> templates;
    const auto fighters = BrawlerFighters();
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        std::string path = "BrawlerFighters/" + std::to_string(i) + "/Player";
        // The lambda keeps only the index and reads the roster again when it builds, so it holds
        // no reference to this function's locals.
        engine::Templates::Register(path, TransformKind::Plain, [i](GameObject& root) {
            BuildFighter(root, BrawlerFighters()[i]);
        });
        // Loading comes after registering, as the path has no builder before that.
        templates.push_back(engine::Templates::Load(path));
    }
    return templates;
}

// Turns the scene's name into a plan and builds the level from it. The order matters: the walk
// area comes before the enemies that refer to it, and the waves are complete before the wave
// system takes them over.
void BuildBrawlerLevel(engine::Scene& scene) {
    const BrawlerLevelPlan plan = PlanBrawlerLevel(BrawlerLevelNumber(scene.name()));
    // The count is taken from the plan's waves, so the camera's limit, the walk area's length and
    // the number of walls agree.
    const int areas = static_cast<int>(plan.enemiesPerWave.size());

    ApplyBrawlerSoundSettings();
    MakeCamera(areas);
    engine::BoxVolume& walk_area = MakeWalkArea(areas);
    std::vector<EnemyWave> waves = MakeAreas(plan, walk_area);
    // The chosen fighter ("CurrentCharacter") comes in when the level starts; its on-screen
    // controls are wired then.
    GameObject& spawn = GameObject::Create("PlayerSpawn");
    spawn.transform().localPosition = {0, 0, 0};
    spawn.AddComponent<LoadCharacter>().PlayerCharacters = BrawlerFighterTemplates();

    // There is no input to pass yet; the scene's name also serves as the heading.
    MakeLevelCanvas(scene.name(), nullptr);

    // Configured before it wakes: waking hides the waves' enemies.
    GameObject& system_object = GameObject::Create("WaveSystem");
    system_object.SetActive(false);
    auto& system = system_object.AddComponent<EnemyWaveSystem>();
    // Counts from 1, unlike the build list: "Level_1" has number 1 here but build index 2.
    system.WhatLevelThisIs = plan.level;
    system.MaxAttackers = plan.maxAttackers;
    system.LevelRewardCash = plan.reward;
    // The waves are moved, so the local list must not be used after this line.
    system.EnemyWaves = std::move(waves);
    system.activateSlowMotionOnLastHit = true;
    system.levelName = scene.name();
    auto& hooks = system_object.AddComponent<Game::LevelHooks>();
    hooks.levelMusic = brawler_sounds::kMenuMusic;
    system_object.SetActive(true);

    // The back key leaves for the menu, as on the other scenes of the build.
    GameObject::Create("BackKey").AddComponent<Brumo::SwitchBackToScene>().target_scene =
        Brumo::Scenes::MainMenu;
}

}  // namespace content
