/*
 * Runs the first-start tutorial as a chain of panels that are switched on and off, with its
 * progress kept in Prefs. Awake registers the component and wires the career hooks, then Start
 * opens the name panel if the stored settings allow it. From there callers drive the public
 * methods: the name is stored when editing ends, and closing the panel leads to the garage hint or
 * to a timed warning. The hooks look the instance up at each call, so once it is cleared they do
 * nothing or answer false.
 */
#include "career/tutorial_system.h"

#include "career/career_hooks.h"
#include "core/next_frame_call.h"
#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"

namespace career {

namespace {

using engine::GameObject;
using engine::Prefs;

engine::Ref<TutorialSystem> g_tutorial;
[[maybe_unused]] const bool kTutorialReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { g_tutorial.reset(); });

void Show(const engine::Ref<GameObject>& object, bool shown) {
    if (GameObject* go = object.get()) go->SetActive(shown);
}

void ShowText(const engine::Ref<engine::Text>& text, bool shown) {
    if (engine::Text* t = text.get()) t->gameObject().SetActive(shown);
}

// What the rest of the career asks of the tutorial, through the registered instance.
void WireHooks() {
    CareerHooks& hooks = Hooks();
    hooks.SwitchTutorialOff = [] {
        if (TutorialSystem* t = TutorialSystem::instance()) t->isTutorial = false;
    };
    hooks.IsTutorialRunning = [] {
        const TutorialSystem* t = TutorialSystem::instance();
        return t != nullptr && t->isTutorial;
    };
    hooks.OpenChoosePanel = [] {
        if (TutorialSystem* t = TutorialSystem::instance()) t->OpenChoosePanel();
    };
    hooks.ClearTutorialInstance = [] { TutorialSystem::ClearInstance(); };
}

}  // namespace

TutorialSystem* TutorialSystem::instance() { return g_tutorial.get(); }

void TutorialSystem::ClearInstance() { g_tutorial.reset(); }

void TutorialSystem::Awake() {
    // A later component doesn't replace a live first one. It still wires the hooks again, which
    // changes nothing, as they use whichever instance is registered.
    if (g_tutorial.get() == nullptr) g_tutorial = this;
    WireHooks();
}

void TutorialSystem::OnDestroy() {
    // Only the registered component clears the registration, so destroying a second one leaves the
    // first in place.
    if (g_tutorial.get() == this) g_tutorial.reset();
}

void TutorialSystem::Start() {
    if (Prefs::GetInt("EULA") == 1) InitializeTutorial();
}

void TutorialSystem::InitializeTutorial() {
    if (Prefs::GetInt("MainTut") != 0) return;
    isTutorial = true;
    Show(tutorialCanvas, true);
    Show(userNameAndGenderPanel, true);
}

void TutorialSystem::SaveUserNameOnEditEnd() {
    const engine::InputField* field = userNameField.get();
    userName = field != nullptr ? field->text() : std::string();
    Prefs::SetString("UserName", userName);
    Brumo::NextFrameCall::SavePrefs();
}

void TutorialSystem::SetGender(int Gender) {
    Prefs::SetInt("Gender", Gender);
    Brumo::NextFrameCall::SavePrefs();
}

void TutorialSystem::CloseUserNameAndGenderPanel() {
    const engine::InputField* field = userNameField.get();
    // The test reads the field, but the greeting uses userName, which SaveUserNameOnEditEnd fills,
    // so the end of editing has to come before this call.
    if (field != nullptr && !field->text().empty()) {
        Show(userNameAndGenderPanel, false);
        Show(garagePanelInfo, true);
        if (engine::Text* welcome = welcomeText.get()) {
            welcome->text = "WELCOME " + userName + ", FIRST THINGS FIRST!\nLET'S CHOOSE A CAR!";
        }
        return;
    }
    ShowText(userNameEmptyText, true);
    StartCoroutine(HideEmptyNameWarning());
}

engine::Routine TutorialSystem::HideEmptyNameWarning() {
    co_yield engine::WaitForSeconds{secs};
    ShowText(userNameEmptyText, false);
}

void TutorialSystem::CompleteCameraMovement() {
    Show(cameraMovementPanelInfo, false);
    Show(playPanelInfo, true);
}

void TutorialSystem::OpenChoosePanel() { Show(chooseLevelPanel, true); }

void TutorialSystem::FinishTutorial() {
    Prefs::SetInt("MainTut", 1);
    Prefs::SetInt("IsInGameTutorial", 0);
    Brumo::NextFrameCall::SavePrefs();
}

}  // namespace career
