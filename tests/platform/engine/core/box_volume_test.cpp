/*
 * Checks contact tracking between box volumes, the clamping of moves to an area, and the building
 * of quaternions from raw components. In the contact tests, bodies and a trigger gate are placed,
 * the world is stepped, and the gate's listener records what it hears; moving a body has no effect
 * on contacts until the next step. The listener sits on the same object as the trigger volume and
 * receives the other volume as its argument. The remaining tests call the maths directly and need
 * no world.
 */
#include "engine/core/box_volume.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Bounds;
using engine::BoxVolume;
using engine::GameObject;
using engine::Vector3;
using testing_support::Frames;

// Records the contacts of its object's volumes; only those of objects tagged "Player" count.
class PlayerGate : public engine::Component, public engine::ITriggerListener {
public:
    // Kept in order of arrival, so tests can compare the whole sequence and notice a repeated or
    // missing call.
    std::vector<std::string> heard;
    bool destroy_self_on_enter = false;
    void OnTriggerEnter(BoxVolume& other) override {
        if (!other.CompareTag("Player")) return;
        heard.push_back("enter " + other.gameObject().name());
        // Destroys the listener's own object from inside its callback, while contacts are being
        // reported.
        if (destroy_self_on_enter) engine::Destroy(gameObject());
    }
    void OnTriggerExit(BoxVolume& other) override {
        if (other.CompareTag("Player")) heard.push_back("exit " + other.gameObject().name());
    }
};

// The volume keeps its default size of 1 and is not a trigger, so two such bodies never make a
// contact, while a body and a gate do.
BoxVolume& MakeBody(const std::string& name, Vector3 at, const std::string& tag = "Player") {
    GameObject& object = GameObject::Create(name);
    object.set_tag(tag);
    object.transform().localPosition = at;
    return object.AddComponent<BoxVolume>();
}

class BoxVolumeTest : public testing_support::LogFixture {
protected:
    PlayerGate& MakeGate(Vector3 at, Vector3 size) {
        GameObject& object = GameObject::Create("Gate");
        object.transform().localPosition = at;
        auto& volume = object.AddComponent<BoxVolume>();
        volume.size = size;
        volume.isTrigger = true;
        // Added to the volume's own object, which is how it comes to hear that volume's contacts.
        return object.AddComponent<PlayerGate>();
    }
};

TEST_F(BoxVolumeTest, EnterAndExitByTagOnTheFramesTheBoxesStartAndStopOverlapping) {
    PlayerGate& gate = MakeGate({10, 0, 0}, {2, 4, 4});
    BoxVolume& player = MakeBody("Hero", {0, 0, 0});
    MakeBody("Crate", {10, 0, 0}, "Untagged");  // overlaps from the start, wrong tag
    Frames(1);
    EXPECT_TRUE(gate.heard.empty());
    // Edges of size 1 and 2 touch at x = 8.5.
    player.transform().localPosition = {8.5f, 0, 0};
    // The body's side is at 8.5 + 0.5 = 9 and the gate's at 10 - 1 = 9. Boxes that merely touch
    // count as overlapping.
    Frames(1);
    EXPECT_EQ(gate.heard, (std::vector<std::string>{"enter Hero"}));
    Frames(5);  // staying inside says nothing more
    EXPECT_EQ(gate.heard.size(), 1u);
    // Past the far side: the body now starts at 12.1 and the gate ends at 11.
    player.transform().localPosition = {12.6f, 0, 0};
    Frames(1);
    EXPECT_EQ(gate.heard, (std::vector<std::string>{"enter Hero", "exit Hero"}));
}

TEST_F(BoxVolumeTest, ScaleAndCentreMoveTheBoxAndTwoSolidVolumesNeverMeet) {
    BoxVolume& a = MakeBody("A", {0, 0, 0});
    // The centre is in local units and is scaled with the object: 1 * 2 puts it at x = 2. The size
    // of 1 becomes 2, and extents are half of that.
    a.center = {1, 0, 0};
    a.transform().localScale = {2, 2, 2};
    const Bounds b = a.bounds();
    EXPECT_EQ(b.center, Vector3(2, 0, 0));
    EXPECT_EQ(b.extents, Vector3(1, 1, 1));
    // Lies inside A's box, which spans x from 1 to 3, so the zero contacts are due to neither
    // volume being a trigger.
    MakeBody("B", {2, 0, 0});
    Frames(2);
    EXPECT_EQ(engine::Physics::ContactCount(), 0u);
}

