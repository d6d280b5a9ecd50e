/*
 * Checks animators, orthographic cameras, quality levels and tap selection against a world stepped
 * in frames of 1/60 s. A test builds objects, sets state directly, lets Frames pass time where
 * time matters, then reads the result back. Expected times and coordinates are worked out by hand
 * from frame counts, speed and view size, so a change to any of those inputs changes the numbers
 * below it. The time scale, screen size and quality level are set through static calls and belong
 * to no single object.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/animator.h"
#include "engine/ui/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Animator;
using engine::AnimatorUpdateMode;
using engine::Camera;
using engine::GameObject;
using engine::Vector3;
using testing_support::Frames;

class AnimatorCameraTest : public testing_support::LogFixture {};

TEST_F(AnimatorCameraTest, TriggerEntersItsStateAndTheClipEndsIntoTheNextState) {
    auto& animator = GameObject::Create("Panel").AddComponent<Animator>();
    animator.AddState("Idle", 0);
    animator.AddState("Show", 0.5f, "Idle");
    EXPECT_EQ(animator.currentState(), "Idle");
    animator.SetTrigger("Show");
    animator.SetTrigger("Unknown");  // names no state: stays set
    Frames(1);
    EXPECT_EQ(animator.currentState(), "Show");
    // Entering the state uses the trigger up, while a trigger that names no state waits until
    // ResetTrigger.
    EXPECT_FALSE(animator.GetTrigger("Show"));
    EXPECT_TRUE(animator.GetTrigger("Unknown"));
    Frames(28);  // 29 frames of 1/60 s: 0.4833 s in the state
    EXPECT_TRUE(animator.IsPlaying("Show"));
    // 31 frames make 0.5167 s, clearly past the 0.5 s clip. Stopping at 30 would land right on its
    // end, where float rounding could decide the state.
    Frames(2);
    EXPECT_EQ(animator.currentState(), "Idle");
    // The history keeps the order of the SetTrigger calls, and holds both the used trigger and the
    // one that matched no state.
    EXPECT_EQ(animator.triggerHistory(), (std::vector<std::string>{"Show", "Unknown"}));
    animator.ResetTrigger("Unknown");
    EXPECT_FALSE(animator.GetTrigger("Unknown"));
}

TEST_F(AnimatorCameraTest, UnscaledAnimatorPlaysWhileTheGameIsPausedAndSpeedScalesTime) {
    auto& scaled = GameObject::Create("A").AddComponent<Animator>();
    auto& unscaled = GameObject::Create("B").AddComponent<Animator>();
    unscaled.updateMode = AnimatorUpdateMode::UnscaledTime;
    unscaled.speed = 2;
    for (Animator* a : {&scaled, &unscaled}) a->AddState("Hide", 1);
    // Scaled time stands still from here, so whatever the second animator gains comes from
    // unscaled time.
    engine::Time::set_timeScale(0);
    Frames(30);
    EXPECT_FLOAT_EQ(scaled.currentStateTime(), 0);
    // 30 frames of 1/60 s at speed 2 give 1.0 s; the tolerance absorbs the rounding of 30
    // additions.
    EXPECT_NEAR(unscaled.currentStateTime(), 1.0, 1e-4);
    // The scale is static, not part of either animator, so it is put back by hand.
    engine::Time::set_timeScale(1);
}

TEST_F(AnimatorCameraTest, BoolParametersDefaultToFalse) {
    auto& animator = GameObject::Create("A").AddComponent<Animator>();
    // Reading a parameter that was never set is allowed and gives false.
    EXPECT_FALSE(animator.GetBool("open"));
    animator.SetBool("open", true);
    EXPECT_TRUE(animator.GetBool("open"));
    animator.SetBool("open", false);
    EXPECT_FALSE(animator.GetBool("open"));
}

TEST_F(AnimatorCameraTest, OrthographicCameraConvertsScreenAndWorldPoints) {
    engine::Screen::SetSize(2000, 1000);
    GameObject& object = GameObject::Create("Main Camera");
    object.transform().set_position({3, -1, -10});
    auto& camera = object.AddComponent<Camera>();
    camera.orthographicSize = 5;  // aspect 2: the view is 20 x 10 world units
    // Pixel (0, 0) is the bottom-left corner: half the view, 10 by 5 units, is taken from the
    // camera's position, so x = 3 - 10 and y = -1 - 5. A z of 0 stays in the camera's own plane.
    const Vector3 corner = camera.ScreenToWorldPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(corner.x, -7);
    EXPECT_FLOAT_EQ(corner.y, -6);
    EXPECT_FLOAT_EQ(corner.z, -10);
    // The z passed in is the distance in front of the camera: -10 + 10 = 0.
    const Vector3 top_right = camera.ScreenToWorldPoint({2000, 1000, 10});
    EXPECT_FLOAT_EQ(top_right.x, 13);
    EXPECT_FLOAT_EQ(top_right.y, 4);
    EXPECT_FLOAT_EQ(top_right.z, 0);
    // The inverse, at 100 pixels per unit: x = (8 - 3 + 10) * 100 and y = (1.5 + 1 + 5) * 100.
    const Vector3 back = camera.WorldToScreenPoint({8, 1.5f, 0});
    EXPECT_FLOAT_EQ(back.x, 1500);
    EXPECT_FLOAT_EQ(back.y, 750);
}

TEST_F(AnimatorCameraTest, AllCamerasListsActiveEnabledCamerasInOrder) {
    auto& first = GameObject::Create("First").AddComponent<Camera>();
    auto& off = GameObject::Create("Off").AddComponent<Camera>();
    // A camera drops out of the list in two ways: its component is disabled, as here, or its
    // object is inactive, as with Hidden below.
    off.set_enabled(false);
    GameObject& hidden = GameObject::Create("Hidden");
    hidden.AddComponent<Camera>();
    hidden.SetActive(false);
    auto& second = GameObject::Create("Second").AddComponent<Camera>();
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{&first, &second}));
}

TEST_F(AnimatorCameraTest, QualityLevelChangeRecordsItsKindAndClamps) {
    engine::QualitySettings::SetQualityLevel(1, false);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    EXPECT_FALSE(engine::QualitySettings::state().last_expensive);
    // Without a second argument the change counts as expensive, and a level past the end becomes
    // the last index, names().size() - 1.
    engine::QualitySettings::SetQualityLevel(99);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(),
              static_cast<int>(engine::QualitySettings::names().size()) - 1);
    EXPECT_TRUE(engine::QualitySettings::state().last_expensive);
}

// A tap selects the control under it, a tap on plain graphics clears the selection, and every
// click handler of the tapped object hears the click.
class ClickCounter : public engine::Component, public engine::IPointerClickHandler {
public:
    int clicks = 0;
    void OnPointerClick(const engine::PointerEventData&) override { ++clicks; }
};

TEST_F(AnimatorCameraTest, TapSelectsTheControlAndReachesEveryHandlerOfTheObject) {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject& canvas = GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    GameObject& field =
        GameObject::Create("Field", canvas.transform(), engine::TransformKind::Rect);
    // Offsets count from the canvas centre, which the taps below take to be (960, 540). The test
    // sets no screen size itself, so another default would move the targets away from the taps.
    field.rectTransform()->anchoredPosition = {-300, 0};
    field.AddComponent<engine::Image>();
    field.AddComponent<engine::InputField>();
    // Two components of one type on the same object, to show that the click does not stop at the
    // first handler found.
    auto& first = field.AddComponent<ClickCounter>();
    auto& second = field.AddComponent<ClickCounter>();
    GameObject& plain =
        GameObject::Create("Plain", canvas.transform(), engine::TransformKind::Rect);
    plain.rectTransform()->anchoredPosition = {300, 0};
    plain.AddComponent<engine::Image>();
    Frames(1);
    engine::EventSystem* events = engine::EventSystem::current();
    ASSERT_NE(events, nullptr);
    // ProcessTap acts within the call, so the selection and counts are read with no frame in
    // between.
    events->ProcessTap({960 - 300, 540});
    EXPECT_EQ(events->currentSelectedGameObject(), &field);
    EXPECT_EQ(first.clicks, 1);
    EXPECT_EQ(second.clicks, 1);
    events->ProcessTap({960 + 300, 540});
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
    // The tap on Plain cleared the selection, so it is set again to see what destroying the
    // selected object does: after a frame it reads as null, not as a pointer to a dead object.
    events->SetSelectedGameObject(&field);
    engine::Destroy(field);
    Frames(1);
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
}

}  // namespace
