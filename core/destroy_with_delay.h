#pragma once

#include "engine/core/game_object.h"

namespace Brumo {

// Destroys its scene object `seconds` of game time after the object's first frame.
class DestroyWithDelay : public engine::Component {
public:
    float seconds = 3;

protected:
    void Start() override;
};

}  // namespace Brumo
