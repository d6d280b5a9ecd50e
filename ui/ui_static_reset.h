#pragma once

#include <functional>
#include <utility>

#include "engine/core/static_reset.h"

namespace Brumo::detail {

// The one place the UI module registers the reset hooks of its static state.
inline bool RegisterUiReset(std::function<void()> hook) {
    return engine::StaticReset::Register(engine::StaticReset::Layer::Framework, std::move(hook));
}

}  // namespace Brumo::detail
