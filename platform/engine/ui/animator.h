#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

// One animation clip as the animator lists it: its name and length in seconds.
struct AnimationClip {
    std::string name;
    float length = 0;
};

// Which clock the animator plays on.
enum class AnimatorUpdateMode { Normal, AnimatePhysics, UnscaledTime };

// The part of an animator the framework reads and drives: the clips of its controller, bool and
// trigger parameters, and named states that play a clip of a given length. A trigger that names a
// state enters that state on the animator's next tick and is used up; a trigger that names none
// stays set until reset. A state whose clip has ended moves on to its `next` state, if any.
// Time runs at `speed` on the scaled clock (Normal, AnimatePhysics) or the unscaled one
// (UnscaledTime). Nothing is drawn headless: content code or tests declare the states.
// Main thread only.
class Animator : public engine::Component {
public:
    std::vector<AnimationClip> clips;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    float speed = 1;

    struct State {
        std::string name;
        float length = 0;  // seconds of its clip at speed 1
        std::string next;  // entered when the clip has ended; empty: the state holds
    };
    // Declares a state (replacing one of the same name). The first state declared is the one
    // the animator starts in.
    void AddState(std::string name, float length, std::string next = {});
    [[nodiscard]] const std::vector<State>& states() const { return states_; }
    // Lists a clip (replacing one of the same name) and declares the state that plays it.
    void AddClip(std::string name, float length, std::string next = {});
    // The length of a listed clip, 0 for one not listed.
    [[nodiscard]] float ClipLength(std::string_view name) const;
    // Enters a declared state at once, from its beginning (a state already playing restarts).
    // False, and nothing changes, for a state never declared.
    bool Play(std::string_view state);

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    [[nodiscard]] bool GetTrigger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    // False for a parameter never set.
    [[nodiscard]] bool GetBool(std::string_view name) const;
    // Every trigger set so far, in order (what a test reads to see what was asked).
    [[nodiscard]] const std::vector<std::string>& triggerHistory() const { return history_; }

    // The state playing now (empty before any state was declared) and seconds spent in it.
    [[nodiscard]] const std::string& currentState() const { return current_; }
    [[nodiscard]] float currentStateTime() const { return state_time_; }
    // The current state's clip is still running.
    [[nodiscard]] bool IsPlaying(std::string_view state) const;

    // One tick of `seconds` (before speed); what the frame tick does with the frame's time.
    void Advance(float seconds);

    // A turning clip: degrees per second about z, at speed 1, applied to the object's local
    // rotation while the animator runs. Disabling the animator or deactivating its object resets
    // the clip: the object takes back the rotation it had before the clip turned it.
    float rotationPerSecond = 0;
    // Degrees the turning clip has turned since it last started.
    [[nodiscard]] float turnedDegrees() const { return turned_; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    [[nodiscard]] const State* FindState(std::string_view name) const;
    void Enter(const std::string& name);
    std::vector<State> states_;
    std::vector<std::string> triggers_;
    std::vector<std::pair<std::string, bool>> bools_;
    std::vector<std::string> history_;
    std::string current_;
    float state_time_ = 0;
    float turned_ = 0;
    bool turning_ = false;
    Quaternion rest_rotation_;
};

}  // namespace engine
