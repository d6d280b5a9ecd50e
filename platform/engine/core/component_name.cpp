/*
 * Names components by their demangled C++ type and uses those names to classify them or to destroy
 * the matching ones on an object and its descendants.
 */
#include "engine/core/component_name.h"

#include <typeinfo>

#include "engine/core/guard.h"

namespace engine {

namespace {

std::string QualifiedName(const Component& component) {
    return DemangledTypeName(typeid(component));
}

int DestroyIn(GameObject& object, std::string_view class_name, bool include_children) {
    int destroyed = 0;
    for (const auto& component : object.components()) {
        // The cast also spares classes derived from Transform, whatever name was asked for.
        if (dynamic_cast<const Transform*>(component.get()) != nullptr) continue;
        // Components already being destroyed are not counted again when the call is repeated.
        if (component->IsDestroying() || ComponentClassName(*component) != class_name) continue;
        Destroy(component.get());
        ++destroyed;
    }
    if (!include_children) return destroyed;
    const Transform& transform = object.transform();
    for (int i = 0; i < transform.childCount(); ++i) {
        destroyed += DestroyIn(transform.GetChild(i)->gameObject(), class_name, true);
    }
    return destroyed;
}

}  // namespace

std::string ComponentClassName(const Component& component) {
    std::string full = QualifiedName(component);
    const auto colon = full.rfind("::");
    // For a::b::C the last :: is at index 4, so the result starts at 6 and is C.
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

bool IsEngineComponent(const Component& component) {
    return QualifiedName(component).rfind("engine::", 0) == 0;
}

int DestroyComponentsByClassName(GameObject& object, std::string_view class_name,
                                 bool include_children) {
    return DestroyIn(object, class_name, include_children);
}

}  // namespace engine
