/*
 * Holds the one hook set, built on first use and emptied by the game-layer static reset.
 */
#include "career/career_hooks.h"

#include "engine/core/static_reset.h"

namespace career {

CareerHooks& Hooks() {
    static CareerHooks hooks;
    static const bool kRegistered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { hooks = {}; });
    (void)kRegistered;
    return hooks;
}

}  // namespace career
