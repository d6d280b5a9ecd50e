#include "core/tween_init.h"

#include <algorithm>

#include "core/awake_static.h"
#include "core/pause_manager.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"

namespace Brumo::Initialize {

namespace {
const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore,
                                                  [] { TweenInit::pausedTweens.reset(); });
}  // namespace

void TweenInit::InitDefault() {
    AwakeStatic::Done("Brumo::Initialize::TweenInit");
    sim::TweenSettings settings;
    settings.recycle_tweens = false;
    if (engine::Application::isEditor()) {
        settings.log_behaviour = sim::TweenLogBehaviour::Verbose;
    } else {
        settings.safe_mode = true;
        settings.log_behaviour = sim::TweenLogBehaviour::ErrorsOnly;
    }
    sim::Tweens::Init(settings);
    // Removing first keeps a second initialisation from subscribing twice.
    PauseManager::OnPause -= &TweenInit::OnPause;
    PauseManager::OnPause += &TweenInit::OnPause;
}

void TweenInit::OnPause(bool paused) {
    if (paused) {
        const std::vector<sim::TweenPtr> before = sim::Tweens::PausedTweens();
        if (sim::Tweens::PauseAll() == 0) return;
        std::vector<sim::TweenPtr> now_paused;
        for (const sim::TweenPtr& t : sim::Tweens::PausedTweens()) {
            if (std::find(before.begin(), before.end(), t) == before.end()) now_paused.push_back(t);
        }
        if (!now_paused.empty()) {
            // A second pause without a resume keeps what the first one stopped.
            if (pausedTweens) {
                for (auto& t : now_paused) pausedTweens->push_back(std::move(t));
            } else {
                pausedTweens = std::move(now_paused);
            }
        }
        return;
    }
    if (!pausedTweens) return;
    for (const sim::TweenPtr& t : *pausedTweens) sim::Tweens::Play(t);
    pausedTweens.reset();
}

void TweenInit::Register() {
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "TweenInit.InitDefault",
                              &TweenInit::InitDefault);
}

}  // namespace Brumo::Initialize
