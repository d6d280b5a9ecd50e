#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"

namespace engine {

// An object template: stored content that is instantiated as a fresh copy at run time. Content
// code registers a builder by resource path ("FadeScreen", "CarPrefabs/Car3"); the builder fills
// the new root object (components, children), so every instance starts from the same state.
struct Template {
    std::string path;
    std::string name;  // the root object's name: the last part of the path
    TransformKind kind = TransformKind::Plain;
    std::function<void(GameObject& root)> build;
};

using TemplatePtr = std::shared_ptr<const Template>;

namespace Templates {
// Registers (or replaces) the template at `path`.
void Register(std::string path, TransformKind kind, std::function<void(GameObject& root)> build);
// The template at `path`, or null when none is registered (callers log and fall back).
[[nodiscard]] TemplatePtr Load(std::string_view path);
void Unregister(std::string_view path);
}  // namespace Templates

// Builds a copy of the template, under `parent` when given (local values kept). The whole copy is
// built before any of its components wakes, so Awake and OnEnable see the finished hierarchy.
GameObject& Instantiate(const Template& source, Transform* parent = nullptr);

}  // namespace engine
