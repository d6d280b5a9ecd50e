#pragma once

#include <optional>
#include <vector>

#include "sdk/tween.h"

namespace Brumo::Initialize {

// Configures the tweening library at start-up and keeps application pauses from resuming tweens
// that the game had paused itself. Main thread only.
class TweenInit {
public:
    TweenInit() = delete;

    // Tweens this class paused on the last application pause; empty optional when none.
    static inline std::optional<std::vector<sdk::tween::TweenPtr>> pausedTweens;

    // Guarded start-up initialiser (after the first scene): recycling off, safe mode on, errors
    // only (in the editor: default safe mode, verbose logging); then subscribes OnPause to the
    // pause manager's pause event.
    static void InitDefault();

    // Application pause: pauses every tween and remembers those it paused; resume plays exactly
    // those again.
    static void OnPause(bool paused);

    // Registers InitDefault with the start-up registry (after-first-scene phase).
    static void Register();
};

}  // namespace Brumo::Initialize
