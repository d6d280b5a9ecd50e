/*
 * Maps text names to component classes and to the functions that create and recognise them. Two
 * tables hold the state: classes by their own name, and aliases that point to a class name. A
 * class has to be registered before its aliases, since an alias needs its target present; lookups
 * then try the class table before following an alias. Refused registrations log an error, return
 * false and leave both tables as they were.
 */
#include "engine/core/component_registry.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace engine {

namespace {

struct ClassEntry {
    ComponentRegistry::Factory factory = nullptr;  // null: a record
    // Null together with factory: RegisterFactory insists on both, RegisterRecord passes neither.
    bool (*is_a)(const Component&) = nullptr;
    std::vector<std::string> aliases;
};

struct AliasEntry {
    std::string target;
    bool deprecated = false;
};

// A name is in one table at most, because each registration checks the other table before it
// inserts. That keeps the lookup order from changing what a name means. std::less<> lets find take
// a string_view without building a string.
struct ClassRegistry {
    std::map<std::string, ClassEntry, std::less<>> classes;
    std::map<std::string, AliasEntry, std::less<>> aliases;
};

ClassRegistry& TheRegistry() {
    static ClassRegistry registry;
    static const bool registered =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { registry = ClassRegistry{}; });
    (void)registered;
    return registry;
}

const ClassEntry* FindClass(std::string_view name) {
    const ClassRegistry& r = TheRegistry();
    if (auto it = r.classes.find(name); it != r.classes.end()) return &it->second;
    // One hop is enough, because an alias can only be stored with a target found among the
    // classes.
    if (auto alias = r.aliases.find(name); alias != r.aliases.end()) {
        if (auto it = r.classes.find(alias->second.target); it != r.classes.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

void Refuse(std::string_view name, std::string_view why) {
    Log::Error("ComponentRegistry: the name " + std::string(name) + " " + std::string(why));
}

bool RegisterClass(std::string_view name, ComponentRegistry::Factory factory,
                   bool (*is_a)(const Component&)) {
    ClassRegistry& r = TheRegistry();
    if (name.empty()) {
        Refuse(name, "is empty");
        return false;
    }
    if (r.aliases.contains(name)) {
        Refuse(name, "is an alias already");
        return false;
    }
    if (auto it = r.classes.find(name); it != r.classes.end()) {
        // The same registration again (the same class's factory) changes nothing.
        if (it->second.factory == factory && it->second.is_a == is_a) return true;
        // Also reached when a record and a component class claim one name, as their function
        // pointers differ.
        Refuse(name, "names another class already");
        return false;
    }
    r.classes.emplace(std::string(name), ClassEntry{factory, is_a, {}});
    return true;
}

}  // namespace

bool ComponentRegistry::RegisterFactory(std::string_view name, Factory factory,
                                        bool (*is_a)(const Component&)) {
    // A null factory marks a record, so letting one through here would store a component class
    // that cannot be added.
    if (factory == nullptr || is_a == nullptr) {
        Refuse(name, "has no factory");
        return false;
    }
    return RegisterClass(name, factory, is_a);
}

bool ComponentRegistry::RegisterRecord(std::string_view name) {
    return RegisterClass(name, nullptr, nullptr);
}

bool ComponentRegistry::RegisterAlias(std::string_view alias, std::string_view target,
                                      bool deprecated) {
    ClassRegistry& r = TheRegistry();
    auto target_it = r.classes.find(target);
    if (target_it == r.classes.end()) {
        Refuse(alias, "cannot stand for " + std::string(target) + ", which is no registered class");
        return false;
    }
    if (r.classes.contains(alias)) {
        Refuse(alias, "is a class's own name already");
        return false;
    }
    if (auto it = r.aliases.find(alias); it != r.aliases.end()) {
        // A repeat must match in both target and deprecated mark; changing only the mark is
        // refused too.
        if (it->second.target == target && it->second.deprecated == deprecated) return true;
        Refuse(alias, "stands for " + it->second.target + " already");
        return false;
    }
    r.aliases.emplace(std::string(alias), AliasEntry{std::string(target), deprecated});
    // The class keeps its own list, so AliasesOf returns registration order rather than the alias
    // table's sorted order.
    target_it->second.aliases.emplace_back(alias);
    return true;
}

std::string ComponentRegistry::Resolve(std::string_view name) {
    const ClassRegistry& r = TheRegistry();
    if (auto it = r.classes.find(name); it != r.classes.end()) return it->first;
    if (auto it = r.aliases.find(name); it != r.aliases.end()) return it->second.target;
    return "";
}

bool ComponentRegistry::Contains(std::string_view name) { return FindClass(name) != nullptr; }

bool ComponentRegistry::IsAlias(std::string_view name) {
    return TheRegistry().aliases.contains(name);
}

bool ComponentRegistry::IsDeprecated(std::string_view name) {
    const ClassRegistry& r = TheRegistry();
    const auto it = r.aliases.find(name);
    return it != r.aliases.end() && it->second.deprecated;
}

// Takes a class's own name only: given an alias it returns an empty list, so call Resolve first.
std::vector<std::string> ComponentRegistry::AliasesOf(std::string_view name) {
    const ClassRegistry& r = TheRegistry();
    const auto it = r.classes.find(name);
    return it == r.classes.end() ? std::vector<std::string>{} : it->second.aliases;
}

Component* ComponentRegistry::AddComponent(GameObject& object, std::string_view name) {
    const ClassEntry* entry = FindClass(name);
    if (entry == nullptr) {
        Log::Error("ComponentRegistry: no component class is named " + std::string(name) + " (on " +
                   object.GetPath() + ")");
        return nullptr;
    }
    if (entry->factory == nullptr) {
        Log::Error("ComponentRegistry: " + std::string(name) +
                   " is no component and cannot be added to " + object.GetPath());
        return nullptr;
    }
    return &entry->factory(object);
}

// Records have no is_a and never match. Components already being destroyed are passed over, so a
// later one of the same class can be found instead.
Component* ComponentRegistry::GetComponent(const GameObject& object, std::string_view name) {
    const ClassEntry* entry = FindClass(name);
    if (entry == nullptr || entry->is_a == nullptr) return nullptr;
    for (const auto& component : object.components()) {
        if (!component->IsDestroying() && entry->is_a(*component)) return component.get();
    }
    return nullptr;
}

// Unlike GetComponent, this does not look at whether the component is being destroyed.
bool ComponentRegistry::Is(const Component& component, std::string_view name) {
    const ClassEntry* entry = FindClass(name);
    return entry != nullptr && entry->is_a != nullptr && entry->is_a(component);
}

}  // namespace engine
