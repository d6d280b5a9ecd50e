/*
 * Tests how units fight: strikes and their reach, knock-back and knock-down, guarding, death,
 * stats and walls. An attack started with Punch or Kick strikes when its hit time comes and passes
 * through Hit on its target, which other tests call directly with a DamageObject to control the
 * blow. Hit decides whether the blow counts, takes the health and sets the state, and frames then
 * bring the unit back to idle or, after a death, remove it. Timings are checked to the frame, at
 * 60 frames to the second.
 */
#include "beatemup/unit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beatemup_fixture.h"
#include "engine/core/box_volume.h"
#include "engine/core/time.h"
#include "engine/ui/animator.h"
#include "testing/frames.h"

namespace {

using beatemup::DamageObject;
using beatemup::Unit;
using beatemup::UnitStates;
using beatemup::UnitType;
using testing_support::Frames;

class UnitFightTest : public beatemup_testing::ArenaFixture {};

TEST_F(UnitFightTest, DamageObjectDefaults) {
    const DamageObject d(7, nullptr);
    EXPECT_EQ(d.damage, 7);
    EXPECT_EQ(d.animTrigger, "");
    EXPECT_FLOAT_EQ(d.duration, 1);
    EXPECT_FLOAT_EQ(d.comboResetTime, 0.5f);
    EXPECT_FLOAT_EQ(d.animationSpeed, 1);
    EXPECT_EQ(d.hitSFX, "");
    EXPECT_FALSE(d.knockDown || d.slowMotionEffect || d.DefenceOverride || d.isGroundAttack);
    // One sum covers the six forces, sizes and times that default to zero.
    EXPECT_FLOAT_EQ(
        d.forwardForce + d.knockBackForce + d.CollSize + d.collDistance + d.collHeight + d.hitTime,
        0);
    EXPECT_FALSE(d.inflictor);
}

TEST_F(UnitFightTest, PunchLandsOnTheFrameOfItsHitTimeOnlyWithinReach) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& near = MakeUnit("Near", UnitType::Enemy, 1.0f);
    // The reach is 0.7 + 0.3 + 0.4 = 1.4, so Near at 1.0 is inside it and this one at 2.0 is not.
    Unit& far = MakeUnit("Far", UnitType::Enemy, 2.0f);           // beyond 0.7 + 0.3 + 0.4
    Unit& friendly = MakeUnit("Friend", UnitType::Player, 0.8f);  // same team: never hit
    Frames(1);
    hero.punch.damage = 12;
    ASSERT_TRUE(hero.Punch());
    EXPECT_EQ(hero.state(), UnitStates::Punch);
    EXPECT_EQ(hero.GetComponent<beatemup::UnitState>()->currentState, UnitStates::Punch);
    EXPECT_EQ(hero.GetComponent<engine::Animator>()->currentState(), "Punch");
    EXPECT_FALSE(hero.Kick()) << "busy attacking";
    Frames(8);  // 0.1333 s of the 0.15 s before the strike
    EXPECT_EQ(near.health, 100);
    // The ninth frame since the punch brings the time to 0.15 s, and the blow takes 12 from 100.
    Frames(1);
    EXPECT_EQ(near.health, 88);
    EXPECT_EQ(near.state(), UnitStates::Hit);
    EXPECT_EQ(near.facing, -1) << "turned to the attacker";
    EXPECT_EQ(far.health, 100);
    EXPECT_EQ(friendly.health, 100);
    // 8 + 1 + 11 makes 20 frames since the punch, one short of its end.
    Frames(11);  // the strike does not repeat; the punch lasts 0.35 s (21 frames)
    EXPECT_EQ(near.health, 88);
    EXPECT_EQ(hero.state(), UnitStates::Punch);
    Frames(1);
    EXPECT_EQ(hero.state(), UnitStates::Idle);
    // Counted from the start of the test this is frame 33. The hit came on frame 10 and lasts 24,
    // so the enemy recovers on frame 34.
    Frames(11);  // hit on frame 10, recovered 0.4 s (24 frames) later
    EXPECT_EQ(near.state(), UnitStates::Hit);
    Frames(1);
    EXPECT_EQ(near.state(), UnitStates::Idle);
}

