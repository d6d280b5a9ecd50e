#include "engine/ui/camera.h"

#include "engine/input/device.h"

namespace engine {

float Camera::aspect() const {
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

}  // namespace engine
