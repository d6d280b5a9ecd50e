/*
 * Gives the menu tests a small running game and the means to operate it as a player would. Set-up
 * prepares input, preferences, the PIN file and the build list, then loads "Game", whose canvas
 * carries the hidden spot. Helpers find objects by their path in the tree, inject input at their
 * screen position and step the world, since input takes effect on a frame. All time passes in
 * fixed steps, so tests count frames or simulated seconds and do not depend on the machine's
 * speed.
 */
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "servicemenu/hidden_information.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace menu_testing {

// A clean world with the game scene "Game" (build index 0: a canvas with the hidden spot over
// its top-right corner) loaded, the PIN setting "4817" in the resource folder and the preference
// store in memory.
class MenuFixture : public testing_support::LogFixture {
protected:
    static constexpr double kFrame = 0.1;

    void SetUp() override { SetUpWithPin(R"({"pass_value": "4817"})"); }

    // The fixture again from a clean world, with this settings text.
    void SetUpWithPin(const std::string& settings_json) {
        // The base fixture goes first, because everything below changes engine state that belongs
        // to the clean world.
        LogFixture::SetUp();
        engine::Input::Install();
        engine::Prefs::OpenInMemory();
        WritePin(settings_json);
        engine::Resources::SetRoot(resources_.path());
        engine::Screen::SetSize(1920, 1080);
        engine::SceneManager::SetBuildList({{"Game", &BuildGame, 1}, {"Other", nullptr, 1}});
        LoadAndWait("Game");
    }

    void WritePin(const std::string& json) {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before it is read. Writing again replaces the earlier settings.
        std::ofstream(resources_.path() / "HiddenMenuSettings.json") << json;
    }

    static void BuildGame(engine::Scene&) {
        // Taps on canvas objects need both an event system in the scene and the raycaster on the
        // canvas. Without either, the spot gets no tap.
        engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
        engine::GameObject& canvas =
            engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::GraphicRaycaster>();
        engine::GameObject& spot =
            engine::GameObject::Create("Spot", canvas.transform(), engine::TransformKind::Rect);
        engine::RectTransform& rect = *spot.rectTransform();
        // With anchors and pivot at the top-right corner, the 60x60 spot grows inwards, and its
        // centre lies 30 units from both edges.
        rect.anchorMin = rect.anchorMax = rect.pivot = {1, 1};
        rect.sizeDelta = {60, 60};
        spot.AddComponent<engine::Image>();
        spot.AddComponent<Brumo::HiddenInformation>();
    }

    static void Frame(double dt = kFrame) { engine::World::Get().Step(dt); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Time is measured unscaled, so a changed time scale does not alter how many frames are run.
    static void RunFor(double seconds) {
        // Adding 0.1 repeatedly leaves rounding errors. The small tolerance keeps a sum that ends
        // just short of the target from costing one extra frame: 8.1 seconds are 81 frames.
        const double end = engine::Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (engine::Time::unscaledTimeAsDouble() < end) Frame();
    }
    static void LoadAndWait(const std::string& scene) {
        (void)engine::SceneManager::LoadSceneAsync(scene);
        // The wait is limited to 20 frames, so a load that never finishes fails the test instead
        // of hanging it. If the scene is active already, the loop runs no frame.
        for (int i = 0; i < 20 && ActiveScene() != scene; ++i) Frame();
        ASSERT_EQ(ActiveScene(), scene);
    }
    [[nodiscard]] static std::string ActiveScene() {
        const engine::Scene* s = engine::SceneManager::GetActiveScene();
        return s != nullptr ? s->name() : std::string();
    }

    // A tap on the centre of a user-interface object, delivered on the next frame.
    static void TapObject(const std::string& path) {
        engine::GameObject* go = engine::GameObject::FindByPath(path);
        ASSERT_NE(go, nullptr) << path;
        // Brings the layout up to date first, as the object may have been created or moved since
        // the last one and the tap would miss it.
        engine::Canvas::ForceUpdateCanvases();
        engine::Input::InjectTap(go->rectTransform()->GetScreenRect().center());
        Frame();
    }
    // Each tap looks the spot up again and fails if it is gone, so tapping on after the gate has
    // replaced the game scene is an error.
    static void TapSpot(int times) {
        for (int i = 0; i < times; ++i) TapObject("Canvas/Spot");
    }
    [[nodiscard]] static Brumo::HiddenInformation* Spot() {
        engine::GameObject* go = engine::GameObject::FindByPath("Canvas/Spot");
        return go != nullptr ? go->GetComponent<Brumo::HiddenInformation>() : nullptr;
    }
    [[nodiscard]] static engine::InputField* PinField() {
        engine::GameObject* go =
            engine::GameObject::FindByPath("SimpleCanvas/AccessGate/PasswordInput");
        return go != nullptr ? go->GetComponent<engine::InputField>() : nullptr;
    }
    // Opens the gate with six taps and enters `pin`.
    void EnterPin(const std::string& pin) {
        TapSpot(6);
        // One more frame lets the game scene go and the gate settle before its field is looked up.
        Frame();
        engine::InputField* field = PinField();
        ASSERT_NE(field, nullptr);
        field->SetTextFromInput(pin);
        TapObject("SimpleCanvas/AccessGate/Enter");
    }

    testing_support::TempDir resources_{"brumo-menu"};
};

}  // namespace menu_testing