TEST_F(UnitFightTest, HitBoxHeightAndDepthLimitTheReach) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& aside = MakeUnit("Aside", UnitType::Enemy, 0.7f, 1.0f);  // off in depth
    Unit& tall = MakeUnit("Tall", UnitType::Enemy, 0.7f);
    tall.transform().localPosition.y = 2.0f;  // standing above the punch's height
    hero.punch.hitTime = 0;                   // strikes at once
    // With a hit time of 0 the strike happens inside Punch itself, so health can be checked
    // without running a frame.
    ASSERT_TRUE(hero.Punch());
    EXPECT_EQ(aside.health, 100);
    EXPECT_EQ(tall.health, 100);
    tall.transform().localPosition.y = 0;
    // A depth offset of 0.5 is within the hit box, where 1.0 was not.
    aside.transform().localPosition.z = 0.5f;
    // The first punch has to end before a second is accepted: it lasts 21 frames, and 30 leave
    // some room.
    Frames(30);
    ASSERT_TRUE(hero.Punch());
    EXPECT_LT(tall.health, 100);
    EXPECT_LT(aside.health, 100);
}

TEST_F(UnitFightTest, KnockBackPushesAwayInsideTheAreaAndKnockDownNeedsAGroundAttack) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 18.5f);
    Unit& enemy = MakeUnit("Enemy", UnitType::Enemy, 19.2f);
    // The shove goes away from the one who deals it: the hero at 18.5 stands left of the enemy at
    // 19.2, so the push is towards +x.
    DamageObject shove(5, &hero.gameObject());
    shove.knockBackForce = 3;
    EXPECT_TRUE(enemy.Hit(shove));
    // Pushed towards +x, but the area ends at 20 and the body is 0.4 wide each side.
    EXPECT_FLOAT_EQ(enemy.position().x, 19.6f);
    // Lets the 24 frames of the hit state pass, so the sweep meets a unit that is standing again.
    Frames(30);

    DamageObject sweep(5, &hero.gameObject());
    sweep.knockDown = true;
    EXPECT_TRUE(enemy.Hit(sweep));
    EXPECT_EQ(enemy.state(), UnitStates::KnockDown);
    EXPECT_EQ(enemy.GetComponent<engine::Animator>()->currentState(), "KnockDown");
    EXPECT_FALSE(enemy.Hit(DamageObject(5, &hero.gameObject()))) << "lying down";
    DamageObject stomp(5, &hero.gameObject());
    stomp.isGroundAttack = true;
    EXPECT_TRUE(enemy.Hit(stomp));
    // Three of the four blows counted: 100 - 3 * 5 = 85. The ordinary one against the lying unit
    // was refused and took nothing.
    EXPECT_EQ(enemy.health, 85);
    Frames(89);  // 1.4833 s of the 1.5 s on the ground; the stomp did not extend it
    EXPECT_EQ(enemy.state(), UnitStates::KnockDown);
    Frames(1);
    EXPECT_EQ(enemy.state(), UnitStates::Idle);
}

TEST_F(UnitFightTest, GuardBlocksItsShareFromTheFrontOnly) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& front = MakeUnit("Front", UnitType::Enemy, 1);
    Unit& back = MakeUnit("Back", UnitType::Enemy, -1);
    hero.defence = 75;
    hero.Defend(true);
    EXPECT_EQ(hero.state(), UnitStates::Defend);
    EXPECT_TRUE(hero.Hit(DamageObject(20, &front.gameObject())));
    // A defence of 75 blocks 75 percent of the 20, so 5 gets through.
    EXPECT_EQ(hero.health, 95);
    EXPECT_EQ(hero.state(), UnitStates::Defend) << "a blocked hit does not stun";
    DamageObject piercing(20, &front.gameObject());
    piercing.DefenceOverride = true;
    EXPECT_TRUE(hero.Hit(piercing));
    // The override ignores the guard, so the whole 20 comes off the 95, and unlike a blocked hit
    // it also stuns.
    EXPECT_EQ(hero.health, 75);
    EXPECT_EQ(hero.state(), UnitStates::Hit);
    Frames(30);
    // The guard has to be raised again, because the piercing hit replaced it with the hit state.
    hero.Defend(true);
    EXPECT_TRUE(hero.Hit(DamageObject(20, &back.gameObject())));
    EXPECT_EQ(hero.health, 55) << "from behind the guard does not help";
}

