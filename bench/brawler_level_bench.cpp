// A brawler level's fighting frame as the program runs it: the shipped Level_9 (its first wave
// brings three enemies, two of them attacking at once) with the player, the package's AI, the
// level camera, the wave system, the level's hooks and its canvas. Nobody falls, so the fight
// stays steady; the player punches as often as it can. With the sounds on, every landed hit
// starts its sound.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "beatemup/enemy_ai.h"
#include "beatemup/unit.h"
#include "brawler_boot.h"
#include "content/brawler_build.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "headless/headless.h"

namespace {

// Boots the brawler build as the program does, opens Level_9 and lets the first wave close in;
// null when the level never came.
beatemup::Unit* BootToFight(engine::headless::HeadlessBackend& backend, bool sounds_off) {
    if (!bench::BootBrawlerToMenu(
            backend, [sounds_off] { engine::Prefs::SetInt("SOUNDS_KEY", sounds_off ? 1 : 0); })) {
        return nullptr;
    }
    backend.StepSeconds(6);
    engine::SceneManager::LoadSceneAsync("Level_9");
    for (int i = 0; i < 600 && !bench::InScene("Level_9"); ++i) backend.StepFrame();
    if (!bench::InScene("Level_9")) return nullptr;
    backend.StepFrame();
    for (const auto& ref : beatemup::Unit::All()) {
        if (beatemup::Unit* unit = ref.get()) unit->maxHealth = unit->health = 1 << 30;
    }
    auto* player = engine::GameObject::Find("Player");
    return player != nullptr ? player->GetComponent<beatemup::Unit>() : nullptr;
}

// Counts the landed hits, to tell the allocations of the hit sounds per hit.
class HitCounter final : public engine::Component {
public:
    int hits = 0;
    void OnHit(engine::GameObject&, const beatemup::DamageObject&) { ++hits; }
};

void FightFrame(benchmark::State& state, bool sounds_off) {
    engine::headless::HeadlessBackend backend;
    beatemup::Unit* player = BootToFight(backend, sounds_off);
    if (player == nullptr) {
        state.SkipWithError("the brawler build did not reach Level_9");
        return;
    }
    const engine::Ref<beatemup::Unit> hero(player);
    const auto frame = [&] {
        hero->Punch();  // refused while busy
        backend.StepFrame();
    };
    auto& counter = engine::GameObject::Create("Hits").AddComponent<HitCounter>();
    beatemup::Unit::OnHit().Add({&counter, &HitCounter::OnHit});
    // Ten seconds first: the attackers close in and every list reaches its size.
    for (int i = 0; i < 600; ++i) frame();
    state.counters["fighters"] = static_cast<double>(beatemup::Unit::All().size());
    state.counters["attackers"] = beatemup::EnemyManager::AttackerCount();
    const int hits_before = counter.hits;
    bench::TimedFrames(state, frame);
    state.counters["hits_per_frame"] =
        static_cast<double>(counter.hits - hits_before) / static_cast<double>(state.iterations());
    if (!bench::InScene("Level_9") || !hero) state.SkipWithError("the fight ended during the run");
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}

void BM_LevelFightFrameSoundsOff(benchmark::State& state) { FightFrame(state, true); }
BENCHMARK(BM_LevelFightFrameSoundsOff);

void BM_LevelFightFrameSoundsOn(benchmark::State& state) { FightFrame(state, false); }
BENCHMARK(BM_LevelFightFrameSoundsOn);

}  // namespace

BENCHMARK_MAIN();
