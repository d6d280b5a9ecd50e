// Presses on 2-D colliders through the camera, and the camera's clear colour.

#include "engine/ui/mouse_events.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/camera.h"
#include "testing/world_fixture.h"

namespace {

class PressCounter final : public engine::Component, public engine::IMouseDownHandler {
public:
    int presses = 0;
    void OnMouseDown() override { ++presses; }
};

class MouseEventsTest : public testing_support::LogFixture {
protected:
    // The 1000 x 500 screen shows 20 x 10 units, so one world unit is 50 pixels and the world
    // origin is pixel (500, 250).
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        engine::MouseEvents::Install();
        engine::Screen::SetSize(1000, 500);
        engine::GameObject& camera = engine::GameObject::Create("Camera");
        camera.set_tag("MainCamera");
        camera.AddComponent<engine::Camera>().orthographicSize = 5;  // 20 x 10 world units
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    // A 2 x 2 box covers 100 x 100 pixels. Right, centred on pixel (900, 400), takes presses from
    // x 850 to 950 and y 350 to 450.
    static PressCounter& Box(const char* name, engine::Vector3 at) {
        engine::GameObject& go = engine::GameObject::Create(name);
        go.transform().localPosition = at;
        go.AddComponent<engine::BoxCollider2D>().size = {2, 2};
        return go.AddComponent<PressCounter>();
    }
};

TEST_F(MouseEventsTest, TapsAndPressesOnABoxReachItsHandlers) {
    PressCounter& right = Box("Right", {8, 3, 0});
    PressCounter& centre = Box("Centre", {0, 0, 0});
    Frame();
    // World (8, 3) is screen (900, 400).
    engine::Input::InjectTap({900, 400});
    Frame();
    EXPECT_EQ(right.presses, 1);
    EXPECT_EQ(centre.presses, 0);
    // The pointer going down is enough to count as a press; no release or tap has been sent yet.
    engine::Input::InjectPointerDown({500, 250});
    Frame();
    EXPECT_EQ(centre.presses, 1);
    // The tap a window sends with the release is that press again.
    engine::Input::InjectPointerUp({500, 250});
    engine::Input::InjectTap({500, 250});
    Frame();
    EXPECT_EQ(centre.presses, 1);
    // Off the boxes, or on a disabled handler: nothing.
    engine::Input::InjectTap({100, 100});
    // Disabled before the frame that handles the tap at its centre, so its count stays at 1.
    centre.set_enabled(false);
    engine::Input::InjectTap({500, 250});
    Frame();
    // One press for each box from the earlier steps, and none added.
    EXPECT_EQ(right.presses + centre.presses, 2);
}

TEST_F(MouseEventsTest, TheScreenClearsToTheFirstSolidColourCamera) {
    // The camera made in SetUp keeps its default clear flags, which give no clear colour.
    EXPECT_FALSE(engine::Camera::ScreenClearColor().has_value());
    engine::GameObject& second = engine::GameObject::Create("Second");
    auto& camera = second.AddComponent<engine::Camera>();
    camera.clearFlags = engine::CameraClearFlags::SolidColor;
    camera.backgroundColor = {0.5f, 0.25f, 0.25f, 1};
    // The second camera supplies the colour although the first was created earlier, because the
    // search passes over cameras that do not clear to a solid colour.
    EXPECT_EQ(engine::Camera::ScreenClearColor(), camera.backgroundColor);
}

}  // namespace
