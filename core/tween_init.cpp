/*
 * Sets up the tweening library once the first scene is there and ties it to application pauses.
 * Register queues InitDefault, which applies the settings and subscribes OnPause; OnPause then
 * fills pausedTweens on a pause and empties it on a resume.
 */
#include "core/tween_init.h"

#include <algorithm>

#include "core/awake_static.h"
#include "core/pause_manager.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"

namespace Brumo::Initialize {

namespace {
// The constant exists for its initialiser, which registers the reset during static initialisation.
// The reset drops the remembered tweens, so a later resume does not play tweens from before it.
const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore,
                                                  [] { TweenInit::pausedTweens.reset(); });
}  // namespace

void TweenInit::InitDefault() {
    AwakeStatic::Done("Brumo::Initialize::TweenInit");
    sdk::tween::TweenSettings settings;
    settings.recycle_tweens = false;
    if (engine::Application::isEditor()) {
        settings.log_behaviour = sdk::tween::TweenLogBehaviour::Verbose;
    } else {
        settings.safe_mode = true;
        settings.log_behaviour = sdk::tween::TweenLogBehaviour::ErrorsOnly;
    }
    sdk::tween::Tweens::Init(settings);
    // Removing first keeps a second initialisation from subscribing twice.
    PauseManager::OnPause -= &TweenInit::OnPause;
    PauseManager::OnPause += &TweenInit::OnPause;
}

void TweenInit::OnPause(bool paused) {
    if (paused) {
        // Must be taken before PauseAll, as afterwards both kinds look alike. With A paused by the
        // game and B running, the later list is A and B; removing A leaves B to remember.
        const std::vector<sdk::tween::TweenPtr> before = sdk::tween::Tweens::PausedTweens();
        if (sdk::tween::Tweens::PauseAll() == 0) return;
        std::vector<sdk::tween::TweenPtr> now_paused;
        for (const sdk::tween::TweenPtr& t : sdk::tween::Tweens::PausedTweens()) {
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
    for (const sdk::tween::TweenPtr& t : *pausedTweens) sdk::tween::Tweens::Play(t);
    // Cleared after playing, so a repeated resume leaves alone tweens the game has paused since.
    pausedTweens.reset();
}

void TweenInit::Register() {
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "TweenInit.InitDefault",
                              &TweenInit::InitDefault);
}

}  // namespace Brumo::Initialize
