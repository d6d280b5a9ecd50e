/*
 * Assembles the career program: it hands the scene manager a list pairing each scene name with a
 * builder function, registers one template per car in the car table and then the core
 * initialisers. The builders and template functions are only stored during setup and make their
 * objects when the engine calls them. All level scenes lead to BuildStandInLevel, which learns
 * which level it is from the scene's name, so the names in the list carry data as well as
 * identity.
 */
#include "content/career_build.h"

#include <array>
#include <string>

#include "content/career_levels.h"
#include "content/career_menu_scene.h"
#include "content/hidden_menu_wiring.h"
#include "content/placeholder_ui.h"
#include "core/core_startup.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/io/resources.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "scenes/game_scene_components.h"
#include "sim/install.h"

namespace content {

namespace {

using engine::GameObject;

// Both functions that list the scenes read this array. career_levels.cpp uses the same five
// strings as preference keys, so a rename has to be made in both places.
const std::array<const char*, 5> kCareerBonusScenes = {"_levelBus", "_levelRomork", "_levelTruck",
                                                       "_levelBus2", "_levelRomork2"};
const std::array<const char*, 4> kCareerRushScenes = {"infinite_BUS", "Infinite_Map_Truck",
                                                      "Infinite_Map_Trailer", "Infinite_Map"};

// The wheel animation of a showcased car: the only script the garage leaves on it.
class WheelDrive final : public engine::Component {
public:
    float turnsPerSecond = 0.5f;
    float turned = 0;

protected:
    // Scaling by the frame time keeps the speed independent of the frame rate: at 0.5 a full turn
    // takes two seconds.
    void Update() override { turned += turnsPerSecond * engine::Time::deltaTime(); }
};

// What drives a car in a level; the garage removes it from the showcased copy.
class CarController final : public engine::Component {
public:
    float throttle = 0;
};

// The parking sensor and the "parked" check of a level car; removed with their objects.
class ParkSensor final : public engine::Component {};
class ParkOnay final : public engine::Component {};

// "CarPrefabs/<carName>" for every car of the shipped table: an inert body with its wheels.
void RegisterCarTemplates() {
    // Without a usable table no car template is registered and setup carries on. Further down, a
    // row without a text carName is skipped while the others still register.
    const auto table = engine::Resources::LoadJson("DataJsons/CARDATA");
    if (!table || !table->contains("cars") || !(*table)["cars"].is_array()) return;
    for (const auto& row : (*table)["cars"]) {
        if (!row.contains("carName") || !row["carName"].is_string()) continue;
        const std::string name = row["carName"].get<std::string>();
        // The function captures nothing: every car gets the same objects, and its name counts only
        // in the template key.
        engine::Templates::Register(
            "CarPrefabs/" + name, engine::TransformKind::Plain, [](GameObject& root) {
                root.AddComponent<WheelDrive>();
                root.AddComponent<CarController>();
                GameObject::Create("Body", root.transform());
                for (const char* wheel : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
                    GameObject::Create(wheel, root.transform());
                }
                GameObject::Create("ParkSensor", root.transform()).AddComponent<ParkSensor>();
                GameObject::Create("ParkOnay", root.transform()).AddComponent<ParkOnay>();
            });
    }
}

void BuildCareerInit(engine::Scene&) { GameObject::Create("Init").AddComponent<Brumo::init>(); }

void BuildCareerLoading(engine::Scene&) {
    GameObject& canvas = MakePlaceholderCanvas();
    GameObject& bar =
        GameObject::Create("Progress", canvas.transform(), engine::TransformKind::Rect);
    bar.rectTransform()->sizeDelta = {600, 30};
    auto& slider = bar.AddComponent<engine::Slider>();
    // The bar only displays progress, so the player must not be able to drag it.
    slider.interactable = false;
    GameObject::Create("Loader").AddComponent<Brumo::AsyncLoad>().progressSlider = &slider;
}

}  // namespace

// Written separately from the list in SetupCareerBuild, so both must change together to keep the
// same order. The result has 62 names: the three fixed scenes at 0 to 2, Level1 to Level50 at 3 to
// 52, the bonus scenes at 53 to 57 and the rush maps at 58 to 61.
std::vector<std::string> CareerSceneNames() {
    std::vector<std::string> names{"InitScene", "Menu", "Loading"};
    for (int level = 1; level <= 50; ++level) names.push_back("Level" + std::to_string(level));
    for (const char* scene : kCareerBonusScenes) names.emplace_back(scene);
    for (const char* scene : kCareerRushScenes) names.emplace_back(scene);
    return names;
}

void SetupCareerBuild() {
    sim::InstallAll();
    std::vector<engine::SceneInfo> list;
    list.push_back({"InitScene", BuildCareerInit});
    list.push_back({"Menu", BuildCareerMenu});
    list.push_back({"Loading", BuildCareerLoading});
    for (int level = 1; level <= 50; ++level) {
        // All fifty levels share one builder that is not given the number. It is parsed from the
        // scene name after its first five characters, so the "Level" prefix must keep that length.
        list.push_back({"Level" + std::to_string(level), [](engine::Scene& scene) {
                            BuildStandInLevel(scene, StandInLevel::Kind::Career);
                        }});
    }
    for (const char* scene : kCareerBonusScenes) {
        list.push_back(
            {scene, [](engine::Scene& s) { BuildStandInLevel(s, StandInLevel::Kind::Bonus); }});
    }
    for (const char* scene : kCareerRushScenes) {
        list.push_back(
            {scene, [](engine::Scene& s) { BuildStandInLevel(s, StandInLevel::Kind::Rush); }});
    }
    // The list is moved away here, so every scene has to be added above.
    engine::SceneManager::SetBuildList(std::move(list));
    RegisterCarTemplates();
    // The settings and the next-frame queue (the career saves through it); the career itself
    // uses no advertising, analytics, audio or localization service.
    Brumo::RegisterCoreInitialisers();
    WireHiddenMenu({"Menu"});
}

}  // namespace content
