#include "hello_build.h"

#include <string>

#include "core/core_startup.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "localization/init_localization.h"
#include "localization/localization_manager.h"
#include "scenes/scene_loader_base.h"
#include "scenes/service_fade.h"
#include "sim/install.h"

namespace hello {

namespace {

using engine::GameObject;
using engine::TransformKind;

// The overlay every scene change fades behind: the framework looks it up by this name.
void BuildFadeScreen(GameObject& root) {
    root.rectTransform()->Stretch();
    root.AddComponent<engine::CanvasGroup>().alpha = 0;
    root.AddComponent<engine::Image>().color = engine::Color::black();
    root.AddComponent<Brumo::SceneManagement::ServiceFade>();
}

GameObject& MakeCanvas() {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject& canvas = GameObject::Create("Canvas", TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    return canvas;
}

void MakeTitle(GameObject& canvas, const std::string& text) {
    GameObject& title = GameObject::Create("Title", canvas.transform(), TransformKind::Rect);
    title.rectTransform()->sizeDelta = {600, 100};
    title.rectTransform()->anchoredPosition = {0, 200};
    title.AddComponent<engine::Text>().text = text;
}

// A button that switches to `target` behind the fade.
void MakeSwitchButton(GameObject& canvas, const std::string& name, const std::string& target) {
    GameObject& button = GameObject::Create(name, canvas.transform(), TransformKind::Rect);
    button.rectTransform()->sizeDelta = {300, 90};
    button.AddComponent<engine::Image>();
    button.AddComponent<engine::Button>().onClick.Add(
        [target] { Brumo::SceneManagement::SceneLoaderBase::SwitchToScene(target, -1); });
    GameObject& label = GameObject::Create("Label", button.transform(), TransformKind::Rect);
    label.rectTransform()->Stretch();
    auto& text = label.AddComponent<engine::Text>();
    text.text = target;
    text.raycastTarget = false;
}

void BuildInitScene(engine::Scene&) {}

void BuildHello(engine::Scene&) {
    GameObject& canvas = MakeCanvas();
    // The text table loaded before the first scene change ended, so the text is there now.
    MakeTitle(canvas, Brumo::LocalizationManager::GetString("Greeting"));
    MakeSwitchButton(canvas, "GoButton", "World");
}

void BuildWorld(engine::Scene&) {
    const int visits = engine::Prefs::GetInt("Hello.WorldVisits") + 1;
    engine::Prefs::SetInt("Hello.WorldVisits", visits);
    engine::Prefs::Save();
    GameObject& canvas = MakeCanvas();
    MakeTitle(canvas, "Visits: " + std::to_string(visits));
    MakeSwitchButton(canvas, "BackButton", "Hello");
}

}  // namespace

void SetupHelloBuild() {
    // Headless, the framework's simulations stand in for the SDKs a device build links.
    sim::InstallAll();
    engine::SceneManager::SetBuildList({
        {"InitScene", BuildInitScene},
        {"Hello", BuildHello},
        {"World", BuildWorld},
    });
    engine::Templates::Register("FadeScreen", TransformKind::Rect, &BuildFadeScreen);
    // The core's first: it loads the settings ahead of every other initialiser.
    Brumo::RegisterCoreInitialisers();
    Brumo::SceneManagement::RegisterSceneInitialisers();
    Brumo::Localization::RegisterLocalizationInitialisers();
}

}  // namespace hello
