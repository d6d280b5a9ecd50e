/*
 * Provides one persistent game object and, beneath it, an overlay canvas, both built on first
 * request. The accessors that return references run a check first and create what is gone, while
 * the pointer-returning ones only report what is alive. Both objects are held as handles in one
 * shared state, so if the engine destroys one, the next request builds it again. Copies of
 * templates are placed under either of them.
 */
#include "core/service_container.h"

#include "engine/core/static_reset.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace Brumo {

namespace {

// Handles, so a container destroyed by the engine (or a world reset) reads as missing.
struct ServiceContainerState {
    engine::Ref<engine::GameObject> container;
    engine::Ref<engine::RectTransform> canvas_container;
};

// The registered reset clears only the handles; it destroys no object itself.
ServiceContainerState& state() {
    static ServiceContainerState s;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { s = ServiceContainerState{}; });
    (void)registered;
    return s;
}

}  // namespace

void ServiceContainer::CheckContainer() {
    if (engine::IsAlive(state().container.get())) return;
    engine::GameObject& go = engine::GameObject::Create("ServiceContainer");
    engine::DontDestroyOnLoad(go);
    state().container = &go;
}

void ServiceContainer::CheckCanvas() {
    // Has to come first: the new canvas is parented through the container handle, which is
    // dereferenced below without a test.
    CheckContainer();
    if (engine::IsAlive(state().canvas_container.get())) return;
    engine::GameObject& go =
        engine::GameObject::Create("ServiceCanvas", engine::TransformKind::Rect);
    auto& canvas = go.AddComponent<engine::Canvas>();
    canvas.renderMode = engine::RenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = kCanvasSortingOrder;
    go.AddComponent<engine::GraphicRaycaster>();
    auto& scaler = go.AddComponent<engine::CanvasScaler>();
    scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    // The canvas is useless without something that turns taps into clicks.
    if (engine::GameObject::FindObjectOfType<engine::EventSystem>(true) == nullptr) {
        engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    }
    // The canvas has no DontDestroyOnLoad call of its own and relies on this parent to outlive a
    // scene.
    go.transform().SetParent(&state().container->transform(), false);
    state().canvas_container = go.rectTransform();
}

engine::GameObject& ServiceContainer::gameObject() {
    CheckContainer();
    return *state().container;
}

engine::RectTransform& ServiceContainer::canvas() {
    CheckCanvas();
    return *state().canvas_container;
}

// Asking through gameObject() creates the container if needed before it serves as parent.
engine::GameObject& ServiceContainer::Instantiate(const engine::Template& source) {
    return engine::Instantiate(source, &gameObject().transform());
}

// The canvas is built first if it is missing. With add_beginning the copy moves ahead of its
// siblings; otherwise it stays where instantiation put it. A copy without a rect transform skips
// only the position step.
engine::GameObject& ServiceContainer::InstantiateUI(const engine::Template& source,
                                                    bool add_beginning) {
    engine::RectTransform& parent = canvas();
    engine::GameObject& copy = engine::Instantiate(source, &parent);
    // The engine keeps local values when instantiating under a parent; the anchored position is
    // still set explicitly so the copy sits where the template was authored, whatever the
    // instantiation did with it.
    if (engine::RectTransform* rect = copy.rectTransform()) {
        const engine::Vector2 authored = rect->anchoredPosition;
        if (add_beginning) copy.transform().SetAsFirstSibling();
        rect->anchoredPosition = authored;
    } else if (add_beginning) {
        copy.transform().SetAsFirstSibling();
    }
    return copy;
}

bool ServiceContainer::IsContainer(const engine::Object* object) {
    // Without the null test, a null object would equal an empty handle and pass as the container.
    return object != nullptr && object == state().container.get();
}

// Creates nothing, so a caller can ask without bringing a destroyed container back.
engine::GameObject* ServiceContainer::ExistingContainer() {
    engine::GameObject* go = state().container.get();
    return engine::IsAlive(go) ? go : nullptr;
}

engine::RectTransform* ServiceContainer::ExistingCanvas() {
    engine::RectTransform* rect = state().canvas_container.get();
    return engine::IsAlive(rect) ? rect : nullptr;
}

}  // namespace Brumo
