#pragma once

#include <string>
#include <string_view>

#include "engine/core/game_object.h"

namespace engine {

// A component's class name as a scene lists it: the C++ class name without its namespaces
// ("WheelDrive" for content::WheelDrive).
[[nodiscard]] std::string ComponentClassName(const Component& component);

// Whether a component is one of the engine's own (transforms, graphics, controls, cameras,
// animators: classes of namespace engine) rather than a script of the game or framework.
[[nodiscard]] bool IsEngineComponent(const Component& component);

// Destroys (at the end of the frame) every component of class `class_name` on `object` and,
// with `include_children`, on its descendants, inactive ones included. A transform is never
// destroyed. Returns how many were destroyed.
int DestroyComponentsByClassName(GameObject& object, std::string_view class_name,
                                 bool include_children = false);

}  // namespace engine
