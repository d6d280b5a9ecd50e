/*
 * Stands in for the driving levels: a scene of buttons whose taps write a result to the preference
 * store and lead back to the menu. A tap runs one of the static Finish functions, which updates
 * the keys, saves, and raises a static MenuManagement flag that outlives the scene; only then does
 * BackToMenu start loading "Menu". The scene's own name is the input, giving the level number, the
 * bonus vehicle or the rush map. Career and hell finishes also use up fuel, while bonus and rush
 * finishes do not.
 */
#include "content/career_levels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "career/data_manager.h"
#include "career/menu_management.h"
#include "content/placeholder_ui.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Prefs;

constexpr float kFuelPerLevel = 4;
// Five seasons of ten levels. The season arrays below have five entries to match, so raising this
// limit means extending them too.
constexpr int kLastCareerLevel = 50;

void Save() { Brumo::NextFrameCall::SavePrefs(); }

// Indexed by season from 0, in step with kStandInBonusLevels: the same index must mean the same
// season in both.
const std::array<const char*, 5> kBonusValueKeys = {"seasonOneBonusValue", "seasonTwoBonusValue",
                                                    "seasonThreeBonusValue", "seasonFourBonusValue",
                                                    "seasonFiveBonusValue"};
const std::array<const char*, 5> kStandInBonusLevels = {"_levelBus", "_levelRomork", "_levelTruck",
                                                        "_levelBus2", "_levelRomork2"};
// One entry fewer than there are seasons: the fifth season unlocks no car class, so its index has
// to be checked before use.
const std::array<const char*, 4> kClassBySeason = {"D", "C", "B", "A"};

// The fuel a level used and the tank size the car table gives.
void UseFuel() {
    const int car = Prefs::GetInt("SelectedCar");
    const std::string index = std::to_string(car);
    // If the store is absent or the car index lies outside the table, only the tank size is left
    // unwritten; the fuel below is still deducted.
    const career::DataManager* store = career::DataManager::instance();
    if (store != nullptr && car >= 0 &&
        static_cast<std::size_t>(car) < store->carData.cars.size()) {
        Prefs::SetFloat("GasolineTank" + index,
                        store->carData.cars[static_cast<std::size_t>(car)].currentGasolineTankSize);
    }
    const float fuel = Prefs::GetFloat("CurrentGasoline" + index);
    // A level costs the full amount or whatever is left: 10 becomes 6, and 3 becomes 0 rather than
    // -1.
    Prefs::SetFloat("CurrentGasoline" + index, std::max(0.0f, fuel - kFuelPerLevel));
}

// Only ever moves progress forward. Finishing level 7 raises a stored 5 to 8, replaying level 3
// afterwards leaves the 8 alone, and level 50 gives 50 because there is no level after it.
void RaiseLast(const char* key, int level) {
    const int next = std::min(level + 1, kLastCareerLevel);
    if (Prefs::GetInt(key) < next) Prefs::SetInt(key, next);
}

GameObject& StandInButton(GameObject& canvas, const std::string& name, const std::string& label,
                          engine::Vector2 position, std::function<void()> click) {
    GameObject& button = GameObject::Create(name, canvas.transform(), engine::TransformKind::Rect);
    button.rectTransform()->anchoredPosition = position;
    button.rectTransform()->sizeDelta = {240, 70};
    button.AddComponent<engine::Image>();
    button.AddComponent<engine::Button>().onClick.AddPersistentListener(std::move(click));
    GameObject& text = GameObject::Create("Label", button.transform(), engine::TransformKind::Rect);
    text.rectTransform()->Stretch();
    auto& label_text = text.AddComponent<engine::Text>();
    label_text.text = label;
    // The label covers the whole button, so it must let taps through to the image and button
    // beneath.
    label_text.raycastTarget = false;
    return button;
}

}  // namespace

