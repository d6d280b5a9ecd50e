/*
 * Listens for loaded scenes and gives each one named "MainMenu" its own "BannerPanel" object with
 * a collider and the banner component.
 */
#include "content/brawler_ads.h"

#include "ads/banner_lifecycle.h"
#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/core/scene.h"

namespace content {

namespace {

void AddBannerPanel(engine::Scene& scene) {
    engine::GameObject& panel = engine::GameObject::Create("BannerPanel");
    // Moved explicitly, so the panel belongs to the loaded menu whichever scene Create put it in.
    engine::SceneManager::MoveGameObjectToScene(panel, scene);
    // The collider first: the panel finds it when it is created.
    panel.AddComponent<engine::BoxCollider2D>();
    panel.AddComponent<Brumo::ADS::Core::BannerPannelCollider>();
}

void OnSceneLoaded(engine::Scene* scene, engine::LoadSceneMode mode) {
    (void)mode;
    if (scene != nullptr && scene->name() == "MainMenu") AddBannerPanel(*scene);
}

}  // namespace

void WireBrawlerAds() { engine::SceneManager::sceneLoaded() += &OnSceneLoaded; }

}  // namespace content
