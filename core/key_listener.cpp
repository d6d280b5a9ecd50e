/*
 * Polls a list of keys once per frame and passes each one that went down to a single shared event.
 * Keys and listeners live in static state apart from the agent, which only supplies Update and is
 * switched on or off as listeners and keys come and go.
 */
#include "core/key_listener.h"

#include <algorithm>

#include "engine/core/static_reset.h"

namespace Brumo {

namespace {

struct KeyState {
    SafeEvent<void(engine::KeyCode)> on_key_pressed;
    std::vector<engine::KeyCode> keys_to_check{engine::KeyCode::Escape};
};

KeyState& S() {
    static KeyState state;
    // Registered on first access; the reset drops every listener and leaves Escape as the only
    // key.
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { S() = KeyState{}; });
    (void)reset;
    return state;
}

// Kept outside KeyState because the reset replaces that whole struct. Null means Update never
// holds back.
bool (*scene_switch_query)() = nullptr;

}  // namespace

void KeyListener::AddKeyPressed(engine::Delegate<void(engine::KeyCode)> call) {
    if (!call) return;
    CheckAgent();
    S().on_key_pressed += std::move(call);
    // Enabled even with no key checked: the first AddKey then has someone to tell.
    if (KeyListener* agent = Instance()) agent->set_enabled(true);
}

void KeyListener::RemoveKeyPressed(const engine::Delegate<void(engine::KeyCode)>& call) {
    KeyState& s = S();
    s.on_key_pressed -= call;
    if (!s.on_key_pressed) {
        if (KeyListener* agent = Instance()) agent->set_enabled(false);
    }
}

void KeyListener::AddKey(engine::KeyCode key, engine::Delegate<void(engine::KeyCode)> on_pressed) {
    KeyState& s = S();
    // Read before the push: RemoveKey disables the agent when the last key goes, so only the step
    // from no key to one has to enable it again.
    const bool was_empty = s.keys_to_check.empty();
    if (std::find(s.keys_to_check.begin(), s.keys_to_check.end(), key) == s.keys_to_check.end())
        s.keys_to_check.push_back(key);
    if (was_empty && (on_pressed || s.on_key_pressed)) {
        if (KeyListener* agent = Instance()) agent->set_enabled(true);
    }
    if (on_pressed) OnKeyPressed += std::move(on_pressed);
}

void KeyListener::RemoveKey(engine::KeyCode key) {
    KeyState& s = S();
    std::erase(s.keys_to_check, key);
    if (s.keys_to_check.empty()) {
        if (KeyListener* agent = Instance()) agent->set_enabled(false);
    }
}

const std::vector<engine::KeyCode>& KeyListener::keys_to_check() { return S().keys_to_check; }

void KeyListener::SetSceneSwitchQuery(bool (*is_switching)()) { scene_switch_query = is_switching; }

void KeyListener::OnAgentAwake() {
    // If this runs inside CheckAgent, the new listener is not subscribed yet and the agent
    // disables itself; AddKeyPressed enables it afterwards.
    if (!S().on_key_pressed) set_enabled(false);
}

void KeyListener::Update() {
    if (!engine::Input::anyKeyDown()) return;
    if (scene_switch_query != nullptr && scene_switch_query()) return;
    KeyState& s = S();
    // A listener may add or remove keys while it runs: walk this frame's list.
    const std::vector<engine::KeyCode> keys = s.keys_to_check;
    for (const engine::KeyCode key : keys) {
        if (engine::Input::GetKeyDown(key)) s.on_key_pressed.Invoke(key);
    }
}

}  // namespace Brumo
