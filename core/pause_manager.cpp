/*
 * Keeps one pause flag for the whole process and turns each change of it into a time scale, an
 * audio pause and an event for listeners. Requests from the game and notifications from the
 * operating system come in separately, and the latter can be turned away; both then meet in one
 * function that ignores a repeated state. A coroutine started there holds time at zero until the
 * flag clears.
 */
#include "core/pause_manager.h"

#include <string>

#include "core/ads_interop.h"
#include "core/application_event_agent.h"
#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "core/coroutine_handler.h"
#include "engine/audio/audio.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace Brumo {

namespace {

struct PauseManagerState {
    SafeEvent<void(bool)> pauseEvent;
    bool pauseState = false;
    bool allowAppPause = true;
    engine::Coroutine time_keeper;  // the running UpdateTimeScale, if any
};

PauseManagerState& ThePauseManagerState() {
    static PauseManagerState state;
    static const bool reset =
        engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore,
                                      [] { ThePauseManagerState() = PauseManagerState{}; });
    (void)reset;
    return state;
}

}  // namespace

void PauseManager::AddPause(engine::Delegate<void(bool)> call) {
    ThePauseManagerState().pauseEvent += std::move(call);
}
void PauseManager::RemovePause(const engine::Delegate<void(bool)>& call) {
    ThePauseManagerState().pauseEvent -= call;
}

bool PauseManager::IsPaused() { return ThePauseManagerState().pauseState; }
bool PauseManager::allowAppPause() { return ThePauseManagerState().allowAppPause; }

void PauseManager::SetPause(bool pause) {
    PauseManagerState& s = ThePauseManagerState();
    // allowAppPause is the opposite of the pause last requested here, so equality means the lock
    // must flip. If the system has already paused the game, SetPause(true) still flips it to
    // false, though ApplyPauseState then returns early.
    if (s.allowAppPause == pause) {
        s.allowAppPause = !pause;
        BrumoDebugExtensions::Log(BrumoDebug::SceneLoader,
                                  std::string("App pause ") + (pause ? "locked" : "unlocked"));
    }
    ApplyPauseState(pause);
}

// Goes by the actual state, so it also ends a pause that the operating system began.
void PauseManager::TogglePause() { SetPause(!ThePauseManagerState().pauseState); }

void PauseManager::StaticAwake() {
    AwakeStatic::Done("PauseManager");
    ApplicationEventAgent::OnPause += &PauseManager::OnApplicationPause;
}

void PauseManager::OnApplicationPause(bool app_pause) {
    // Refuses pauses and resumes alike, and a refused notification is not kept for later.
    if (!ThePauseManagerState().allowAppPause || ADS::Core::AdsInterop::isFullscreenAdVisible())
        return;
    BrumoDebugExtensions::Log(
        BrumoDebug::SceneLoader,
        std::string("Pause ") + (app_pause ? "true" : "false") + " from OnApplicationPause");
    ApplyPauseState(app_pause);
}

void PauseManager::ApplyPauseState(bool new_state) {
    PauseManagerState& s = ThePauseManagerState();
    if (s.pauseState == new_state) return;
    // Stored before the event goes out, so a listener that calls IsPaused() sees the new state.
    s.pauseState = new_state;
    engine::Time::set_timeScale(new_state ? 0.0f : 1.0f);
    engine::AudioListener::set_pause(new_state);
    // One keeper is enough: a quick resume and pause again finds the old one still waiting for
    // its fixed step (none run at time scale 0) and lets it carry on.
    if (new_state && !(s.time_keeper && s.time_keeper->running())) {
        s.time_keeper = CoroutineHandler::Start(UpdateTimeScale());
    }
    s.pauseEvent.Invoke(new_state);
}

engine::Routine PauseManager::UpdateTimeScale() {
    while (true) {
        co_yield engine::WaitForFixedUpdate{};
        // Tested between the wait and the write, so a keeper that wakes after a resume ends
        // without overwriting the scale of 1.
        if (!ThePauseManagerState().pauseState) co_return;
        engine::Time::set_timeScale(0.0f);
    }
}

}  // namespace Brumo
