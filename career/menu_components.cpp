/*
 * Small menu components that turn stored preferences into what the menu shows, together with
 * buttons that open web addresses or load scenes. On start the name and portrait components each
 * read "CurrentCharacter" for themselves and the level menu reads "LevelsUnlocked". They share no
 * state except the preferences, so a choice has to be stored before these components start. Web
 * addresses go through OpenUrl, which turns an empty one into a log entry.
 */
#include "career/menu_components.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"

namespace career {

using engine::Prefs;

void OpenUrl(const std::string& url, const char* what) {
    if (url.empty()) {
        engine::Log::Error(fmt::format("{}: no address is configured; nothing opens.", what));
        return;
    }
    engine::Application::OpenURL(url);
}

void PlayerNameSetter::Start() {
    currentCharacterIndex = Prefs::GetInt("CurrentCharacter");
    if (currentCharacterIndex < 0 ||
        static_cast<std::size_t>(currentCharacterIndex) >= fighterNames.size()) {
        return;
    }
    if (engine::Text* text = PlayerNameText.get()) {
        text->text = fighterNames[static_cast<std::size_t>(currentCharacterIndex)];
    }
}

void portraitChanger::Start() {
    currentCharacterIndex = Prefs::GetInt("CurrentCharacter");
    engine::Log::Info("CurrentCharacterIndex: " + std::to_string(currentCharacterIndex));
    if (PlayerPortraitImages.empty()) {
        engine::Log::Error("portraitChanger: no portraits are configured; the image stays.");
        return;
    }
    // The list is not empty here, so last is at least 0 and the clamp below has a valid range.
    // With 5 portraits a stored 7 shows portrait 4 and a stored -1 shows portrait 0, while
    // currentCharacterIndex keeps the stored value.
    const int last = static_cast<int>(PlayerPortraitImages.size()) - 1;
    int index = currentCharacterIndex;
    if (index < 0 || index > last) {
        index = std::clamp(index, 0, last);
        engine::Log::Error(
            fmt::format("portraitChanger: \"CurrentCharacter\" {} is outside the {} portraits; "
                        "showing portrait {}.",
                        currentCharacterIndex, PlayerPortraitImages.size(), index));
    }
    if (auto* image = GetComponent<engine::Image>()) {
        image->sprite = PlayerPortraitImages[static_cast<std::size_t>(index)];
    }
}

void Unlocker::UnlockLevel() {
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    const int n = scene != nullptr ? scene->buildIndex() : 0;
    Prefs::SetInt("LevelStar" + std::to_string(n), 2);
    // Adds to the stored sum, so each call pays again: with 1200 stored and a prize of 5000,
    // "GameScore" becomes 6200.
    Prefs::SetInt("GameScore", Prefs::GetInt("GameScore") + totalPrize);
    // The unlocked level only ever moves up: with 7 stored, calling this in scene 5 leaves 7.
    if (n >= Prefs::GetInt("CurrentLevelUnlocked")) Prefs::SetInt("CurrentLevelUnlocked", n);
    Brumo::NextFrameCall::SavePrefs();
}

void HeaderHandler::GotoMoreGames() { OpenUrl(StoreUrl, "HeaderHandler store page"); }

void HeaderHandler::GotoPrivacyPolicy() {
    OpenUrl(PrivacyPolicyURL, "HeaderHandler privacy policy");
}

void MenuManagerx1::Start() {
    const int unlocked = Prefs::GetInt("LevelsUnlocked", 1);
    // A negative preference counts as 0, so no button is switched on; it also keeps the cast to an
    // unsigned size below from wrapping.
    int count = std::max(unlocked, 0);
    if (static_cast<std::size_t>(count) > Levels.size()) {
        count = static_cast<int>(Levels.size());
        engine::Log::Error(fmt::format(
            "MenuManagerx1: \"LevelsUnlocked\" {} is more than the {} level buttons; all of "
            "them are playable.",
            unlocked, Levels.size()));
    }
    for (int i = 0; i < count; ++i) {
        if (engine::Button* button = Levels[static_cast<std::size_t>(i)].get()) {
            button->interactable = true;
        }
    }
}

void MenuManagerx1::goToCharacterSelectionScene(int i) { OpenLevel(i); }

void MenuManagerx1::OpenLevel(int level) {
    if (level < 0 || level >= engine::SceneManager::sceneCountInBuildSettings()) {
        engine::Log::Error(fmt::format(
            "MenuManagerx1: no scene with build index {} (the build has {}); nothing loads.", level,
            engine::SceneManager::sceneCountInBuildSettings()));
        return;
    }
    (void)engine::SceneManager::LoadSceneAsync(level);
}

void MenuManagerx1::ClickURL(const std::string& url) { OpenUrl(url, "MenuManagerx1"); }

}  // namespace career
