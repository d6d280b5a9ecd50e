/*
 * Checks that adding clips also creates the states they play in, and that Play switches or
 * restarts a state immediately, without waiting for a frame.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Animator;
using engine::GameObject;

class AnimatorClipsTest : public testing_support::LogFixture {};

TEST_F(AnimatorClipsTest, ClipsDeclareTheirStatesAndPlayRestartsAtOnce) {
    auto& animator = GameObject::Create("Fighter").AddComponent<Animator>();
    animator.AddClip("Idle", 1);
    animator.AddClip("Punch", 0.5f, "Idle");
    animator.AddClip("Punch", 0.25f, "Idle");  // replaces, never lists twice
    ASSERT_EQ(animator.clips.size(), 2u);
    EXPECT_FLOAT_EQ(animator.ClipLength("Punch"), 0.25f);
    // An unknown clip has length 0, and Play on it further down returns false and leaves the state
    // alone.
    EXPECT_FLOAT_EQ(animator.ClipLength("Kick"), 0);
    EXPECT_EQ(animator.currentState(), "Idle");

    EXPECT_TRUE(animator.Play("Punch"));
    EXPECT_EQ(animator.currentState(), "Punch");  // at once, not on the next tick
    // Ten frames put 0.1667 s on the state's clock, so the 0 read after the second Play must come
    // from a restart.
    testing_support::Frames(10);
    EXPECT_TRUE(animator.Play("Punch"));
    EXPECT_FLOAT_EQ(animator.currentStateTime(), 0);
    testing_support::Frames(16);  // 0.2667 s: past the 0.25 s clip
    EXPECT_EQ(animator.currentState(), "Idle");

    EXPECT_FALSE(animator.Play("Kick"));
    EXPECT_EQ(animator.currentState(), "Idle");
}

}  // namespace