void StandInLevel::FinishLevel(int level, int stars) {
    // Clamped before the comparison, so a stored score written here stays within 1 to 3.
    stars = std::clamp(stars, 1, 3);
    const std::string n = std::to_string(level);
    const int old = Prefs::GetInt("LevelScore" + n);
    if (stars > old) {
        Prefs::SetInt("LevelScore" + n, stars);
        // Adds only the difference, so replays do not count stars twice: going from 1 star to 3
        // adds 2, and a later finish with 2 stars changes neither key.
        Prefs::SetInt("TotalStarCount", Prefs::GetInt("TotalStarCount") + stars - old);
    }
    Prefs::SetInt("FinishedLevel" + n, 1);
    RaiseLast("LastLevel", level);
    if (level == 1) Prefs::SetInt("carLicense", 1);
    // The range test protects the array indexes: level 0 is also divisible by 10 and would give
    // season -1. Level 30 gives index 2, which sets "seasonThreeBonusValue", "_levelTruck" and
    // "CarClassB"; level 50 gives index 4 and no class.
    if (level % 10 == 0 && level >= 10 && level <= kLastCareerLevel) {
        const auto season = static_cast<std::size_t>(level / 10 - 1);
        Prefs::SetInt(kBonusValueKeys[season], 1);
        Prefs::SetInt(kStandInBonusLevels[season], 1);
        if (season < kClassBySeason.size()) {
            Prefs::SetInt(std::string("CarClass") + kClassBySeason[season], 1);
        }
    }
    UseFuel();
    // Comes after all the preference writes, so that the one save covers the whole result, fuel
    // included.
    Save();
    career::MenuManagement::OpenSeasonPanel = true;
}

// Hell mode keeps its own progress keys and records no stars, car licence or car class, so it
// never alters the normal mode's results. Fuel is shared between the two modes.
void StandInLevel::FinishHellLevel(int level) {
    const std::string n = std::to_string(level);
    Prefs::SetInt("HellModeLevel" + n, 1);
    Prefs::SetInt("FinishedLevelHell" + n, 1);
    RaiseLast("LastLevelHell", level);
    if (level == kLastCareerLevel) Prefs::SetInt("isCompleteHell", 1);
    if (level % 10 == 0 && level >= 10 && level <= kLastCareerLevel) {
        const auto season = static_cast<std::size_t>(level / 10 - 1);
        // The suffix keeps hell bonuses apart from normal ones: level 20 sets
        // "seasonTwoBonusValueHell" and "_levelRomorkHell".
        Prefs::SetInt(std::string(kBonusValueKeys[season]) + "Hell", 1);
        Prefs::SetInt(std::string(kStandInBonusLevels[season]) + "Hell", 1);
    }
    UseFuel();
    Save();
    career::MenuManagement::OpenHellSeasonPanel = true;
}

void StandInLevel::FinishBonus(const std::string& name) {
    // Tests the start of the name only, so "_levelBus" and "_levelBus2" grant the same licence. A
    // name that matches no prefix grants nothing, but the save and the menu flag still follow.
    if (name.rfind("_levelBus", 0) == 0) {
        Prefs::SetInt("busLicense", 1);
    } else if (name.rfind("_levelRomork", 0) == 0) {
        Prefs::SetInt("romorkLicense", 1);
    } else if (name.rfind("_levelTruck", 0) == 0) {
        Prefs::SetInt("truckLicense", 1);
    }
    Save();
    const std::string last = Prefs::GetString("LastBonusName");
    // The scene name is the same for both modes, so the mode is taken from the end of the stored
    // bonus name. The length test must come first: with fewer than four characters the subtraction
    // would wrap and compare would throw. The choice below yields the flag itself, so exactly one
    // of the two is set.
    const bool hell = last.size() > 4 && last.compare(last.size() - 4, 4, "Hell") == 0;
    (hell ? career::MenuManagement::OpenHellSeasonPanel : career::MenuManagement::OpenSeasonPanel) =
        true;
}

