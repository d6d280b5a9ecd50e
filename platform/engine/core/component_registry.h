#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

// Classes by the names scenes and object templates give them, so content that names a class as
// text (a scene made by older tools, an automation request) gets the component it means. A name
// is a class's own name (ComponentClassName, "WarningPanel") or an alias: an older name kept alive
// for the same class ("Brumo.Linker.WarningPanel"), which resolves to the same behaviour. Besides
// components, records that content names (settings assets) can be registered so their older
// names resolve too; they cannot be added to objects.
//
// Registrations are code facts that modules make from their Register... functions; they are
// cleared by StaticReset like the start-up registry. Main thread only.
namespace ComponentRegistry {

using Factory = Component& (*)(GameObject&);

// Registers component class T under `name`. The same name for the same class again changes
// nothing; a name already taken by another class (or alias) is refused with a logged error.
template <typename T>
bool Register(std::string_view name);
bool RegisterFactory(std::string_view name, Factory factory, bool (*is_a)(const Component&));
// A class that is no component (a record), so that names of it resolve.
bool RegisterRecord(std::string_view name);
// `alias` names the class registered as `target` (an alias of an alias is refused).
// `deprecated` marks a name kept only for older content; the class behaves the same.
bool RegisterAlias(std::string_view alias, std::string_view target, bool deprecated = false);

// The class's own name for `name` (an alias resolved), or "" when nothing has that name.
[[nodiscard]] std::string Resolve(std::string_view name);
[[nodiscard]] bool Contains(std::string_view name);
[[nodiscard]] bool IsAlias(std::string_view name);
[[nodiscard]] bool IsDeprecated(std::string_view name);
// The aliases of a class's own name, in registration order.
[[nodiscard]] std::vector<std::string> AliasesOf(std::string_view name);

// Adds the component class `name` stands for; null (error logged) for an unknown name or a
// record.
Component* AddComponent(GameObject& object, std::string_view name);
// The first component of `object` that is of the class `name` stands for (derived classes
// included, as GetComponent<T> finds them), or null.
[[nodiscard]] Component* GetComponent(const GameObject& object, std::string_view name);
// Whether `component` is of the class `name` stands for (or derives from it).
[[nodiscard]] bool Is(const Component& component, std::string_view name);

}  // namespace ComponentRegistry

// ---- templates -------------------------------------------------------------------------------

template <typename T>
bool ComponentRegistry::Register(std::string_view name) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    return RegisterFactory(
        name, [](GameObject& object) -> Component& { return object.AddComponent<T>(); },
        [](const Component& c) { return ComponentCast<T>(&c) != nullptr; });
}

}  // namespace engine
