/*
 * Tests how the manager shares out attack places and how the enemies then behave. SetEnemyTactics
 * sets how many may attack, the manager gives those places to the enemies nearest the player, and
 * the AI acts on its tactic as frames run. The first test needs no frames, since tactics change
 * within the call itself; the others let time pass and look at positions and states.
 */
#include "beatemup/enemy_ai.h"

#include <vector>

#include <gtest/gtest.h>

#include "beatemup/unit.h"
#include "beatemup_fixture.h"
#include "testing/frames.h"

namespace {

using beatemup::EnemyAI;
using beatemup::EnemyManager;
using beatemup::EnemyTactic;
using beatemup::Unit;
using beatemup::UnitStates;
using beatemup::UnitType;
using testing_support::Frames;

class EnemyTacticsTest : public beatemup_testing::ArenaFixture {};

TEST_F(EnemyTacticsTest, TheNearestActiveEnemiesBecomeAttackersAndAFallenOneIsReplaced) {
    MakeUnit("Hero", UnitType::Player, 0);
    EnemyAI& far = MakeEnemy("Far", 9);
    EnemyAI& near = MakeEnemy("Near", 4);
    EnemyAI& mid = MakeEnemy("Mid", 6);
    EnemyAI& asleep = MakeEnemy("Asleep", 3);  // nearest, but not in the fight yet
    asleep.gameObject().SetActive(false);
    EnemyAI& off = MakeEnemy("Off", 5);
    // At distance 5 this one would come before Mid at 6, so it shows that a disabled AI is left
    // out as well as an inactive object.
    off.set_enabled(false);

    EnemyManager::SetEnemyTactics(2);
    // The list keeps the order of creation, not of distance: Far comes first although it stands at
    // 9.
    EXPECT_EQ(EnemyManager::ActiveEnemies(), (std::vector<EnemyAI*>{&far, &near, &mid}));
    EXPECT_EQ(near.tactic, EnemyTactic::Attack);
    EXPECT_EQ(mid.tactic, EnemyTactic::Attack);
    EXPECT_EQ(far.tactic, EnemyTactic::Standby);
    EXPECT_EQ(EnemyManager::AttackerCount(), 2);

    // Killing an attacker hands its place to the one that waited.
    beatemup::DamageObject finisher(1000, nullptr);
    // The new attacker is chosen during the hit itself: no frame runs and the test does not call
    // SetEnemyTactics again.
    ASSERT_TRUE(near.unit()->Hit(finisher));
    EXPECT_EQ(far.tactic, EnemyTactic::Attack);
    EXPECT_EQ(EnemyManager::AttackerCount(), 2);

    EnemyManager::SetEnemyTactics(0);
    EXPECT_EQ(EnemyManager::AttackerCount(), 0);
}

TEST_F(EnemyTacticsTest, AttackersWalkUpAndHitWhileThoseOnStandbyKeepTheirDistance) {
    Unit& hero = MakeUnit("Hero", UnitType::Player, 0);
    hero.maxHealth = hero.health = 1000;
    EnemyAI& attacker = MakeEnemy("Attacker", 5);
    EnemyAI& waiting = MakeEnemy("Waiting", -6, 1.5f);
    EnemyManager::SetEnemyTactics(1);
    ASSERT_EQ(attacker.tactic, EnemyTactic::Attack);
    // 180 frames are 3 s, enough to walk up from x = 5 and land a blow.
    Frames(180);
    EXPECT_LT(hero.health, 1000) << "the attacker reached the hero and struck";
    EXPECT_LT(attacker.unit()->position().x, 2.0f);
    EXPECT_EQ(attacker.unit()->facing, -1) << "facing the hero";
    // Standby is not standing still: the enemy came in from -6 and stopped about 3.5 short of the
    // hero.
    const float waiting_x = waiting.unit()->position().x;
    EXPECT_NEAR(waiting_x, -3.5f, 0.5f) << "held at its standby distance";
    EXPECT_EQ(waiting.unit()->facing, 1);
    // Nothing the waiting enemy did hurt: only the attacker's blows counted.
    EXPECT_NE(waiting.unit()->state(), UnitStates::Punch);
    EXPECT_NE(waiting.unit()->state(), UnitStates::Kick);
}

TEST_F(EnemyTacticsTest, WithoutAPlayerEnemiesStandStill) {
    EnemyAI& enemy = MakeEnemy("Enemy", 3);
    // More places than enemies is allowed, and the tactic is given out even with nobody to attack.
    // Only the movement needs a player.
    EnemyManager::SetEnemyTactics(3);
    EXPECT_EQ(enemy.tactic, EnemyTactic::Attack);
    Frames(30);
    EXPECT_FLOAT_EQ(enemy.unit()->position().x, 3);
    EXPECT_EQ(enemy.unit()->state(), UnitStates::Idle);
}

}  // namespace
