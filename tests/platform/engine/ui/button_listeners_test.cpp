/*
 * Checks that a button's click event keeps scene-wired and run-time listeners apart, and that new
 * buttons and cameras start with the expected defaults.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui/camera.h"
#include "engine/ui/ui.h"
#include "testing/world_fixture.h"

namespace {

using testing::ElementsAre;

class ButtonListenersTest : public testing_support::LogFixture {};

// A game that clears a button's run-time listeners keeps what the scene wired.
TEST_F(ButtonListenersTest, RemoveAllListenersKeepsTheSceneSetOnes) {
    engine::GameObject& go = engine::GameObject::Create("Level1", engine::TransformKind::Rect);
    auto& button = go.AddComponent<engine::Button>();
    std::vector<std::string> calls;
    // Added first but called second: persistent listeners run before run-time ones, whatever the
    // order of registration.
    button.onClick.Add([&] { calls.push_back("run-time"); });
    button.onClick.AddPersistentListener([&] { calls.push_back("scene"); });
    button.onClick.Invoke();
    EXPECT_THAT(calls, ElementsAre("scene", "run-time"));

    calls.clear();
    button.onClick.RemoveAllListeners();
    button.onClick.Invoke();
    EXPECT_THAT(calls, ElementsAre("scene"));
    // size() counts the run-time listeners alone; the scene's listener shows up in
    // persistentCount().
    EXPECT_EQ(button.onClick.size(), 0u);
    EXPECT_EQ(button.onClick.persistentCount(), 1u);
}

TEST_F(ButtonListenersTest, ColourBlockAndCameraDefaults) {
    engine::GameObject& go = engine::GameObject::Create("B", engine::TransformKind::Rect);
    auto& button = go.AddComponent<engine::Button>();
    // White is the starting colour, and the write below must be visible when the block is read
    // back through the button.
    EXPECT_EQ(button.colors.normalColor, engine::Color::white());
    button.colors.normalColor = engine::Color::black();
    EXPECT_EQ(button.colors.normalColor, engine::Color::black());
    auto& camera = engine::GameObject::Create("Cam").AddComponent<engine::Camera>();
    EXPECT_FLOAT_EQ(camera.fieldOfView, 60);
    EXPECT_FLOAT_EQ(camera.farClipPlane, 1000);
}

}  // namespace