void StandInLevel::FinishRush(const std::string& scene, float score, float spots) {
    // Compares whole names because "Infinite_Map" is also the start of two others. Any name not
    // listed counts as "Normal".
    const char* vehicle = scene == "infinite_BUS"           ? "Bus"
                          : scene == "Infinite_Map_Truck"   ? "Truck"
                          : scene == "Infinite_Map_Trailer" ? "Trailer"
                                                            : "Normal";
    const std::string score_key = std::string("RushHighScore") + vehicle;
    const std::string spots_key = std::string("RushTotalParkSpot") + vehicle;
    // The two bests are kept independently and may come from different runs: 1000 points over 12
    // spots against a stored 800 and 20 leaves 1000 and 20.
    Prefs::SetFloat(score_key, std::max(Prefs::GetFloat(score_key), score));
    Prefs::SetFloat(spots_key, std::max(Prefs::GetFloat(spots_key), spots));
    Save();
    career::MenuManagement::OpenRushPanel = true;
}

void StandInLevel::BackToMenu() {
    // Loading is asynchronous, so the buttons can still be tapped after the first call; the flag
    // stops a second load. It is not reset, since each built scene gets a new component.
    if (leaving_) return;
    leaving_ = true;
    engine::SceneManager::LoadSceneAsync("Menu");
}

void BuildStandInLevel(engine::Scene& scene, StandInLevel::Kind kind) {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject& canvas = MakePlaceholderCanvas();
    GameObject& level_object = GameObject::Create("Level");
    auto& level = level_object.AddComponent<StandInLevel>();
    level.kind = kind;
    // The button callbacks hold this reference instead of a plain pointer and test it before use,
    // in case the component is gone by the time one runs.
    const engine::Ref<StandInLevel> self(&level);
    // Copied so that the callbacks own the name and do not depend on the scene reference after
    // this function returns.
    const std::string name_of_scene = scene.name();
    const auto scene_name = [name_of_scene] { return name_of_scene; };
    const auto back = [self] {
        if (StandInLevel* l = self.get()) l->BackToMenu();
    };
    GameObject& title =
        GameObject::Create("Title", canvas.transform(), engine::TransformKind::Rect);
    title.rectTransform()->anchoredPosition = {0, 250};
    title.rectTransform()->sizeDelta = {600, 80};
    auto& title_text = title.AddComponent<engine::Text>();
    title_text.text = scene.name();
    title_text.raycastTarget = false;
    StandInButton(canvas, "GiveUp", "Give up", {0, -250}, back);
    switch (kind) {
        case StandInLevel::Kind::Career:
            // The three buttons sit side by side at x = -300, 0 and 300. Each callback captures
            // its own copy of the star count.
            for (int stars = 1; stars <= 3; ++stars) {
                StandInButton(canvas, "Finish" + std::to_string(stars),
                              std::to_string(stars) + " stars",
                              {-300.0f + 300.0f * static_cast<float>(stars - 1), 50},
                              [scene_name, back, stars] {
                                  const std::string name = scene_name();
                                  // Skips the five letters of "Level", so "Level12" gives 12. Text
                                  // without digits there would give 0.
                                  StandInLevel::FinishLevel(std::atoi(name.c_str() + 5), stars);
                                  back();
                              });
            }
            StandInButton(canvas, "FinishHell", "Hell finish", {0, -100}, [scene_name, back] {
                const std::string name = scene_name();
                StandInLevel::FinishHellLevel(std::atoi(name.c_str() + 5));
                back();
            });
            break;
        case StandInLevel::Kind::Bonus:
            StandInButton(canvas, "Finish", "Finish", {0, 50}, [scene_name, back] {
                StandInLevel::FinishBonus(scene_name());
                back();
            });
            break;
        case StandInLevel::Kind::Rush:
            StandInButton(canvas, "Finish", "Finish", {0, 50}, [scene_name, back] {
                // The scene name selects which vehicle's records are updated; the score and spots
                // are fixed.
                StandInLevel::FinishRush(scene_name(), 1000, 12);
                back();
            });
            break;
    }
}

}  // namespace content
