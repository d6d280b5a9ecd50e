/*
 * Steers enemies toward the nearest living player and decides how many of them may attack at once.
 * Enabled enemies register in a shared list; SetEnemyTactics ranks the active ones by distance and
 * gives each the Attack or Standby tactic, which its own Update follows frame by frame.
 * OnEnemyDeath repeats the ranking with the last limit, so that a freed attacking place goes to
 * another enemy.
 */
#include "beatemup/enemy_ai.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/static_reset.h"
#include "engine/core/time.h"

namespace beatemup {

namespace {

struct Enemies {
    std::vector<engine::Ref<EnemyAI>> ais;
    int max_attackers = 0;
    bool tactics_set = false;
    // Holds raw pointers that are meaningful only during SetEnemyTactics, which empties it before
    // each use.
    std::vector<std::pair<float, EnemyAI*>> order;  // kept for its capacity
};

// The first call creates the state and registers its reset once. The lambda needs no capture
// because `enemies` is static.
Enemies& EnemyState() {
    static Enemies enemies;
    static const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
        enemies.ais.clear();
        enemies.order.clear();
        enemies.max_attackers = 0;
        enemies.tactics_set = false;
    });
    (void)kReset;
    return enemies;
}

// Liveness is tested before anything is read through the pointer. An enemy whose unit is gone or
// dead does not count, even while its component is still enabled.
bool IsActive(const EnemyAI* ai) {
    if (!engine::IsAlive(ai) || !ai->isActiveAndEnabled()) return false;
    const Unit* unit = ai->unit();
    return engine::IsAlive(unit) && !unit->IsDead();
}

float Direction(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace

void EnemyAI::Awake() { unit_ = GetComponent<Unit>(); }

// The search prevents a double entry, which would let one enemy use up two attacking places. A
// re-enabled enemy goes to the end of the list, which matters for ties in the ranking.
void EnemyAI::OnEnable() {
    auto& ais = EnemyState().ais;
    if (std::find(ais.begin(), ais.end(), engine::Ref<EnemyAI>(this)) == ais.end())
        ais.emplace_back(this);
}

void EnemyAI::OnDisable() { std::erase(EnemyState().ais, engine::Ref<EnemyAI>(this)); }

Unit* EnemyAI::FindTarget() const {
    const Unit* self = unit_.get();
    if (self == nullptr) return nullptr;
    const engine::Vector3 me = self->position();
    Unit* best = nullptr;
    float best_distance = std::numeric_limits<float>::max();
    for (const auto& ref : Unit::All()) {
        Unit* other = ref.get();
        if (other == nullptr || other->team != UnitType::Player || other->IsDead()) continue;
        // Squared distances order the same way as real ones and save the square root. On a tie the
        // unit listed first is kept.
        const float d = (other->position() - me).sqrMagnitude();
        if (d < best_distance) {
            best_distance = d;
            best = other;
        }
    }
    return best;
}

void EnemyAI::Update() {
    Unit* self = unit_.get();
    if (self == nullptr || !self->IsFree()) return;
    Unit* target = FindTarget();
    if (target == nullptr) {
        self->Move(0, 0);
        return;
    }
    // Facing is set by hand from the target's side, so the enemy keeps looking at the player while
    // it backs away. When both share the same x, the old facing stays.
    self->faceMoveDirection = false;
    const engine::Vector3 me = self->position();
    const engine::Vector3 to = target->position() - me;
    if (to.x != 0) self->facing = to.x > 0 ? 1 : -1;
    const float dist_x = std::fabs(to.x);
    if (tactic == EnemyTactic::Attack) {
        // The stance follows the next blow, so the distance the enemy keeps can change as kick and
        // punch alternate.
        const DamageObject& attack = kick_next_ ? self->kick : self->punch;
        // Stand where the attack's box reaches the target's body.
        const float reach = attack.collDistance + attack.CollSize / 2 + target->radius;
        // The floor of 0.1 keeps a small back-off zone even when the attack's distance is zero.
        // With collDistance 1, CollSize 0.5 and radius 0.4, the enemy closes in beyond 1.65,
        // retreats below 0.5 and stands still in between.
        const float want = std::max(attack.collDistance, 0.1f);
        const float move_x =
            dist_x > reach ? Direction(to.x) : (dist_x < want * 0.5f ? -Direction(to.x) : 0);
        const float move_z = std::fabs(to.z) > depthTolerance ? Direction(to.z) : 0;
        self->Move(move_x, move_z);
        if (move_x == 0 && move_z == 0 &&
            engine::Time::Reached(engine::Time::timeAsDouble(), next_attack_,
                                  engine::Time::deltaTime())) {
            // Only a blow that was accepted switches the attack and starts the interval; after a
            // refusal the same blow is tried again in a later update.
            if (kick_next_ ? self->Kick() : self->Punch()) {
                kick_next_ = !kick_next_;
                next_attack_ = engine::Time::timeAsDouble() + engine::Time::Seconds(attackInterval);
                self->Move(0, 0);
            }
        }
        return;
    }
    // Standby: hold the distance, loosely, and the target's depth.
    const float slack = 0.3f;
    float move_x = 0;
    // The slack leaves a band without movement, so the enemy does not jitter around one exact
    // distance: with a standby distance of 3 it stands between 2.7 and 3.3.
    if (dist_x < standbyDistance - slack) move_x = -Direction(to.x);
    if (dist_x > standbyDistance + slack) move_x = Direction(to.x);
    const float move_z = std::fabs(to.z) > 1.0f ? Direction(to.z) : 0;
    self->Move(move_x, move_z);
}

void EnemyManager::SetEnemyTactics(int maxAttackers) {
    Enemies& s = EnemyState();
    // A negative limit becomes 0, which puts all active enemies on standby.
    s.max_attackers = std::max(0, maxAttackers);
    s.tactics_set = true;
    s.order.clear();
    for (const auto& ref : s.ais) {
        EnemyAI* ai = ref.get();
        if (!IsActive(ai)) continue;
        const Unit* target = ai->FindTarget();
        // An enemy without a target sorts last, so it takes an attacking place only when places
        // are left over.
        const float d = target == nullptr
                            ? std::numeric_limits<float>::max()
                            : (target->position() - ai->unit()->position()).sqrMagnitude();
        s.order.emplace_back(d, ai);
    }
    // Nearest first; equal distances keep the order the enemies were enabled in.
    std::stable_sort(s.order.begin(), s.order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With squared distances 9, 4 and 4 and a limit of 2, the two at 4 attack and the one at 9
    // stands by.
    for (std::size_t i = 0; i < s.order.size(); ++i) {
        s.order[i].second->tactic =
            static_cast<int>(i) < s.max_attackers ? EnemyTactic::Attack : EnemyTactic::Standby;
    }
}

std::vector<EnemyAI*> EnemyManager::ActiveEnemies() {
    std::vector<EnemyAI*> active;
    for (const auto& ref : EnemyState().ais) {
        if (IsActive(ref.get())) active.push_back(ref.get());
    }
    return active;
}

int EnemyManager::AttackerCount() {
    int count = 0;
    for (const auto& ref : EnemyState().ais) {
        if (IsActive(ref.get()) && ref->tactic == EnemyTactic::Attack) ++count;
    }
    return count;
}

void EnemyManager::OnEnemyDeath() {
    const Enemies& s = EnemyState();
    // Does nothing until a limit has been set. The dead unit must already report IsDead here, or
    // it would be ranked again and could keep its place.
    if (s.tactics_set) SetEnemyTactics(s.max_attackers);
}

}  // namespace beatemup
