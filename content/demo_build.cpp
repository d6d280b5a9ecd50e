/*
 * Sets up a two-scene loop that exercises the engine without game content. The first scene's
 * object waits in a coroutine, then requests the menu; the menu's button requests the first scene
 * again, which restarts the wait. The builders keep no state between visits, so each load creates
 * its objects afresh.
 */
#include "content/demo_build.h"

#include "content/placeholder_ui.h"
#include "core/core_startup.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "sim/install.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;

// Waits a second of game time in the zero scene, then opens the menu.
class DemoBoot final : public engine::Component {
protected:
    void Start() override { StartCoroutine(Boot()); }

private:
    // The load is requested but not awaited, so the routine ends right after it.
    static engine::Routine Boot() {
        engine::Log::Info("Demo: booting");
        co_yield engine::WaitForSeconds{1.0f};
        engine::Log::Info("Demo: opening MainMenu");
        engine::SceneManager::LoadSceneAsync("MainMenu");
    }
};

// Logs the virtual clock once a second, so a headless run shows it is alive.
class DemoHeartbeat final : public engine::Component {
protected:
    void Update() override {
        const int second = static_cast<int>(engine::Time::time());
        // The cast drops the fraction, so frames from 1.0 to just under 2.0 give 1 and only the
        // first of them logs. A long frame that jumps from 1.9 to 4.2 logs 4 and skips 2 and 3.
        if (second != last_) {
            last_ = second;
            engine::Log::Info("Demo: " + std::to_string(second) + " s in " +
                              gameObject().scene()->name());
        }
    }

private:
    // No clock reading of zero or more equals -1, so the first Update logs at once.
    int last_ = -1;
};

void BuildInitScene(engine::Scene&) {
    GameObject& boot = GameObject::Create("Boot");
    boot.AddComponent<DemoBoot>();
}

void BuildDemoMainMenu(engine::Scene&) {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject::Create("Heartbeat").AddComponent<DemoHeartbeat>();
    GameObject& canvas = MakePlaceholderCanvas();

    GameObject& title = GameObject::Create("Title", canvas.transform(), TransformKind::Rect);
    auto* title_rect = title.rectTransform();
    title_rect->anchorMin = title_rect->anchorMax = {0.5f, 1.0f};
    title_rect->anchoredPosition = {0, -80};
    title_rect->sizeDelta = {600, 100};
    title.AddComponent<engine::Text>().text = "Main Menu";

    GameObject& back = GameObject::Create("BackButton", canvas.transform(), TransformKind::Rect);
    back.rectTransform()->sizeDelta = {300, 90};
    back.AddComponent<engine::Image>();
    back.AddComponent<engine::Button>().onClick.Add([] {
        engine::Log::Info("Demo: back to InitScene");
        engine::SceneManager::LoadSceneAsync("InitScene");
    });
    GameObject& label = GameObject::Create("Label", back.transform(), TransformKind::Rect);
    label.rectTransform()->Stretch();
    auto& label_text = label.AddComponent<engine::Text>();
    label_text.text = "Back";
    // The label covers the whole button, so it opts out of raycasts and leaves the button's image
    // to be hit.
    label_text.raycastTarget = false;
}

}  // namespace

void SetupDemoBuild() {
    sim::InstallAll();
    Brumo::RegisterCoreInitialisers();
    // Boot and the back button load scenes by these exact names, so a rename must change both
    // places.
    engine::SceneManager::SetBuildList({
        {"InitScene", BuildInitScene, 0},
        {"MainMenu", BuildDemoMainMenu, 3},
    });
}

}  // namespace content
