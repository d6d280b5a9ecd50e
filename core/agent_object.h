#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"

namespace Brumo {

// The readable, fully qualified name of a type ("Brumo::ServiceFade").
[[nodiscard]] inline std::string FullTypeName(const std::type_info& type) {
    return engine::DemangledTypeName(type);
}

// Base of every singleton service component ("agent"): at most one live instance per concrete
// type T, created on demand in the ServiceContainer (CRTP: `class Foo : public AgentObject<Foo>`).
//
// Lifecycle: Awake and OnDestroy belong to this base and are final. The first instance registers
// itself as the agent and then gets OnAgentAwake(); a second instance removes itself (the
// component only, never its scene object) and gets no hook. OnAgentDestroy() runs when the
// registered agent is destroyed, after `agent` was cleared. Subclasses override these two hooks
// instead of Awake / OnDestroy; the other engine hooks (OnEnable, Update, ...) stay theirs.
//
// An agent that is being destroyed (Destroy called, end of frame not reached) no longer counts:
// Instance() reads null and CheckAgent() creates its successor at once.
// Main thread only.
template <typename T>
class AgentObject : public engine::Component {
public:
    // The live agent, or null. Never creates one.
    [[nodiscard]] static T* Instance() {
        T* current = State().agent.get();
        return current != nullptr && !current->IsDestroying() ? current : nullptr;
    }

    // Creates the agent as a plain component of the container if there is none.
    static void CheckAgent() {
        if (Instance() == nullptr) ServiceContainer::AddComponent<T>();
    }

    // True at once if the agent exists; otherwise instantiates the template at `template_path`
    // under the container. A missing template is a logged warning and false.
    static bool CheckAgent(std::string_view template_path) {
        if (Instance() != nullptr) return true;
        engine::TemplatePtr source = LoadTemplate(template_path);
        if (!source) return false;
        ServiceContainer::Instantiate(*source);
        return true;
    }

    // As CheckAgent(template_path), under the service canvas; `add_beginning` places the copy first
    // among the canvas children.
    static bool CheckUIAgent(std::string_view template_path, bool add_beginning) {
        if (Instance() != nullptr) return true;
        engine::TemplatePtr source = LoadTemplate(template_path);
        if (!source) return false;
        ServiceContainer::InstantiateUI(*source, add_beginning);
        return true;
    }

    // Destroys a scene object or component after `delay` seconds of game time; the service
    // container itself is refused with a logged error. Null does nothing.
    static void Destroy(engine::Object* obj, float delay = 0) {
        if (obj == nullptr) return;
        if (ServiceContainer::IsContainer(obj)) {
            engine::Log::Error("It is impossible to destroy a service container!");
            return;
        }
        engine::Destroy(obj, delay);
    }
    static void Destroy(engine::Object& obj, float delay = 0) { Destroy(&obj, delay); }

    // True while this component is alive (not destroyed, not waiting for destruction).
    explicit operator bool() const noexcept { return !IsDestroying(); }

protected:
    AgentObject() = default;

    // The registered agent has just woken up.
    virtual void OnAgentAwake() {}
    // The registered agent is being destroyed; Instance() already reads null.
    virtual void OnAgentDestroy() {}

    void Awake() final {
        T* current = Instance();
        if (current != nullptr && current != Self()) {
            engine::Destroy(this);
            return;
        }
        State().agent = Self();
        OnAgentAwake();
    }

    void OnDestroy() final {
        if (State().agent.get() != Self()) return;
        State().agent.reset();
        OnAgentDestroy();
    }

private:
    struct AgentState {
        engine::Ref<T> agent;
    };

    static AgentState& State() {
        static AgentState s;
        static const bool registered = engine::StaticReset::Register(
            engine::StaticReset::Layer::FrameworkCore, [] { s = AgentState{}; });
        (void)registered;
        return s;
    }

    T* Self() { return static_cast<T*>(this); }

    static engine::TemplatePtr LoadTemplate(std::string_view template_path) {
        engine::TemplatePtr source = engine::Templates::Load(template_path);
        if (!source) {
            engine::Log::Warning(FullTypeName(typeid(T)) + ": Prefab not found to path " +
                                 std::string(template_path));
        }
        return source;
    }
};

}  // namespace Brumo
