/*
 * Runs a fighter as a state machine: commands set the wanted movement or start a state, and Update
 * moves the unit and ends timed states. An attack is copied when it starts, strikes once through
 * ResolveHit, and reaches the other unit's Hit, which settles guard, damage, push and the next
 * state. State changes go through Enter, which restarts the clock that Elapsed measures. Enabled
 * units and the three events live in one shared registry, which enemy tactics and the game-over
 * check depend on.
 */
#include "beatemup/unit.h"

#include <algorithm>
#include <cmath>

#include "beatemup/enemy_ai.h"
#include "beatemup/level_ui.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/ui/animator.h"

namespace beatemup {

namespace {

// State shared by all units: the enabled ones and the listeners of their events.
struct Registry {
    std::vector<engine::Ref<Unit>> units;
    engine::Event<engine::GameObject&> death;
    engine::Event<engine::GameObject&> destroyed;
    FrequentEvent<engine::GameObject&, const DamageObject&> hit;
};

Registry& Units() {
    static Registry registry;
    // A reset empties the lists but keeps the registry itself, so references handed out by the
    // accessors stay valid.
    static const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
        registry.units.clear();
        registry.death.Clear();
        registry.destroyed.Clear();
        registry.hit.Clear();
    });
    (void)kReset;
    return registry;
}