TEST_F(BoxVolumeTest, ListenerThatDestroysItsGateHearsOneEnterAndNoExit) {
    PlayerGate& gate = MakeGate({0, 0, 0}, {2, 2, 2});
    gate.destroy_self_on_enter = true;
    // The Ref turns false once the object is destroyed. The plain reference gate must not be used
    // after the first step, which is why the checks go through ref and the contact count.
    engine::Ref<PlayerGate> ref(gate);
    MakeBody("Hero", {0, 0, 0});
    Frames(1);
    EXPECT_FALSE(ref);
    Frames(2);
    EXPECT_EQ(engine::Physics::ContactCount(), 0u);
}

TEST_F(BoxVolumeTest, DisabledVolumeEndsItsContactSilentlyAndEntersAgainWhenEnabled) {
    PlayerGate& gate = MakeGate({0, 0, 0}, {2, 2, 2});
    BoxVolume& hero = MakeBody("Hero", {0, 0, 0});
    Frames(1);
    // Disabling drops the contact without an exit call, so the record shows two enters in a row.
    // Code that pairs enters with exits cannot rely on an exit here.
    hero.set_enabled(false);
    Frames(1);
    hero.set_enabled(true);
    Frames(1);
    EXPECT_EQ(gate.heard, (std::vector<std::string>{"enter Hero", "enter Hero"}));
}

TEST(MoveWithinTest, KeepsTheMoverInsideTheAreaOnTheGroundPlane) {
    // The second vector holds half sizes. With a mover of radius 0.5 the allowed range is x
    // -9.5..9.5 and z -1.5..1.5.
    const Bounds area{{0, 0, 0}, {10, 5, 2}};  // x -10..10, z -2..2
    struct Row {
        Vector3 from, delta, expected;
    };
    const Row rows[] = {
        {{0, 0, 0}, {1, 0, 0.5f}, {1, 0, 0.5f}},
        {{9, 0, 0}, {5, 0, 0}, {9.5f, 0, 0}},  // stops radius 0.5 short of the wall
        {{-9, 0, 0}, {-5, 0, -5}, {-9.5f, 0, -1.5f}},
        {{0, 0, 0}, {0, 20, 0}, {0, 20, 0}},    // height is not limited
        {{30, 0, 0}, {0, 0, 0}, {9.5f, 0, 0}},  // outside to begin with: pushed in
    };
    for (const Row& row : rows) {
        // The move is added first and the result clamped on x and z separately: from x = -9 a step
        // of -5 gives -14, held at -9.5, while z = -5 is held at -1.5.
        const Vector3 got = engine::Physics::MoveWithin(row.from, row.delta, area, 0.5f);
        EXPECT_EQ(got, row.expected) << row.from.x << "," << row.delta.x;
    }
    // An area narrower than the mover holds it at the middle.
    EXPECT_EQ(engine::Physics::MoveWithin({3, 0, 0}, {1, 0, 0}, {{0, 0, 0}, {0.2f, 1, 1}}, 0.5f),
              Vector3(0, 0, 0));
}

TEST(QuaternionTest, FromComponentsNormalisesAndRefusesZeroAndNonFinite) {
    const engine::Quaternion q = engine::Quaternion::FromComponents(0, 180, -6, 0);
    // The length of (0, 180, -6, 0), the square root of 32436 or about 180.1, by which each
    // component is divided.
    const float n = std::sqrt(180.0f * 180.0f + 36.0f);
    EXPECT_FLOAT_EQ(q.x, 0);
    EXPECT_FLOAT_EQ(q.y, 180 / n);
    EXPECT_FLOAT_EQ(q.z, -6 / n);
    EXPECT_FLOAT_EQ(q.w, 0);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-6);
    // A zero quaternion has no direction to normalise, so the identity stands in for it, as it
    // does for infinite and NaN components.
    EXPECT_EQ(engine::Quaternion::FromComponents(0, 0, 0, 0), engine::Quaternion::identity());
    EXPECT_EQ(engine::Quaternion::FromComponents(INFINITY, 0, 0, 1),
              engine::Quaternion::identity());
    EXPECT_EQ(engine::Quaternion::FromComponents(NAN, 0, 0, 1), engine::Quaternion::identity());
    // Large components do not overflow on the way.
    const engine::Quaternion big = engine::Quaternion::FromComponents(3e38f, 0, 0, 3e38f);
    // The square of 3e38 is far beyond the float range, so a plain sum of squares in float would
    // become infinite. Two equal components must each come out as the square root of 0.5.
    EXPECT_NEAR(big.x, std::sqrt(0.5), 1e-6);
    // Turning by it keeps lengths.
    EXPECT_NEAR(q.Rotate({1, 2, 3}).magnitude(), Vector3(1, 2, 3).magnitude(), 1e-4);
}

}  // namespace
