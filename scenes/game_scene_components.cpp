#include "scenes/game_scene_components.h"

#include "core/analytics_manager.h"
#include "core/key_listener.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/input/device.h"

namespace Brumo {

namespace {

// levelName is static state: a reset forgets it.
[[maybe_unused]] const bool kAsyncLoadReset = engine::StaticReset::Register(
    engine::StaticReset::Layer::Framework, [] { AsyncLoad::levelName.clear(); });

}  // namespace

// ---- GoToSceneButton ---------------------------------------------------------------------------

void GoToSceneButton::OnPointerClick(const engine::PointerEventData&) { OnClick(); }

void GoToSceneButton::OnClick() {
    if (resetGameMode) AnalyticsManager::game_mode = 0;
    SceneLoader::SwitchToScene(safeTarget.empty() ? SceneName(target) : safeTarget, -1.0f);
}

// ---- SwitchBackToScene -------------------------------------------------------------------------

void SwitchBackToScene::OnEnable() {
    KeyListener::AddKey(engine::KeyCode::Escape,
                        engine::Delegate<void(engine::KeyCode)>(this, &SwitchBackToScene::OnKey));
}

void SwitchBackToScene::OnDisable() {
    KeyListener::OnKeyPressed -=
        engine::Delegate<void(engine::KeyCode)>(this, &SwitchBackToScene::OnKey);
}

void SwitchBackToScene::OnKey(engine::KeyCode key) {
    // The key listener already keeps quiet during a switch; asking the loader as well keeps a
    // press then from reaching it as a refused request.
    if (key != engine::KeyCode::Escape || SceneLoader::IsLoadingLevel()) return;
    // With nothing configured the target is "None", which the loader refuses and logs: a scene
    // without a back target keeps the player where they are.
    SceneLoader::SwitchToScene(sceneName.empty() ? SceneName(target_scene) : sceneName, -1.0f);
}

// ---- init --------------------------------------------------------------------------------------

void init::Start() { StartCoroutine(OpenMenu()); }

engine::Routine init::OpenMenu() {
    co_yield engine::WaitForSeconds{2.0f};
    engine::SceneManager::LoadSceneAsync("Menu");
}

// ---- AsyncLoad ---------------------------------------------------------------------------------

void AsyncLoad::Start() {
    // A name that is not in the build is logged by the engine; the scene then stays as it is.
    asyncLoad = engine::SceneManager::LoadSceneAsync(levelName);
    if (asyncLoad) asyncLoad->allowSceneActivation = false;
}

void AsyncLoad::Update() {
    if (!asyncLoad) return;
    engine::Slider* slider = progressSlider.get();
    if (asyncLoad->progress() < 0.9f) {
        if (slider != nullptr) slider->set_value(asyncLoad->progress() / 5.0f);
        return;
    }
    if (slider != nullptr) {
        slider->set_value(
            engine::Mathf::Lerp(slider->value(), 1.0f, 2.0f * engine::Time::deltaTime()));
    }
    // Asked for every frame once ready; only the first request sets the time, so the scene
    // opens two seconds after the load first became ready.
    if (!open_scene_at_) open_scene_at_ = engine::Time::timeAsDouble() + 2.0;
    if (!opened_ && engine::Time::timeAsDouble() >= *open_scene_at_) OpenScene();
}

void AsyncLoad::OpenScene() {
    opened_ = true;
    if (asyncLoad) asyncLoad->allowSceneActivation = true;
}

// ---- Quit --------------------------------------------------------------------------------------

void Quit::doQuit() {
    engine::Application::Quit();
    engine::Log::Info("Application: Quit");
}

}  // namespace Brumo