int SignOf(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

std::string_view UnitStateName(UnitStates state) {
    switch (state) {
        case UnitStates::Idle:
            return "Idle";
        case UnitStates::Walk:
            return "Walk";
        case UnitStates::Punch:
            return "Punch";
        case UnitStates::Kick:
            return "Kick";
        case UnitStates::Defend:
            return "Defend";
        case UnitStates::Hit:
            return "Hit";
        case UnitStates::KnockDown:
            return "KnockDown";
        case UnitStates::Death:
            return "Death";
    }
    return "";
}

Unit::Unit() {
    // A punch is quick and short, a kick slower with more reach and a push.
    punch.duration = 0.35f;
    punch.hitTime = 0.15f;
    punch.collDistance = 0.7f;
    punch.CollSize = 0.6f;
    punch.collHeight = 1.3f;
    kick.duration = 0.5f;
    kick.hitTime = 0.25f;
    kick.collDistance = 0.9f;
    kick.CollSize = 0.7f;
    kick.collHeight = 0.9f;
    kick.knockBackForce = 0.5f;
}

const std::vector<engine::Ref<Unit>>& Unit::All() { return Units().units; }
engine::Event<engine::GameObject&>& Unit::OnUnitDeath() { return Units().death; }
engine::Event<engine::GameObject&>& Unit::OnUnitDestroy() { return Units().destroyed; }
FrequentEvent<engine::GameObject&, const DamageObject&>& Unit::OnHit() { return Units().hit; }

void Unit::Awake() {
    unit_state_ = GetComponent<UnitState>();
    // Added when missing, so that Enter has a place to publish the state.
    if (!unit_state_) unit_state_ = &gameObject().AddComponent<UnitState>();
    animator_ = GetComponent<engine::Animator>();
    if (GetComponent<engine::BoxVolume>() == nullptr) {
        auto& body = gameObject().AddComponent<engine::BoxVolume>();
        body.size = {radius * 2, height, radius * 2};
        // The unit's position is at its feet, so the box is centred half a height above it.
        body.center = {0, height / 2, 0};
    }
    health = std::clamp(health, 0, maxHealth);
    state_start_ = engine::Time::timeAsDouble();
}

void Unit::OnEnable() {
    auto& units = Units().units;
    // A unit is listed once at most, so one strike cannot hit it twice.
    if (std::find(units.begin(), units.end(), engine::Ref<Unit>(this)) == units.end())
        units.emplace_back(this);
}

void Unit::OnDisable() { std::erase(Units().units, engine::Ref<Unit>(this)); }

void Unit::ApplyStats(const FighterStats& stats) {
    // At least 1, so stats that round to 0 still give a unit that can take a hit before dying.
    maxHealth = std::max(1, static_cast<int>(std::lround(stats.health)));
    health = maxHealth;
    punch.damage = std::max(0, static_cast<int>(std::lround(stats.punchPower)));
    kick.damage = std::max(0, static_cast<int>(std::lround(stats.kickPower)));
    // Within 0..100 the factor 1 - defence / 100 in Hit stays between 1 and 0, so a guard can
    // neither heal nor add damage.
    defence = std::clamp(stats.defence, 0.0f, 100.0f);
}

void Unit::Move(float x, float z) {
    // Kept until the next call: the unit goes on walking until it is told 0, 0.
    move_x_ = std::clamp(x, -1.0f, 1.0f);
    move_z_ = std::clamp(z, -1.0f, 1.0f);
}

bool Unit::Punch() { return Attack(punch, UnitStates::Punch); }
bool Unit::Kick() { return Attack(kick, UnitStates::Kick); }

bool Unit::Attack(const DamageObject& attack, UnitStates state) {
    if (!IsFree()) return false;
    // A copy, so changes to `punch` or `kick` during the attack do not affect the strike still to
    // come.
    current_ = attack;
    current_.inflictor = &gameObject();
    hit_done_ = false;
    // The trigger name comes first, then the clip name, then the name of the state.
    const std::string_view clip = !attack.animTrigger.empty()     ? attack.animTrigger
                                  : !attack.animationClip.empty() ? attack.animationClip
                                                                  : UnitStateName(state);
    Enter(state, clip);
    // Must follow Enter, which sets the speed back to 1.
    if (animator_) animator_->speed = attack.animationSpeed;
    if (attack.forwardForce != 0) MoveBy({static_cast<float>(facing) * attack.forwardForce, 0, 0});
    // An attack that strikes at once lands on the frame it starts.
    if (attack.hitTime <= 0) ResolveHit();
    return true;
}

void Unit::Defend(bool on) {
    // Remembered even when the unit is busy: an attack that ends while the guard is held goes
    // straight to Defend.
    defend_held_ = on;
    if (on && IsFree()) Enter(UnitStates::Defend, "Defend");
    if (!on && state_ == UnitStates::Defend) Enter(UnitStates::Idle, "Idle");
}

bool Unit::Hit(const DamageObject& attack) {
    if (IsDead() || IsDestroying()) return false;
    if (state_ == UnitStates::KnockDown && !attack.isGroundAttack) return false;
    const engine::Vector3 me = position();
    engine::GameObject* by = attack.inflictor.get();
    const float from_x = by != nullptr ? by->transform().position().x : me.x;
    // The direction from attacker to unit, +1 or -1. With both at the same x, or no attacker, it
    // counts as coming from the front and pushes the unit backwards.
    int away = SignOf(me.x - from_x);
    if (away == 0) away = -facing;
    // A guard works only towards the side the unit faces. Attacker at x 2, unit at x 5: `away` is
    // 1, so the unit must face -1 to block.
    const bool guarded = state_ == UnitStates::Defend && !attack.DefenceOverride && -away == facing;
    int damage = attack.damage;
    if (guarded) {
        // With a defence of 20, a hit of 10 does 10 * 0.8 = 8 damage.
        damage = static_cast<int>(std::lround(static_cast<float>(damage) * (1 - defence / 100)));
    }
    health = std::max(0, health - std::max(0, damage));
    // Listeners see the health already lowered but the state still the old one, and they hear
    // guarded hits too.
    Units().hit.Invoke(gameObject(), attack);
    // A guard that holds takes the damage only: no turn, no push, no stagger.
    if (guarded && health > 0) return true;
    // Turns the unit towards its attacker.
    facing = -away;
    if (attack.knockBackForce != 0)
        MoveBy({static_cast<float>(away) * attack.knockBackForce, 0, 0});
    if (health == 0) {
        // Comes before the death event and the enemy manager's call, so both find IsDead true and
        // new tactics pass this unit over.
        Enter(UnitStates::Death, "Death");
        if (attack.slowMotionEffect) {
            if (CamSlowMotionDelay* slow = CamSlowMotionDelay::OnMainCamera())
                slow->StartSlowMotionDelay(slow->defaultDuration);
        }
        Units().death.Invoke(gameObject());
        if (team == UnitType::Enemy) EnemyManager::OnEnemyDeath();
    } else if (state_ == UnitStates::KnockDown) {
        // A ground attack hurts a unit lying down; it gets up when it would have anyway.
    } else if (attack.knockDown) {
        Enter(UnitStates::KnockDown, "KnockDown");
    } else {
        // Hitting a staggered unit again restarts its recovery, and an attack cut off before its
        // hit time never strikes.
        Enter(UnitStates::Hit, "Hit");
    }
    return true;
}

void Unit::Enter(UnitStates state, std::string_view clip) {
    state_ = state;
    state_start_ = engine::Time::timeAsDouble();
    if (unit_state_) unit_state_->SetState(state);
    if (animator_) {
        // Clears the speed an attack may have left, so the next clip plays at normal pace.
        animator_->speed = 1;
        animator_->Play(clip);
    }
}

bool Unit::Elapsed(float seconds) const {
    return engine::Time::Reached(engine::Time::timeAsDouble(),
                                 state_start_ + engine::Time::Seconds(seconds),
                                 engine::Time::deltaTime());
}

// Tests the body as a box at both places; `from` and `to` are positions of the feet. The walk area
// is left out because the unit stands inside it, and triggers do not stop anyone.
bool Unit::Blocked(engine::Vector3 from, engine::Vector3 to) const {
    const engine::Vector3 half{radius, height / 2, radius};
    const engine::Bounds before{{from.x, from.y + height / 2, from.z}, half};
    const engine::Bounds after{{to.x, to.y + height / 2, to.z}, half};
    const engine::BoxVolume* walk_area = area.get();
    for (const auto& ref : engine::Physics::Volumes()) {
        const engine::BoxVolume* v = ref.get();
        if (v == nullptr || v->isTrigger || v == walk_area || !v->isActiveAndEnabled()) continue;
        if (v->GetComponent<Unit>() != nullptr) continue;  // bodies do not block each other
        const engine::Bounds b = v->bounds();
        // A unit already inside a wall may walk out of it.
        if (after.Intersects(b) && !before.Intersects(b)) return true;
    }
    return false;
}

void Unit::MoveBy(engine::Vector3 delta) {
    engine::Transform& t = transform();
    const engine::Vector3 from = t.position();
    const engine::BoxVolume* bounds = area.get();
    // Starts from `from` on every try and, when there is an active area, keeps the result within
    // it.
    const auto step = [&](engine::Vector3 d) {
        return bounds != nullptr && bounds->isActiveAndEnabled()
                   ? engine::Physics::MoveWithin(from, d, bounds->bounds(), radius)
                   : from + d;
    };
    engine::Vector3 to = step(delta);
    // Against a wall, slide along it: keep whichever axis is free.
    if (Blocked(from, to)) {
        // Movement along x is tried first, then depth alone. Walking diagonally into a wall that
        // lies across the level fails with x, so only the depth part is kept; if both fail, the
        // unit stays put.
        to = step({delta.x, delta.y, 0});
        if (Blocked(from, to)) to = step({0, delta.y, delta.z});
        if (Blocked(from, to)) to = from;
    }
    t.set_position(to);
}

void Unit::ResolveHit() {
    // Set before any unit is hit, and also when nothing is in reach, so an attack strikes once.
    hit_done_ = true;
    const engine::Vector3 me = position();
    const engine::Vector3 origin{me.x + static_cast<float>(facing) * current_.collDistance,
                                 me.y + current_.collHeight, me.z};
    const float half = current_.CollSize / 2;
    // Hits may destroy nothing now (destruction waits for the frame's end), but a listener may
    // enable or disable units: walk a copy of the handles.
    const std::vector<engine::Ref<Unit>>& units = Units().units;
    for (std::size_t i = 0; i < units.size(); ++i) {
        Unit* other = units[i].get();
        if (other == nullptr || other == this || other->team == team || other->IsDead()) continue;
        const engine::Vector3 p = other->position();
        // The target's radius widens the box. A default punch reaches 0.7 ahead, plus 0.3 for half
        // the box and 0.4 for the body: 1.4 between centres along x.
        if (std::fabs(p.x - origin.x) > half + other->radius) continue;
        if (std::fabs(p.z - origin.z) > half + other->radius) continue;
        // In height the box must overlap the body from feet to head. On level ground a default
        // punch covers 1.0 to 1.6, within a body of 0 to 1.8.
        if (origin.y + half < p.y || origin.y - half > p.y + other->height) continue;
        other->Hit(current_);
    }
}

void Unit::Update() {
    switch (state_) {
        case UnitStates::Idle:
        case UnitStates::Walk: {
            const float dt = engine::Time::deltaTime();
            if (move_x_ == 0 && move_z_ == 0) {
                // Entered only on a change; doing it every frame would keep restarting the clip.
                if (state_ != UnitStates::Idle) Enter(UnitStates::Idle, "Idle");
                break;
            }
            // Walking purely in depth leaves the facing as it was.
            if (faceMoveDirection && move_x_ != 0) facing = SignOf(move_x_);
            MoveBy({move_x_ * walkSpeed * dt, 0, move_z_ * depthSpeed * dt});
            if (state_ != UnitStates::Walk) Enter(UnitStates::Walk, "Walk");
            break;
        }
        case UnitStates::Punch:
        case UnitStates::Kick:
            // Checked before the end of the attack, so one long frame that passes both times still
            // strikes.
            if (!hit_done_ && Elapsed(current_.hitTime)) ResolveHit();
            // Asked again because listeners run during the strike and may have put this unit in
            // another state.
            if (state_ == UnitStates::Punch || state_ == UnitStates::Kick) {
                if (Elapsed(current_.duration))
                    Enter(defend_held_ ? UnitStates::Defend : UnitStates::Idle,
                          defend_held_ ? "Defend" : "Idle");
            }
            break;
        case UnitStates::Defend:
            if (!defend_held_) Enter(UnitStates::Idle, "Idle");
            break;
        case UnitStates::Hit:
            if (Elapsed(hitRecoverTime)) Enter(UnitStates::Idle, "Idle");
            break;
        case UnitStates::KnockDown:
            if (Elapsed(knockDownTime)) Enter(UnitStates::Idle, "Idle");
            break;
        case UnitStates::Death:
            if (!destroyed_raised_ && Elapsed(deathTime)) {
                // Set before the call so that the event cannot be raised twice; the object itself
                // lasts until the end of the frame.
                destroyed_raised_ = true;
                Units().destroyed.Invoke(gameObject());
                engine::Destroy(gameObject());
            }
            break;
    }
}

void AddFighterClips(engine::Animator& animator) {
    animator.AddClip("Idle", 1.0f);
    animator.AddClip("Walk", 0.8f);
    // The lengths repeat the defaults of the Unit class, such as 0.35 for a punch and 1.5 for a
    // knock-down. The state machine keeps its own time, so a change on one side needs the same
    // change on the other.
    animator.AddClip("Punch", 0.35f, "Idle");
    animator.AddClip("Kick", 0.5f, "Idle");
    animator.AddClip("Defend", 0.2f);
    animator.AddClip("Hit", 0.4f, "Idle");
    animator.AddClip("KnockDown", 1.5f, "Idle");
    animator.AddClip("Death", 1.5f);
}

}  // namespace beatemup
