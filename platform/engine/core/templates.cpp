/*
 * Maps resource paths to shared, immutable templates and builds objects from them: Register stores
 * a builder, Load finds it, and Instantiate creates the root object and lets the builder fill it.
 * The registry empties on a static reset.
 */
#include "engine/core/templates.h"

#include <map>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"

namespace engine {

namespace {
std::map<std::string, TemplatePtr, std::less<>>& Registry() {
    static std::map<std::string, TemplatePtr, std::less<>> registry;
    static const bool reset =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { Registry().clear(); });
    (void)reset;
    return registry;
}
}  // namespace

namespace Templates {

void Register(std::string path, TransformKind kind, std::function<void(GameObject& root)> build) {
    auto t = std::make_shared<Template>();
    const auto slash = path.rfind('/');
    // "CarPrefabs/Car3" gives "Car3"; a path without a slash is the name as it stands.
    t->name = slash == std::string::npos ? path : path.substr(slash + 1);
    t->path = path;
    t->kind = kind;
    t->build = std::move(build);
    // Replacing an entry swaps only the map's pointer, so a TemplatePtr loaded earlier keeps the
    // old template alive.
    Registry()[std::move(path)] = std::move(t);
}

TemplatePtr Load(std::string_view path) {
    auto& registry = Registry();
    // The transparent comparator std::less<> lets find take the string_view without building a
    // string.
    auto it = registry.find(path);
    return it == registry.end() ? nullptr : it->second;
}

void Unregister(std::string_view path) {
    auto& registry = Registry();
    auto it = registry.find(path);
    if (it != registry.end()) registry.erase(it);
}

}  // namespace Templates

GameObject& Instantiate(const Template& source, Transform* parent) {
    // Declared before the root is created and held until return, so it spans both creation and the
    // builder.
    DeferredActivation batch;
    GameObject& root = parent != nullptr ? GameObject::Create(source.name, *parent, source.kind)
                                         : GameObject::Create(source.name, source.kind);
    if (source.build) {
        // A failing builder leaves the root as far as it got; the caller still gets it.
        Guarded([&] { source.build(root); },
                [&source](const CaughtError& error) {
                    Log::Exception(error.exception != nullptr ? "Exception" : error.type_name,
                                   error.Describe() + " (building template " + source.path + ")");
                });
    }
    return root;
}

}  // namespace engine
