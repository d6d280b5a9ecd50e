#pragma once

#include "core/safe_event.h"
#include "engine/core/routine.h"

namespace Brumo {

// The game's pause: time scale 0, global audio pause and OnPause, driven by the game itself
// (SetPause) and by the operating system's pause notifications.
//
// SetPause(true) locks out the operating system until SetPause(false): while locked, an OS
// resume cannot unpause the game. An OS pause is also ignored while a full-screen advert is
// visible (the advert pauses the application; the game must not react to that). While paused,
// a routine on the persistent host forces the time scale back to 0 after every fixed step, so
// nothing else can restart time. Its log lines are core service lines of the SceneLoader
// category. Main thread only.
class PauseManager {
public:
    PauseManager() = delete;

private:
    static void AddPause(engine::Delegate<void(bool)> call);
    static void RemovePause(const engine::Delegate<void(bool)>& call);

public:
    // (paused) whenever the pause state changes.
    static constexpr EventAccessor<void(bool)> OnPause{&AddPause, &RemovePause};

    [[nodiscard]] static bool IsPaused();
    // Whether OS pause notifications may change the pause state (false after SetPause(true)).
    [[nodiscard]] static bool allowAppPause();

    // The game's own pause; locks ("App pause locked") or unlocks OS pause notifications.
    static void SetPause(bool pause);
    static void TogglePause();

    // Start-up initialiser of the after-first-scene phase (guarded by AwakeStatic): subscribes
    // the pause manager to ApplicationEventAgent::OnPause. Calling it again changes nothing.
    static void StaticAwake();

private:
    static void ApplyPauseState(bool new_state);
    static void OnApplicationPause(bool app_pause);
    static engine::Routine UpdateTimeScale();
};

}  // namespace Brumo
