#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/io/texture.h"
#include "engine/ui/ui.h"

namespace career {

// The brawler's chosen fighter ("CurrentCharacter") by name: at start `PlayerNameText` shows
// `fighterNames`["CurrentCharacter"]; a value outside the list leaves the text as it is. The
// names are the scene's (a game fills them from its roster); unset, they are the five of the
// original menu. Main thread only.
class PlayerNameSetter final : public engine::Component {
public:
    int currentCharacterIndex = 0;
    engine::Ref<engine::Text> PlayerNameText;
    std::vector<std::string> fighterNames{"JAKE", "KARINA", "DRAKE", "LILI", "SAMURAI"};

protected:
    void Start() override;
};

// The chosen fighter's portrait: at start the image on the same object shows
// `PlayerPortraitImages`["CurrentCharacter"]. An index outside the list is logged and clamped
// to it; an empty list leaves the image as it is. Main thread only.
class portraitChanger final : public engine::Component {
public:
    std::vector<std::shared_ptr<engine::Sprite>> PlayerPortraitImages;
    int currentCharacterIndex = 0;

protected:
    void Start() override;
};

// A developer button of the brawler's levels: marks the current level (its build index n) as
// won with two stars, pays `totalPrize` coins and moves "CurrentLevelUnlocked" up to n.
class Unlocker final : public engine::Component {
public:
    int totalPrize = 5000;
    void UnlockLevel();
};

// Header buttons that open the maker's store page and the privacy policy (the scene sets both
// addresses from the settings). An empty address is logged and nothing opens.
class HeaderHandler final : public engine::Component {
public:
    std::string StoreUrl;
    std::string PrivacyPolicyURL;
    void GotoMoreGames();
    void GotoPrivacyPolicy();
};

// A simple level menu: at start the first "LevelsUnlocked" (default 1) buttons of `Levels` are
// made interactable, empty entries skipped; more than the list holds is logged and clamped.
// Its buttons load scenes by build index; an index outside the build list is logged.
class MenuManagerx1 final : public engine::Component {
public:
    std::vector<engine::Ref<engine::Button>> Levels;
    void goToCharacterSelectionScene(int i);
    void OpenLevel(int level);
    void ClickURL(const std::string& url);

protected:
    void Start() override;
};

// Placeholders kept for scenes that name them: no behaviour.
class Admanager final : public engine::Component {};
class ShowInter final : public engine::Component {};

// Opens `url` with the platform's URL opener; an empty address is logged with `what`.
void OpenUrl(const std::string& url, const char* what);

}  // namespace career
