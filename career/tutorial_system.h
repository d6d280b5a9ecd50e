#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace career {

// The car career's first-run tutorial: once the licence is accepted ("EULA" 1) and while
// "MainTut" is 0, it asks for the player's name and gender, then walks the player through the
// garage, the camera and the season pages by showing one hint panel after another (which button
// leads to the next panel is scene content). While it runs the back key is ignored. The first
// live component registers as `instance`; the season pages forget it once they have opened the
// choose-level hint. Main thread only.
class TutorialSystem final : public engine::Component {
public:
    [[nodiscard]] static TutorialSystem* instance();
    // Forgets the registered instance (the season pages do this after their one hint).
    static void ClearInstance();

    bool isTutorial = false;
    engine::Ref<engine::GameObject> tutorialCanvas;
    engine::Ref<engine::GameObject> userNameAndGenderPanel;
    engine::Ref<engine::GameObject> garagePanelInfo;
    engine::Ref<engine::GameObject> playPanelInfo;
    engine::Ref<engine::GameObject> cameraMovementPanelInfo;
    engine::Ref<engine::GameObject> usePanel;
    engine::Ref<engine::GameObject> chooseLevelPanel;
    engine::Ref<engine::InputField> userNameField;
    engine::Ref<engine::Text> welcomeText;
    engine::Ref<engine::Text> userNameEmptyText;
    std::string userName;
    float secs = 2;  // how long the empty-name warning stays

    // Starts the tutorial unless "MainTut" says it was done.
    void InitializeTutorial();
    // The name field's end of editing: "UserName" = the field's text.
    void SaveUserNameOnEditEnd();
    void SetGender(int Gender);
    // With a name: on to the garage hint and its welcome line; without: the warning for `secs`.
    void CloseUserNameAndGenderPanel();
    void CompleteCameraMovement();
    void OpenChoosePanel();
    // "MainTut" = 1, "IsInGameTutorial" = 0.
    void FinishTutorial();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine HideEmptyNameWarning();
};

}  // namespace career
