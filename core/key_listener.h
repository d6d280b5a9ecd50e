#pragma once

#include <vector>

#include "core/agent_object.h"
#include "core/safe_event.h"
#include "engine/input/input.h"

namespace Brumo {

// Raises OnKeyPressed(key) for every checked key that went down this frame (Escape, the Android
// back button, is checked from the start). Every listener receives every checked key and filters
// for itself. Nothing is raised while a scene switch runs.
//
// The agent is created and enabled by the first listener and disabled (no per-frame work) while
// nobody listens or no key is checked. Main thread only.
class KeyListener final : public AgentObject<KeyListener> {
private:
    static void AddKeyPressed(engine::Delegate<void(engine::KeyCode)> call);
    static void RemoveKeyPressed(const engine::Delegate<void(engine::KeyCode)>& call);

public:
    static constexpr EventAccessor<void(engine::KeyCode)> OnKeyPressed{&AddKeyPressed,
                                                                       &RemoveKeyPressed};

    // Checks `key` from now on (once, however often it is added); a given `on_pressed` becomes a
    // listener.
    static void AddKey(engine::KeyCode key,
                       engine::Delegate<void(engine::KeyCode)> on_pressed = {});
    // Stops checking `key`; with no key left the agent is disabled.
    static void RemoveKey(engine::KeyCode key);
    // The keys checked every frame, in the order they were added.
    [[nodiscard]] static const std::vector<engine::KeyCode>& keys_to_check();

    // The scene loader (a higher module) answers here whether a scene switch runs. This is
    // wiring, like a frame system: it is set once and survives static resets.
    static void SetSceneSwitchQuery(bool (*is_switching)());

protected:
    void OnAgentAwake() override;
    void Update() override;
};

}  // namespace Brumo
