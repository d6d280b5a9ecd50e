/*
 * Finds the active cameras in the scene and converts between screen pixels and world points as an
 * orthographic view. Both conversions use the camera's position, orthographicSize and aspect(),
 * and undo each other while the screen and the view have a size. The camera's rotation plays no
 * part.
 */
#include "engine/ui/camera.h"

#include "engine/input/device.h"

namespace engine {

float Camera::aspect() const {
    // Zero or a negative value means the screen decides.
    if (aspect_ > 0) return aspect_;
    const int height = engine::Screen::height();
    return height > 0 ? static_cast<float>(engine::Screen::width()) / static_cast<float>(height)
                      : 1.0f;
}

Camera* Camera::main() {
    for (engine::GameObject* object : engine::GameObject::FindGameObjectsWithTag("MainCamera")) {
        if (!object->activeInHierarchy()) continue;
        for (Camera* camera : object->GetComponents<Camera>())
            if (camera->enabled()) return camera;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras;
    for (GameObject* root : AllRootObjects()) {
        for (Camera* camera : root->GetComponentsInChildren<Camera>()) {
            if (camera->isActiveAndEnabled()) cameras.push_back(camera);
        }
    }
    return cameras;
}

std::optional<Color> Camera::ScreenClearColor() {
    // Cameras with other clear flags are passed over, so the first camera in the list need not be
    // the one that decides.
    for (const Camera* camera : allCameras())
        if (camera->clearFlags == CameraClearFlags::SolidColor) return camera->backgroundColor;
    return std::nullopt;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen_point) const {
    const Vector3 eye = transform().position();
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    if (w <= 0 || h <= 0) return {eye.x, eye.y, eye.z + screen_point.z};
    const float half_h = orthographicSize;
    const float half_w = orthographicSize * aspect();
    // Pixels map to -1..1 across the view, then to world units. On an 800x600 screen with size 5,
    // half_w is about 6.67, so x = 400 gives eye.x and x = 800 gives eye.x + 6.67.
    return {eye.x + (screen_point.x / w * 2 - 1) * half_w,
            eye.y + (screen_point.y / h * 2 - 1) * half_h, eye.z + screen_point.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world_point) const {
    const Vector3 eye = transform().position();
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    const float half_h = orthographicSize;
    const float half_w = orthographicSize * aspect();
    // Also guards the divisions below against a view without size; the point then lands on pixel
    // (0, 0) with its depth kept.
    if (w <= 0 || h <= 0 || half_h == 0 || half_w == 0) return {0, 0, world_point.z - eye.z};
    return {((world_point.x - eye.x) / half_w + 1) / 2 * w,
            ((world_point.y - eye.y) / half_h + 1) / 2 * h, world_point.z - eye.z};
}

}  // namespace engine
