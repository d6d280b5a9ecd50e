// The level camera: the players' middle, eased per axis, held inside the current area.

#include "brawler/camera_follow.h"

#include <gtest/gtest.h>

#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using testing_support::Frames;

// The objects are placed directly in the fixture's world without a scene load, so a test decides
// how many frames run between a change and its check.
class CameraFollowTest : public testing_support::LogFixture {
protected:
    // The camera looks for objects with the "Player" tag, so the tag has to be set before the
    // frame in which it searches.
    GameObject& Player(Vector3 at) {
        GameObject& object = GameObject::Create("Player");
        object.set_tag("Player");
        object.transform().localPosition = at;
        return object;
    }
    CameraFollow& Camera(Vector3 at = {}) {
        GameObject& object = GameObject::Create("Camera");
        object.transform().localPosition = at;
        auto& follow = object.AddComponent<CameraFollow>();
        // The level runs towards decreasing x, so MinLeft is the upper limit on x and MaxRight the
        // lower one. At 100 and -100 neither touches the positions used in the other tests; the
        // limits test narrows both.
        follow.MinLeft = 100;
        follow.MaxRight = -100;
        return follow;
    }
};

TEST_F(CameraFollowTest, JumpsToTheMiddleOfTwoPlayersThenEases) {
    GameObject& a = Player({2, 0, 1});
    GameObject& b = Player({-6, 1, -3});
    CameraFollow& camera = Camera({50, 50, 50});
    camera.FollowZAxis = true;
    // The first frame only finds the players (at its end); the next one jumps.
    Frames(1);
    EXPECT_TRUE(camera.firstFrameActive);
    EXPECT_EQ(camera.targets.size(), 2u);
    EXPECT_EQ(camera.transform().position().x, 50);
    Frames(1);
    EXPECT_FALSE(camera.firstFrameActive);
    // The mean of both players per axis: x (2 - 6) / 2 = -2, y (0 + 1) / 2 = 0.5, z (1 - 3) / 2 =
    // -1.
    const Vector3 middle{-2, 0.5f, -1};
    EXPECT_FLOAT_EQ(camera.MiddlePosition.x, middle.x);
    EXPECT_FLOAT_EQ(camera.MiddlePosition.y, middle.y);
    EXPECT_FLOAT_EQ(camera.MiddlePosition.z, middle.z);
    Vector3 at = camera.transform().position();
    EXPECT_FLOAT_EQ(at.x, -2);
    EXPECT_FLOAT_EQ(at.y, 2.5f);  // the middle less heightOffset (-2)
    EXPECT_FLOAT_EQ(at.z, 9);     // the middle plus distanceToTarget (10)

    // Eased from where it stands, by damping times the frame time.
    b.transform().localPosition = {-2, 1, -3};  // the middle moves to x 0
    Frames(1);
    // Read after the step, so it is the frame time that the camera has just eased with.
    const float dt = engine::Time::deltaTime();
    const Vector3 next = camera.transform().position();
    EXPECT_FLOAT_EQ(next.x, at.x + (0 - at.x) * 3 * dt);
    // Only the x target moved. The y target is still 2.5 and the z target still 9, where the
    // camera already stands, so these two lines also show that a reached axis stays put.
    EXPECT_FLOAT_EQ(next.y, at.y + (2.5f - at.y) * 2 * dt);
    EXPECT_FLOAT_EQ(next.z, at.z + (9 - at.z) * 3 * dt);

    // Looking back along the level, tilted by the view angle.
    const engine::Quaternion turn = engine::Quaternion::FromComponents(0, 180, -6, 0);
    EXPECT_FLOAT_EQ(camera.transform().localRotation.y, turn.y);
    EXPECT_FLOAT_EQ(camera.transform().localRotation.z, turn.z);

    // A player that is gone no longer counts.
    engine::Destroy(b);  // gone at the end of the frame
    // The first frame still counts b, because the object goes at its end; the second computes the
    // middle from a alone, which gives x 2.
    Frames(2);
    EXPECT_FLOAT_EQ(camera.MiddlePosition.x, a.transform().position().x);
}

TEST_F(CameraFollowTest, WithoutFollowingDepthTheDistanceIsTheDepth) {
    Player({3, 0, 2});
    CameraFollow& camera = Camera();
    // With FollowZAxis left unset, the depth is distanceToTarget 10 plus this 1, giving 11. The
    // player's own z of 2 plays no part; if it did, the result would be 13.
    camera.AdditionalOffset = {0, 0, 1};
    Frames(2);
    EXPECT_FLOAT_EQ(camera.transform().position().z, 11);
    EXPECT_FLOAT_EQ(camera.transform().position().x, 3);
    // An offset added anew on each eased frame would make z drift away from 11 during these
    // frames.
    Frames(30);
    EXPECT_FLOAT_EQ(camera.transform().position().z, 11);
    EXPECT_FLOAT_EQ(camera.transform().position().x, 3) << "the offset is not eased in again";
}

TEST_F(CameraFollowTest, NoPlayersNoMove) {
    CameraFollow& camera = Camera({1, 2, 3});
    // With no target there is no middle to go to, so even the jump of the first frames must not
    // happen.
    Frames(5);
    EXPECT_EQ(camera.transform().position().x, 1);
    EXPECT_EQ(camera.transform().position().z, 3);
}

TEST_F(CameraFollowTest, HeldBetweenTheAreasLimitAndMinLeft) {
    GameObject& player = Player({0, 0, 0});
    CameraFollow& camera = Camera();
    GameObject& wall = GameObject::Create("Wall");
    wall.transform().localPosition = {-20, 0, 0};
    auto& volume = wall.AddComponent<engine::BoxVolume>();
    camera.MinLeft = 4;
    camera.MaxRight = -50;
    camera.AreaColliderViewOffset = 3;
    // One frame to find the player and one to jump, so that the rows below start with a camera
    // that is already easing.
    Frames(2);

    const struct {
        const char* what;
        float player_x;
        bool area;
        bool use_area;
        float expected;
    } rows[] = {
        {"inside", -10, true, true, -10},
        {"past the wall: its x plus the offset", -40, true, true, -17},
        {"behind the start: MinLeft", 30, true, true, 4},
        {"area not used: MaxRight", -80, true, false, -50},
        {"no area: MaxRight", -80, false, true, -50},
    };
    // The rows share one camera and each starts where the last one ended. Both area settings are
    // written again per row because the camera itself clears UseWaveAreaCollider when it has no
    // area.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        player.transform().localPosition = {row.player_x, 0, 0};
        camera.CurrentAreaCollider = row.area ? &volume : nullptr;
        camera.UseWaveAreaCollider = row.use_area;
        // Easing only approaches its target, closing about a twentieth of the x gap per frame (3
        // times 1/60 s). Fifteen seconds leave far less than the tolerance, even on the way from 4
        // to -50.
        Frames(900);
        EXPECT_NEAR(camera.transform().position().x, row.expected, 1e-3);
        if (!row.area) {
            EXPECT_FALSE(camera.UseWaveAreaCollider) << "cleared without an area";
        }
    }
}

}  // namespace
