/*
 * Holds one callable that Register replaces, ChangeHandleTimeScaleForAudio runs and the static
 * reset empties.
 */
#include "core/audio_core_bridge.h"

#include <utility>

#include "engine/core/static_reset.h"

namespace Brumo::Utility {

namespace {

std::function<void(bool)>& Operation() {
    static std::function<void(bool)> operation;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { operation = nullptr; });
    (void)registered;
    return operation;
}

}  // namespace

void AudioCoreBridge::ChangeHandleTimeScaleForAudio(bool handle) {
    // Calls a copy, so an operation that registers a replacement or sets off a reset does not
    // destroy the callable it is running in.
    const auto operation = Operation();
    if (!operation) return;
    try {
        operation(handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the bridge swallows every failure by design
    }
}

void AudioCoreBridge::Register(std::function<void(bool)> operation) {
    Operation() = std::move(operation);
}

}  // namespace Brumo::Utility
