/*
 * Keeps a table of modules and the types registered under them, searched by exact, case-sensitive
 * name. RegisterType creates a module's entry on first use, and the two lookups read the same
 * table through FindAssembly. A static reset empties the table, after which types must be
 * registered again to be found.
 */
#include "core/used_assemblies.h"

#include <algorithm>
#include <deque>
#include <exception>

#include "core/agent_object.h"
#include "engine/core/static_reset.h"

namespace Brumo {

namespace {

struct Assembly {
    std::string name;
    // A deque keeps the addresses TryGetType hands out stable while modules keep registering.
    std::deque<RegisteredType> types;
};

// The table is a function-local static, so it is constructed on first use even when a static
// initialiser elsewhere registers a type. The reset is hooked up once, in that same first call.
std::deque<Assembly>& Assemblies() {
    static std::deque<Assembly> all;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { Assemblies().clear(); });
    (void)registered;
    return all;
}

Assembly* FindAssembly(std::string_view name) {
    auto& all = Assemblies();
    auto it =
        std::find_if(all.begin(), all.end(), [&](const Assembly& a) { return a.name == name; });
    return it == all.end() ? nullptr : &*it;
}

}  // namespace

std::string UsedAssemblies::NameOf(const std::type_info& info) { return FullTypeName(info); }

void UsedAssemblies::RegisterType(std::string_view assembly_name, std::string_view type_name,
                                  const std::type_info* info) {
    if (assembly_name.empty() || type_name.empty()) return;
    Assembly* assembly = FindAssembly(assembly_name);
    if (assembly == nullptr) {
        assembly = &Assemblies().emplace_back();
        assembly->name = std::string(assembly_name);
    }
    const bool known = std::any_of(assembly->types.begin(), assembly->types.end(),
                                   [&](const RegisteredType& t) { return t.name == type_name; });
    // A repeated name changes nothing, not even the info: a type first registered by name alone
    // keeps its null type_info.
    if (!known) assembly->types.push_back({std::string(type_name), info});
}

std::vector<RegisteredType> UsedAssemblies::TryGetTypes(std::string_view assembly_name) {
    try {
        const Assembly* assembly = FindAssembly(assembly_name);
        if (assembly == nullptr) return {};
        // The result is a copy, so it outlives a reset and does not see later registrations.
        return {assembly->types.begin(), assembly->types.end()};
    } catch (...) {
        return {};
    }
}

// The pointer leads into the table itself: it survives further registrations but dangles once a
// static reset clears the table.
const RegisteredType* UsedAssemblies::TryGetType(std::string_view assembly_name,
                                                 std::string_view type_name) {
    const Assembly* assembly = FindAssembly(assembly_name);
    if (assembly == nullptr) return nullptr;
    for (const RegisteredType& t : assembly->types) {
        if (t.name == type_name) return &t;
    }
    return nullptr;
}

}  // namespace Brumo
