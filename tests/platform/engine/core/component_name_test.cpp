/*
 * Checks the class name the engine reports for a component, how engine classes are told from
 * others, and the removal of components by that name. The removal test builds a parent with an
 * inactive child and reads the returned counts, then steps one frame to see which components are
 * really gone.
 */
#include "engine/core/component_name.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace wheels {
// It lives in a named namespace so that the test can show the qualifier being dropped:
// wheels::WheelDrive is reported as WheelDrive.
class WheelDrive final : public engine::Component {};
class Spoiler final : public engine::Component {};
}  // namespace wheels

namespace {

class ComponentNameTest : public testing_support::LogFixture {};

TEST_F(ComponentNameTest, NamesAreUnqualifiedAndEngineClassesAreKnown) {
    engine::GameObject& car = engine::GameObject::Create("Car");
    const auto& drive = car.AddComponent<wheels::WheelDrive>();
    EXPECT_EQ(engine::ComponentClassName(drive), "WheelDrive");
    EXPECT_EQ(engine::ComponentClassName(car.transform()), "Transform");
    EXPECT_FALSE(engine::IsEngineComponent(drive));
    EXPECT_TRUE(engine::IsEngineComponent(car.transform()));
}

// Children count, inactive ones too; other classes and the transform stay; the removal lands at
// the end of the frame.
TEST_F(ComponentNameTest, DestroyByClassNameReachesInactiveChildren) {
    engine::GameObject& car = engine::GameObject::Create("Car");
    // This reference is good only until the frame below. The later checks therefore ask the
    // objects again instead of using it.
    const auto& spoiler = car.AddComponent<wheels::Spoiler>();
    engine::GameObject& wheel = engine::GameObject::Create("Wheel", car.transform());
    wheel.AddComponent<wheels::Spoiler>();
    wheel.AddComponent<wheels::WheelDrive>();
    wheel.SetActive(false);

    // With false only the car itself is searched, so the count is 1 although the child has a
    // Spoiler too.
    EXPECT_EQ(engine::DestroyComponentsByClassName(car, "Spoiler", false), 1);
    // The car's own Spoiler is already marked by the call above and is not counted twice, which
    // leaves 1 and not 2.
    EXPECT_EQ(engine::DestroyComponentsByClassName(car, "Spoiler", true), 1);  // the child's
    EXPECT_EQ(engine::DestroyComponentsByClassName(car, "Transform", true), 0);
    EXPECT_TRUE(spoiler.IsDestroying());  // marked now, gone at the end of the frame
    testing_support::Frame();
    EXPECT_EQ(car.GetComponent<wheels::Spoiler>(), nullptr);
    EXPECT_EQ(wheel.GetComponent<wheels::Spoiler>(), nullptr);
    EXPECT_NE(wheel.GetComponent<wheels::WheelDrive>(), nullptr);
}

}  // namespace
