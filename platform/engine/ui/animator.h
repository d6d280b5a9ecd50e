#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

// One animation clip as the animator lists it: its name and length in seconds.
struct AnimationClip {
    std::string name;
    float length = 0;
};

// The part of an animator the framework reads: the clips of its controller, in order. Playback
// belongs to the later window back end; headless, the list is set by content code or tests.
// Main thread only.
class Animator : public engine::Component {
public:
    std::vector<AnimationClip> clips;
};

}  // namespace engine
