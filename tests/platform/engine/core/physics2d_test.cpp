/*
 * Checks the engine's 2D box colliders: overlap of rotated boxes, points against a scaled and
 * offset box, and trigger events over several frames. Boxes are made by a fixture helper, and a
 * trigger box writes the name of whatever enters it into a shared list. The last tests cover an
 * animator that turns its object by Advance and a wall clock whose time can be overridden.
 */
#include "engine/core/physics2d.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/wall_clock.h"
#include "engine/core/world.h"
#include "engine/ui/animator.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace physics2d_test {

using engine::BoxCollider2D;
using engine::GameObject;
using engine::Quaternion;
using testing_support::Frame;

class Physics2DTest : public testing_support::LogFixture {
protected:
    // Creates an object with one box of the given full size. For a trigger it also installs a
    // callback that captures this fixture, so entries from all triggers of a test end up in the
    // same list.
    BoxCollider2D& Box(const std::string& name, engine::Vector3 at, engine::Vector2 size,
                       bool trigger = false) {
        GameObject& go = GameObject::Create(name);
        go.transform().localPosition = at;
        auto& box = go.AddComponent<BoxCollider2D>();
        box.size = size;
        box.isTrigger = trigger;
        if (trigger) {
            box.onTriggerEnter2D = [this](BoxCollider2D& other) {
                entered_.push_back(other.gameObject().name());
            };
        }
        return box;
    }
    std::vector<std::string> entered_;
};

TEST_F(Physics2DTest, OrientedBoxesOverlapByTheirRotation) {
    // Box A reaches 1 to each side but only 0.1 up and down, while B covers 0.7 to 0.9 in height,
    // so they are apart.
    BoxCollider2D& a = Box("A", {0, 0, 0}, {2, 0.2f});
    BoxCollider2D& b = Box("B", {0, 0.8f, 0}, {0.2f, 0.2f});
    EXPECT_FALSE(a.Overlaps(b));
    a.transform().localRotation = Quaternion::Euler(0, 0, 90);  // now a tall, thin box
    EXPECT_TRUE(a.Overlaps(b));
    // After the turn A is only 0.1 wide to each side, so B at 0.8 along x is now outside.
    b.transform().localPosition = {0.8f, 0, 0};
    EXPECT_FALSE(a.Overlaps(b));
    a.transform().localRotation = Quaternion::Euler(0, 0, 45);
    // The centre of B is about 0.85 from the origin, within A's half length of 1 along the
    // diagonal. Unrotated, A would miss it.
    b.transform().localPosition = {0.6f, 0.6f, 0};
    EXPECT_TRUE(a.Overlaps(b)) << "along the diagonal";
}

TEST_F(Physics2DTest, APointIsInsideTheBoxMovedByItsScaledOffset) {
    BoxCollider2D& box = Box("Panel", {1, 0, 0}, {2, 1});
    box.offset = {1, 0.5f};
    box.transform().localScale = {2, 1, 1};
    // Centre (1 + 1 * 2, 0.5), half extents (2, 0.5).
    EXPECT_FLOAT_EQ(box.worldCenter().x, 3);
    EXPECT_FLOAT_EQ(box.worldCenter().y, 0.5f);
    struct Row {
        engine::Vector2 point;
        bool inside;
    };
    // The box spans 1 to 5 in x and 0 to 1 in y. The points (5, 1) and (1, 0) are corners and
    // count as inside, and those 0.1 beyond an edge do not.
    for (const Row row :
         {Row{{3, 0.5f}, true}, Row{{5, 1}, true}, Row{{1, 0}, true}, Row{{0.9f, 0.5f}, false},
          Row{{3, 1.1f}, false}, Row{{5.1f, 0.5f}, false}}) {
        SCOPED_TRACE(std::to_string(row.point.x) + ", " + std::to_string(row.point.y));
        EXPECT_EQ(box.OverlapPoint(row.point), row.inside);
    }
}

TEST_F(Physics2DTest, ATriggerReportsEachEnteringOnceAndAgainAfterReactivation) {
    Box("Pointer", {0, 0, 0}, {0.5f, 0.5f}, true);
    BoxCollider2D& segment = Box("Segment", {0.2f, 0, 0}, {0.5f, 0.5f});
    // The boxes overlap from the start: the pointer reaches 0.25 in x and the segment begins at
    // -0.05. The second frame must not report the same pair again.
    Frame();
    Frame();
    EXPECT_EQ(entered_, std::vector<std::string>{"Segment"}) << "once while it stays inside";

    segment.gameObject().SetActive(false);
    // A frame passes while the segment is off, so its return is a new entry and not a continued
    // stay.
    Frame();
    segment.gameObject().SetActive(true);
    Frame();
    EXPECT_EQ(entered_, (std::vector<std::string>{"Segment", "Segment"}));

    // The trigger's own reactivation counts too; leaving and coming back as well.
    GameObject* pointer = GameObject::Find("Pointer");
    pointer->SetActive(false);
    // Switched off and on with no frame between, and the overlap still counts as a new entry on
    // the next frame.
    pointer->SetActive(true);
    Frame();
    EXPECT_EQ(entered_.size(), 3u);
    segment.transform().localPosition = {3, 0, 0};
    // At x = 3 the boxes are apart, and this frame lets the trigger notice it. Without it the
    // segment would be back before anything had looked.
    Frame();
    segment.transform().localPosition = {0, 0, 0};
    Frame();
    EXPECT_EQ(entered_.size(), 4u);
}

TEST_F(Physics2DTest, ATurningClipRotatesItsObjectAndResetsWhenSwitchedOff) {
    GameObject& wheel = GameObject::Create("Wheel");
    auto& animator = wheel.AddComponent<engine::Animator>();
    animator.rotationPerSecond = 90;
    animator.speed = 2;
    // 90 degrees per second at speed 2 for a quarter of a second gives 90 * 2 * 0.25 = 45 degrees.
    animator.Advance(0.25f);
    EXPECT_NEAR(animator.turnedDegrees(), 45, 1e-4);
    // The x axis turned by 45 degrees has the cosine and the sine of 45, both about 0.7071, as its
    // parts. The positive y shows that the turn is counter-clockwise.
    const engine::Vector3 x = wheel.transform().localRotation.Rotate({1, 0, 0});
    EXPECT_NEAR(x.x, 0.7071f, 1e-3);
    EXPECT_NEAR(x.y, 0.7071f, 1e-3);
    wheel.SetActive(false);
    wheel.SetActive(true);
    EXPECT_EQ(wheel.transform().localRotation, Quaternion::identity());
    EXPECT_EQ(animator.turnedDegrees(), 0.0f);
}

TEST_F(Physics2DTest, TheWallClockCanBeSetMovedAndCleared) {
    engine::WallClock::SetOverride(1000);
    // Moves the overridden time, and a negative step goes back: 1000 - 300 = 700.
    engine::WallClock::Advance(-300);
    EXPECT_EQ(engine::WallClock::NowUtcSeconds(), 700);
    engine::WallClock::ClearOverride();
    // The real time is far above this bound, so an override still in force at 700 would fail here.
    EXPECT_GT(engine::WallClock::NowUtcSeconds(), 1'700'000'000);
}

}  // namespace physics2d_test
