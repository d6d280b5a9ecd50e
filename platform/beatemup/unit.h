#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "beatemup/hit_event.h"
#include "engine/core/box_volume.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace engine {
class Animator;
}

namespace beatemup {

// What a unit is doing; the unit's state machine moves between these.
enum class UnitStates { Idle, Walk, Punch, Kick, Defend, Hit, KnockDown, Death };
[[nodiscard]] std::string_view UnitStateName(UnitStates state);

// The state a unit shows to the rest of the level (its unit reads and writes it).
class UnitState : public engine::Component {
public:
    UnitStates currentState = UnitStates::Idle;
    void SetState(UnitStates state) { currentState = state; }
};

// One attack: what it does to the unit it reaches and where it reaches. The hit box is a cube of
// side `CollSize` centred `collDistance` in front of the attacker and `collHeight` above its feet;
// it strikes at `hitTime` seconds into the attack, which lasts `duration` seconds.
struct DamageObject {
    std::string animTrigger;  // the animator state the attack plays; empty: the attack's own
    int damage = 0;
    float duration = 1;
    float comboResetTime = 0.5f;
    float forwardForce = 0;    // how far the attacker steps forward as the attack starts
    float knockBackForce = 0;  // how far the unit hit is pushed away
    std::string hitSFX;        // sound of a landed hit; empty for none
    bool knockDown = false;
    bool slowMotionEffect = false;  // a hit that kills starts the main camera's slow motion
    bool DefenceOverride = false;   // goes through a defending unit's guard
    bool isGroundAttack = false;    // also reaches units lying knocked down
    std::string animationClip;      // the clip the attack plays, by name
    float animationSpeed = 1;
    float CollSize = 0;
    float collDistance = 0;
    float collHeight = 0;
    float hitTime = 0;
    engine::Ref<engine::GameObject> inflictor;

    DamageObject() = default;
    DamageObject(int damage_, engine::GameObject* inflictor_)
        : damage(damage_), inflictor(inflictor_) {}
};

enum class UnitType { Player, Enemy };

// What the menu shows of a fighter and what a player's unit fights with: maximum health, punch
// and kick damage, and the share of damage (percent) its guard blocks.
struct FighterStats {
    float health = 80;
    float punchPower = 1000;
    float kickPower = 10;
    float defence = 20;
};

// A fighting unit: health, team, a state machine (idle, walk, punch, kick, defend, hit,
// knock-down, death) driven by commands from its input or AI, movement without physics kept
// inside its `area` and stopped by solid box volumes that are no unit's (walls; a wall turned
// trigger lets it pass), attacks resolved against the units of the other team, knock-back and
// knock-down. A unit without a box volume gets one as its body (so gates hear it enter). A unit
// whose health reaches 0 dies: OnUnitDeath is raised at once, and after `deathTime` the unit raises
// OnUnitDestroy (exactly once) and destroys its object. Main thread only.
class Unit : public engine::Component {
public:
    UnitType team = UnitType::Enemy;
    int maxHealth = 100;
    int health = 100;
    float defence = 0;  // percent of a blocked hit's damage that is kept off, 0..100
    float walkSpeed = 3;
    float depthSpeed = 2;
    float radius = 0.4f;  // half the body's width and depth
    float height = 1.8f;
    float hitRecoverTime = 0.4f;
    float knockDownTime = 1.5f;
    float deathTime = 1.5f;
    // Turn to the direction of movement (an AI that backs away keeps facing its target).
    bool faceMoveDirection = true;
    int facing = 1;                       // +1 looks towards increasing x, -1 the other way
    engine::Ref<engine::BoxVolume> area;  // where the unit may walk; none: anywhere
    DamageObject punch{10, nullptr};
    DamageObject kick{15, nullptr};

    Unit();

    // Movement wanted from now on, each axis -1..1 (x along the level, z in depth).
    void Move(float x, float z);
    // Start an attack; false unless the unit stands or walks.
    bool Punch();
    bool Kick();
    bool Attack(const DamageObject& attack, UnitStates state);
    // Holds or releases the guard.
    void Defend(bool on);
    // A hit that reached this unit; false when it could not take it (dead, or lying down and not
    // a ground attack).
    bool Hit(const DamageObject& attack);
    // Health, attacks and guard from a fighter's stats; the unit starts at full health.
    void ApplyStats(const FighterStats& stats);

    [[nodiscard]] UnitStates state() const { return state_; }
    [[nodiscard]] bool IsDead() const { return state_ == UnitStates::Death; }
    // Can take commands: standing or walking.
    [[nodiscard]] bool IsFree() const {
        return state_ == UnitStates::Idle || state_ == UnitStates::Walk;
    }
    [[nodiscard]] engine::Vector3 position() const { return transform().position(); }

    // Every enabled unit, in the order they were enabled.
    [[nodiscard]] static const std::vector<engine::Ref<Unit>>& All();
    // Raised when a unit's health reaches 0, carrying the unit's object.
    static engine::Event<engine::GameObject&>& OnUnitDeath();
    // Raised once when a dead unit is destroyed, carrying the unit's object (still alive during
    // the call; it is gone at the end of the frame).
    static engine::Event<engine::GameObject&>& OnUnitDestroy();
    // Raised for every hit that lands: the unit hit and the attack (its sound, its damage).
    // Raising it allocates nothing, listeners or not.
    static FrequentEvent<engine::GameObject&, const DamageObject&>& OnHit();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Enter(UnitStates state, std::string_view clip);
    [[nodiscard]] bool Elapsed(float seconds) const;
    void ResolveHit();
    void MoveBy(engine::Vector3 delta);
    [[nodiscard]] bool Blocked(engine::Vector3 from, engine::Vector3 to) const;

    UnitStates state_ = UnitStates::Idle;
    double state_start_ = 0;
    float move_x_ = 0, move_z_ = 0;
    bool defend_held_ = false;
    bool hit_done_ = false;
    bool destroyed_raised_ = false;
    DamageObject current_;
    engine::Ref<UnitState> unit_state_;
    engine::Ref<engine::Animator> animator_;
};

// The clips of a fighter: "Idle", "Walk", "Punch", "Kick", "Defend", "Hit", "KnockDown",
// "Death", with lengths that match the unit's defaults.
void AddFighterClips(engine::Animator& animator);

}  // namespace beatemup
