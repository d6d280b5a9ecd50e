#pragma once

#include <vector>

#include "beatemup/unit.h"
#include "engine/core/game_object.h"

namespace beatemup {

// What an enemy is allowed to do: an attacker walks up to the nearest player and attacks; one on
// standby keeps its distance and waits for its turn.
enum class EnemyTactic { Standby, Attack };

// The AI of an enemy unit (on the same object as its Unit). It only acts while its unit stands or
// walks. Main thread only.
class EnemyAI : public engine::Component {
public:
    EnemyTactic tactic = EnemyTactic::Standby;
    float standbyDistance = 3.5f;  // how far a waiting enemy keeps from its target
    float attackInterval = 1.0f;   // seconds between the starts of two attacks
    float depthTolerance = 0.2f;   // how far off the target's depth an attack may still start

    [[nodiscard]] Unit* unit() const { return unit_.get(); }
    // The nearest living player unit, or null.
    [[nodiscard]] Unit* FindTarget() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::Ref<Unit> unit_;
    double next_attack_ = 0;
    bool kick_next_ = false;
};

// The enemies of the level and who may attack. Main thread only.
class EnemyManager {
public:
    // Gives the attacker tactic to the `maxAttackers` active enemies nearest a player and
    // standby to the others. Active: its object active, its AI enabled, its unit alive. An
    // enemy's death calls it again with the same number, so a waiting enemy steps in.
    static void SetEnemyTactics(int maxAttackers = 3);
    // The active enemies, in the order their AI was enabled.
    [[nodiscard]] static std::vector<EnemyAI*> ActiveEnemies();
    [[nodiscard]] static int AttackerCount();

    // For units: an enemy died.
    static void OnEnemyDeath();

    EnemyManager() = delete;
};

}  // namespace beatemup
