/*
 * Counts taps on a scene object and, once enough arrive in one series, swaps the running scene for
 * a service scene. Clicks and collider presses both end in CountClick, which starts a timer with
 * the first tap and calls ShowAccessWindow when the limit is passed. That method replaces the
 * scene, sets up a camera and opens the PIN gate, whose success callback leads to ShowWindow. The
 * PIN, the opened flag and the row event live in one static state shared by all instances.
 */
#include "servicemenu/hidden_information.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "engine/ui/camera.h"
#include "servicemenu/hidden_window.h"
#include "ui/canvas_constructor.h"

namespace Brumo {

namespace {

// `loaded` tells a PIN not read yet from one that was read and found unusable, since `pass` is
// empty in both cases.
struct MenuState {
    bool loaded = false;
    std::string pass;
    bool opened = false;
    SafeEvent<void(engine::RectTransform&)> on_create_gui;
};

// The reset is registered once, on the first call. It assigns a fresh MenuState, so the
// subscribers of on_create_gui are dropped too and the PIN is read again on next use.
MenuState& Menu() {
    static MenuState state;
    static const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                             [] { Menu() = MenuState{}; });
    (void)kReset;
    return state;
}

// The PIN from the settings resource. Its value never reaches the log.
std::string LoadPass() {
    constexpr const char* kResource = "HiddenMenuSettings";
    const auto settings = engine::Resources::LoadJson(kResource);
    // The order matters: each test relies on the ones before it, ending with the type check that
    // get<std::string>() needs.
    if (!settings || !settings->is_object() || !settings->contains("pass_value") ||
        !(*settings)["pass_value"].is_string()) {
        engine::Log::Error(std::string("Hidden menu: the setting pass_value of ") + kResource +
                           " is missing; the access gate stays closed");
        return {};
    }
    std::string pass = (*settings)["pass_value"].get<std::string>();
    // The empty check is needed because all_of returns true for an empty range. The cast keeps
    // negative char values away from isdigit, which is undefined for them.
    const bool digits = !pass.empty() && std::all_of(pass.begin(), pass.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits) {
        engine::Log::Error(std::string("Hidden menu: the setting pass_value of ") + kResource +
                           " is not a text of digits; the access gate stays closed");
        return {};
    }
    return pass;
}

}  // namespace

const std::string& HiddenInformation::passValue() {
    MenuState& m = Menu();
    if (!m.loaded) {
        m.pass = LoadPass();
        // Set after a failed read as well, so the error is logged once and not on each access.
        m.loaded = true;
    }
    return m.pass;
}

bool HiddenInformation::isOpened() { return Menu().opened; }
void HiddenInformation::set_isOpened(bool value) { Menu().opened = value; }

SafeEvent<void(engine::RectTransform&)>& HiddenInformation::onCreateGUI() {
    return Menu().on_create_gui;
}

void HiddenInformation::Awake() { engine::MouseEvents::Install(); }

void HiddenInformation::OnPointerClick(const engine::PointerEventData&) { CountClick(); }
void HiddenInformation::OnMouseDown() { CountClick(); }

void HiddenInformation::CountClick() {
    if (!active) return;
    // Only the first tap starts the timer; later taps do not extend it, so the whole series has to
    // fit into kSeriesSeconds.
    if (clicksInRow == 0) {
        // The Ref goes in as a parameter, not a capture: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement.
        reset_ = StartCoroutine([](engine::Ref<HiddenInformation> self) -> engine::Routine {
            co_yield engine::WaitForSeconds{kSeriesSeconds};
            if (HiddenInformation* h = self.get()) h->ClearCountClicks();
        }(this));
    }
    ++clicksInRow;
    const int needed = engine::Application::isEditor() ? 3 : 5;
    // The comparison is strict and follows the increment: with needed = 5 the sixth tap opens the
    // gate, with 3 the fourth does.
    if (clicksInRow > needed) {
        // Without this the old timer would still fire and clear the count of a series begun later.
        if (reset_) StopCoroutine(reset_);
        reset_.reset();
        clicksInRow = 0;
        ShowAccessWindow();
    }
}

void HiddenInformation::ClearCountClicks() {
    clicksInRow = 0;
    reset_.reset();
}

void HiddenInformation::ShowAccessWindow() {
    engine::Scene* game = engine::SceneManager::GetActiveScene();
    // Copied before the unload below, after which the scene object must not be read. With no
    // active scene the name is empty, and the gate's Cancel then only destroys the gate.
    const std::string back = game != nullptr ? game->name() : std::string();
    engine::Scene& menu = engine::SceneManager::CreateScene("HiddenMenu");
    engine::SceneManager::SetActiveScene(&menu);
    if (game != nullptr) {
        // The game's event system goes with its scene; the gate needs one of its own then.
        if (auto unload = engine::SceneManager::UnloadSceneAsync(game)) {
            unload->OnCompleted(
                [](engine::AsyncOperation&) { CanvasConstructor::CreateEventSystemIfNotExist(); });
        }
    }

    engine::GameObject& camera_object = engine::GameObject::Create("Camera");
    camera_object.set_tag("MainCamera");
    camera_object.AddComponent<engine::AudioListener>();
    auto& camera = camera_object.AddComponent<engine::Camera>();
    camera.clearFlags = engine::CameraClearFlags::SolidColor;
    camera.backgroundColor = {140 / 255.f, 57 / 255.f, 57 / 255.f, 1};

    // The editor skips the PIN, so passValue() is not read on this path.
    if (engine::Application::isEditor()) {
        ShowWindow(back);
        return;
    }
    (void)Utility::AccessGateWindow::Create<AccessWindow>(
        passValue(), [](const std::string& scene) { ShowWindow(scene); }, back, true);
}

void HiddenInformation::ShowWindow(const std::string& backToSceneName) {
    (void)HiddenWindow::Create(backToSceneName);
}

}  // namespace Brumo
