#pragma once

#include <optional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

// What a camera fills the screen with before it draws.
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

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

    // What the camera clears to; backgroundColor counts with SolidColor only.
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{49 / 255.f, 77 / 255.f, 121 / 255.f, 0};

    // The colour the screen is cleared to: the background of the first active camera that
    // clears to a solid colour; none when no camera does.
    [[nodiscard]] static std::optional<Color> ScreenClearColor();

    // The first active and enabled camera on an object tagged "MainCamera", or null.
    [[nodiscard]] static Camera* main();
    // Every active and enabled camera of the loaded scenes, in hierarchy order.
    [[nodiscard]] static std::vector<Camera*> allCameras();

    // Orthographic projection: half the view's height in world units. A camera that is not
    // orthographic converts points as an orthographic one would (there is no perspective headless).
    bool orthographic = true;
    float orthographicSize = 5;

    // Screen pixels (origin bottom left; z: distance in front of the camera) to a world point and
    // back, through the camera's position and view over the whole screen. A screen without
    // pixels maps everything to the camera's position.
    [[nodiscard]] Vector3 ScreenToWorldPoint(Vector3 screen_point) const;
    [[nodiscard]] Vector3 WorldToScreenPoint(Vector3 world_point) const;

private:
    float aspect_ = 0;  // 0 = follow the screen
};

}  // namespace engine
