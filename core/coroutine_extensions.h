#pragma once

#include "engine/core/delegate.h"
#include "engine/core/routine.h"

namespace Brumo {

// Small operations on running routines. Main thread only.
class CoroutineExtensions {
public:
    CoroutineExtensions() = delete;

    // Stops the routine (null does nothing).
    static void Kill(const engine::Coroutine& handle);
    // Calls `complete` once `target` has finished; a null target counts as finished (the call
    // comes on the next frame). Returns the handle of the waiting routine.
    static engine::Coroutine OnComplete(const engine::Coroutine& target, engine::Action complete,
                                        bool bindOnScene = false);
};

}  // namespace Brumo
