#pragma once

#include <functional>

namespace Brumo::Utility {

// Lets code below the audio module (the hidden menu's test helpers) switch the time-scale handling
// of every audio group without linking the audio module: the audio controller registers the
// operation when it starts; without it (no audio module, not started) a call does nothing. A
// failure of the operation is swallowed. Main thread only; cleared by the static reset.
class AudioCoreBridge {
public:
    AudioCoreBridge() = delete;

    static void ChangeHandleTimeScaleForAudio(bool handle);
    // The audio module's side: `operation` writes `handle` into every group.
    static void Register(std::function<void(bool)> operation);
};

}  // namespace Brumo::Utility
