#include "content/hidden_menu_wiring.h"

#include <algorithm>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/ui/ui.h"
#include "servicemenu/hidden_information.h"
#include "servicemenu/service_menu.h"
#include "ui/canvas_constructor.h"

namespace content {

namespace {

// Screen pixels: small enough to be missed by a player, large enough for a tester's thumb.
constexpr float kSpotSize = 60;
// Above the game's canvases, below the service canvas.
constexpr int kSpotSortingOrder = 30000;

void PlaceHiddenSpot() {
    Brumo::CanvasConstructor::CreateEventSystemIfNotExist();
    engine::GameObject& root =
        engine::GameObject::Create("HiddenSpotCanvas", engine::TransformKind::Rect);
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.renderMode = engine::RenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = kSpotSortingOrder;
    root.AddComponent<engine::GraphicRaycaster>();
    engine::GameObject& spot =
        engine::GameObject::Create("HiddenSpot", root.transform(), engine::TransformKind::Rect);
    engine::RectTransform& rect = *spot.rectTransform();
    rect.anchorMin = rect.anchorMax = {1, 1};
    rect.pivot = {1, 1};
    rect.anchoredPosition = {0, 0};
    rect.sizeDelta = {kSpotSize, kSpotSize};
    spot.AddComponent<engine::Image>().color = engine::Color::clear();
    spot.AddComponent<Brumo::HiddenInformation>();
}

}  // namespace

void WireHiddenMenu(std::vector<std::string> scenes) {
    // One listener per world: a second setup in the same run only changes the scenes.
    struct Wiring {
        bool listening = false;
        std::vector<std::string> scenes;
    };
    static Wiring wiring;
    static const bool kReset =
        engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { wiring = Wiring{}; });
    (void)kReset;
    Brumo::RegisterServiceMenuExtensions();
    wiring.scenes = std::move(scenes);
    if (wiring.listening) return;
    wiring.listening = true;
    engine::SceneManager::sceneLoaded() += [](engine::Scene* scene, engine::LoadSceneMode) {
        if (scene != nullptr && std::find(wiring.scenes.begin(), wiring.scenes.end(),
                                          scene->name()) != wiring.scenes.end()) {
            PlaceHiddenSpot();
        }
    };
}

}  // namespace content
