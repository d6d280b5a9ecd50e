#pragma once

#include "engine/core/game_object.h"

namespace engine {

// A camera as far as the framework reads one: its aspect ratio, its vertical field of view and
// its clip planes. Headless there is no rendering; the aspect follows the screen unless set.
// Main thread only.
class Camera : public engine::Component {
public:
    // Width over height; the screen's when not set, 1 for a screen without height.
    [[nodiscard]] float aspect() const;
    void set_aspect(float value) { aspect_ = value; }
    void ResetAspect() { aspect_ = 0; }

    // Vertical field of view in degrees, and the nearest and farthest distances drawn.
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    // The first active and enabled camera on an object tagged "MainCamera", or null.
    [[nodiscard]] static Camera* main();

private:
    float aspect_ = 0;  // 0 = follow the screen
};

}  // namespace engine
