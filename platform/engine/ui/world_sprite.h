#pragma once

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/io/texture.h"

namespace engine {

// A picture standing in the world (a fighter, a car on the turntable): what a renderer shows of
// an object the main camera sees. Headless nothing is drawn; the window back end and the
// screenshot command draw it, facing the camera, centred on the object's position and scaled by
// its scale. Without a sprite it is a plain rectangle of its colour. Main thread only.
class WorldSprite : public Component {
public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    // Width and height in world units; zero takes the sprite's pixels at kPixelsPerUnit.
    Vector2 size;
    static constexpr float kPixelsPerUnit = 100;

    // The size before the object's scale.
    [[nodiscard]] Vector2 WorldSize() const {
        if (size.x > 0 && size.y > 0) return size;
        if (sprite) return sprite->rect().size() / kPixelsPerUnit;
        return {1, 1};
    }
};

}  // namespace engine
