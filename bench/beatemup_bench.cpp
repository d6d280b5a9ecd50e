// A brawler level's fighting frame: one player and three enemies trading blows under the AI's
// tactics, with a gate trigger and the walk area; what the frame costs and allocates.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "beatemup/enemy_ai.h"
#include "beatemup/unit.h"
#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/ui/animator.h"

namespace {

using bench::TimedFrames;

beatemup::Unit& MakeFighter(const char* name, beatemup::UnitType team, float x,
                            engine::BoxVolume& area) {
    engine::GameObject& object = engine::GameObject::Create(name);
    object.set_tag(team == beatemup::UnitType::Player ? "Player" : "Enemy");
    object.transform().localPosition = {x, 0, 0};
    beatemup::AddFighterClips(object.AddComponent<engine::Animator>());
    object.AddComponent<engine::BoxVolume>();
    auto& unit = object.AddComponent<beatemup::Unit>();
    unit.team = team;
    unit.area = &area;
    // Nobody falls, so the fight stays steady for as long as the benchmark runs.
    unit.maxHealth = unit.health = 1 << 30;
    if (team == beatemup::UnitType::Enemy) object.AddComponent<beatemup::EnemyAI>();
    return unit;
}

// Stands in for the level's sound hook: hears every landed hit.
class HitCounter final : public engine::Component {
public:
    int hits = 0;
    void OnHit(engine::GameObject&, const beatemup::DamageObject&) { ++hits; }
};

void BM_FightFrameFourFighters(benchmark::State& state) {
    engine::StaticReset::ResetAll();
    engine::World& world = engine::World::Get();
    auto& area = engine::GameObject::Create("Area").AddComponent<engine::BoxVolume>();
    area.size = {40, 10, 4};
    auto& gate = engine::GameObject::Create("Gate").AddComponent<engine::BoxVolume>();
    gate.isTrigger = true;
    gate.transform().localPosition = {-15, 0, 0};
    beatemup::Unit& hero = MakeFighter("Hero", beatemup::UnitType::Player, 0, area);
    MakeFighter("Enemy1", beatemup::UnitType::Enemy, 4, area);
    MakeFighter("Enemy2", beatemup::UnitType::Enemy, -5, area);
    MakeFighter("Enemy3", beatemup::UnitType::Enemy, 7, area);
    beatemup::EnemyManager::SetEnemyTactics(2);
    auto& counter = engine::GameObject::Create("Sounds").AddComponent<HitCounter>();
    beatemup::Unit::OnHit().Add({&counter, &HitCounter::OnHit});
    const auto frame = [&] {
        hero.Punch();  // refused while busy: the hero punches as often as it can
        world.Step(1.0 / 60);
    };
    // Ten seconds first: the attackers close in and every list reaches its size.
    for (int i = 0; i < 600; ++i) frame();
    const int hits_before = counter.hits;
    TimedFrames(state, frame);
    state.counters["hits_per_frame"] =
        static_cast<double>(counter.hits - hits_before) / static_cast<double>(state.iterations());
    engine::StaticReset::ResetAll();
}
BENCHMARK(BM_FightFrameFourFighters);

}  // namespace

BENCHMARK_MAIN();
