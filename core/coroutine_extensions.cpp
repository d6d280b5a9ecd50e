/*
 * Passes both operations on to CoroutineHandler, so the routine that waits for `target` is hosted
 * and can be stopped like others started there.
 */
#include "core/coroutine_extensions.h"

#include "core/coroutine_handler.h"

namespace Brumo {

void CoroutineExtensions::Kill(const engine::Coroutine& handle) { CoroutineHandler::Stop(handle); }

engine::Coroutine CoroutineExtensions::OnComplete(const engine::Coroutine& target,
                                                  engine::Action complete, bool bindOnScene) {
    // The waiter does not repeat: it calls back once and ends.
    return CoroutineHandler::Start(engine::YieldInstruction(target), std::move(complete),
                                   bindOnScene, false);
}

}  // namespace Brumo
