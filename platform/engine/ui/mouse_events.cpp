#include "engine/ui/mouse_events.h"

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/guard.h"
#include "engine/core/physics2d.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/camera.h"

namespace engine {

namespace {

Camera* PressCamera() {
    if (Camera* camera = Camera::main()) return camera;
    const std::vector<Camera*> all = Camera::allCameras();
    return all.empty() ? nullptr : all.front();
}

void PressAt(const Camera& camera, Vector2 screen) {
    const Vector3 world = camera.ScreenToWorldPoint({screen.x, screen.y, 0});
    // Handles: a handler may destroy or deactivate what the next one would hear.
    std::vector<Ref<GameObject>> hit;
    for (BoxCollider2D* box : BoxCollider2D::OverlapPointAll({world.x, world.y})) {
        hit.emplace_back(&box->gameObject());
    }
    for (const Ref<GameObject>& ref : hit) {
        GameObject* go = ref.get();
        if (go == nullptr || !go->activeInHierarchy()) continue;
        for (Component* component : go->GetComponents<Component>()) {
            auto* handler = dynamic_cast<IMouseDownHandler*>(component);
            if (handler == nullptr || !component->isActiveAndEnabled()) continue;
            Guarded("OnMouseDown", [handler] { handler->OnMouseDown(); });
        }
    }
}

const bool kMouseHooked =
    (World::RegisterSystem(FramePhase::AfterUpdate, &MouseEvents::DeliverPresses), true);

}  // namespace

void MouseEvents::Install() {
    (void)kMouseHooked;
    World::RegisterSystem(FramePhase::AfterUpdate, &MouseEvents::DeliverPresses);
}

void MouseEvents::DeliverPresses() {
    // A window gives a click as a press, a release and a tap: the tap that ends a press (on the
    // frame the pointer went down or up) is that press again.
    std::vector<Vector2> presses;
    if (Input::GetMouseButtonDown(0)) presses.push_back(Input::mousePosition());
    if (!Input::GetMouseButtonDown(0) && !Input::GetMouseButtonUp(0))
        presses = Input::pointerTaps();
    if (presses.empty()) return;
    const Camera* camera = PressCamera();
    if (camera == nullptr) return;
    const Ref<Camera> keep(const_cast<Camera*>(camera));
    for (const Vector2& screen : presses) {
        if (keep.get() == nullptr) return;
        PressAt(*keep.get(), screen);
    }
}

}  // namespace engine
