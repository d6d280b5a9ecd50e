#include "brawler/level_complete_handler.h"

#include <string>

#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "scenes/game_scenes.h"

namespace {

engine::Ref<LevelCompleteHandler>& TheInstance() {
    static engine::Ref<LevelCompleteHandler> instance;
    static const bool kReset =
        engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { instance.reset(); });
    (void)kReset;
    return instance;
}

}  // namespace

LevelCompleteHandler* LevelCompleteHandler::Instance() { return TheInstance().get(); }

void LevelCompleteHandler::Awake() {
    TheInstance() = this;
    if (const engine::Scene* scene = engine::SceneManager::GetActiveScene()) {
        loadedlevelInt = scene->buildIndex();
    }
}

void LevelCompleteHandler::SetComplitedCoins(int coins) {
    if (engine::Text* text = _coinsText.get()) text->text = std::to_string(coins);
}

void LevelCompleteHandler::LoadNextLevel() {
    const auto next = static_cast<Brumo::Scenes>(
        static_cast<std::int32_t>(Brumo::SceneLoader::GetCurrentScene()) + 1);
    // A value that is no member goes by its number, which is no scene of the build: the loader
    // then opens the first scene instead (the member names would give "None", which it refuses).
    const std::string name = Brumo::MembersOf<Brumo::Scenes>().Name(next).empty()
                                 ? std::to_string(static_cast<std::int32_t>(next))
                                 : Brumo::SceneName(next);
    Brumo::SceneLoader::SwitchToScene(name, -1.0f);
}

void LevelCompleteHandler::RestartLevel() {
    Brumo::SceneLoader::SwitchToScene(Brumo::SceneLoader::GetCurrentScene(), -1.0f);
}

void LevelCompleteHandler::GotoMainMenu() {
    Brumo::SceneLoader::SwitchToScene(Brumo::Scenes::MainMenu, -1.0f);
}