TEST_F(UnitFightTest, DeathRaisesDeathAtOnceAndDestroyOnceThenTheUnitIsGone) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& enemy = MakeUnit("Enemy", UnitType::Enemy, 1);
    // Less health than the blow of 25 takes, so the check for 0 below also shows that health stops
    // there and does not go to -15.
    enemy.health = 10;
    std::vector<std::string> deaths, destroyed;
    Unit::OnUnitDeath().Add([&](engine::GameObject& g) { deaths.push_back(g.name()); });
    Unit::OnUnitDestroy().Add([&](engine::GameObject& g) { destroyed.push_back(g.name()); });
    // The plain reference to the enemy must not be used once the object is destroyed. This one can
    // still be asked, and turns false.
    engine::Ref<engine::GameObject> ref(enemy.gameObject());
    Frames(1);
    DamageObject finisher(25, &hero.gameObject());
    EXPECT_TRUE(enemy.Hit(finisher));
    EXPECT_EQ(enemy.health, 0);
    EXPECT_EQ(enemy.state(), UnitStates::Death);
    EXPECT_EQ(deaths, std::vector<std::string>{"Enemy"});
    EXPECT_FALSE(enemy.Hit(finisher)) << "the dead take no hits";
    EXPECT_EQ(deaths.size(), 1u);
    Frames(89);  // the death takes 1.5 s
    EXPECT_TRUE(destroyed.empty());
    Frames(1);
    EXPECT_EQ(destroyed, std::vector<std::string>{"Enemy"});
    EXPECT_FALSE(ref) << "destroyed at the end of that frame";
    // Two more seconds show that the destroy event is not raised again.
    Frames(120);
    EXPECT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(Unit::All().size(), 1u);
}

TEST_F(UnitFightTest, FighterStatsDriveThePlayersUnit) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    Unit& enemy = MakeUnit("Enemy", UnitType::Enemy, 1);
    enemy.maxHealth = enemy.health = 1000;
    // The order is health, punch damage, kick damage, defence. The 150 is cut to 100, since a
    // larger share would block more than the blow.
    hero.ApplyStats({120, 30, 45, 150});
    EXPECT_EQ(hero.maxHealth, 120);
    EXPECT_EQ(hero.health, 120);
    EXPECT_FLOAT_EQ(hero.defence, 100) << "a guard blocks at most everything";
    hero.punch.hitTime = hero.kick.hitTime = 0;
    ASSERT_TRUE(hero.Punch());
    EXPECT_EQ(enemy.health, 970);
    // The punch must be over before the kick is accepted. The damage then adds up: 1000 - 30 =
    // 970, and 970 - 45 = 925.
    Frames(60);
    ASSERT_TRUE(hero.Kick());
    EXPECT_EQ(enemy.health, 925);
}

// Records who enters its object's trigger.
class GateProbe : public engine::Component, public engine::ITriggerListener {
public:
    int player_enters = 0;
    void OnTriggerEnter(engine::BoxVolume& other) override {
        // Judges by tag, so an enemy walking into the trigger does not count.
        if (other.CompareTag("Player")) ++player_enters;
    }
};

TEST_F(UnitFightTest, AWallStopsTheWalkUntilItTurnsIntoAGateThatHearsThePlayer) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    engine::GameObject& wall = engine::GameObject::Create("Wall");
    wall.transform().localPosition = {3, 0, 0};
    auto& volume = wall.AddComponent<engine::BoxVolume>();
    volume.size = {1, 10, 10};
    auto& probe = wall.AddComponent<GateProbe>();
    // One call is enough: the unit keeps walking through the frames that follow, and again once
    // the wall gives way.
    hero.Move(1, 0);
    Frames(120);
    // The body (0.4 each side) stops at the wall's face at x = 2.5.
    EXPECT_LE(hero.position().x, 2.1f);
    EXPECT_GT(hero.position().x, 1.9f);
    EXPECT_EQ(probe.player_enters, 0);
    // The same volume stops being solid and starts to report entries. While it was solid, the hero
    // pressing against it raised none.
    volume.isTrigger = true;
    Frames(30);
    EXPECT_GT(hero.position().x, 3);
    // Entering counts once, although the hero spends many frames inside the gate.
    EXPECT_EQ(probe.player_enters, 1);
}

}  // namespace
