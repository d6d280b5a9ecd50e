#pragma once

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/templates.h"

namespace Brumo {

// The one persistent scene object "ServiceContainer" that hosts every framework service component,
// with its full-screen overlay canvas "ServiceCanvas" for service UI. Both are created on first
// need and recreated if the engine has destroyed them; nothing in the framework destroys them.
// Main thread only.
class ServiceContainer {
public:
    ServiceContainer() = delete;

    // Sorting order of the service canvas: above every game canvas.
    static constexpr int kCanvasSortingOrder = 32766;

    // Ensures the container exists and returns it.
    static engine::GameObject& gameObject();
    // Ensures container and canvas exist and returns the canvas's rectangle transform.
    static engine::RectTransform& canvas();

    // Adds a new component T to the container.
    template <typename T>
    static T& AddComponent() {
        return gameObject().AddComponent<T>();
    }
    // Adds a new component T to the service canvas object.
    template <typename T>
    static T& AddComponentUI() {
        return canvas().gameObject().AddComponent<T>();
    }

    // A copy of the template as a child of the container (local values kept).
    static engine::GameObject& Instantiate(const engine::Template& source);
    // A copy of the template as a child of the canvas, with the template's anchored position;
    // `add_beginning` places it first among the canvas children (drawn beneath the others).
    static engine::GameObject& InstantiateUI(const engine::Template& source, bool add_beginning);

    // Whether `object` is the live container. Never creates it.
    [[nodiscard]] static bool IsContainer(const engine::Object* object);
    // The container or canvas if they exist now, else null. Never create them.
    [[nodiscard]] static engine::GameObject* ExistingContainer();
    [[nodiscard]] static engine::RectTransform* ExistingCanvas();

private:
    static void CheckContainer();
    static void CheckCanvas();
};

}  // namespace Brumo
