#pragma once

#include <string>
#include <string_view>

#include "core/agent_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace Brumo {

// The framework's one-line toast: an agent built from the object template "ServiceMessage" and
// kept above the rest of the service canvas; it can hide itself after a time of scaled game time.
// Hidden means deactivated: the object is kept for the next Show.
//
// Without the template (or without a text in it) a bare agent with is_empty_prefab is made on the
// service container: every call then returns without effect and nothing shows, so code that
// shows messages keeps running.
//
//     ServiceMessage::Show("Saved", 2).SetPosition(engine::TextAnchor::LowerCenter);
//
// Main thread only.
class ServiceMessage final : public AgentObject<ServiceMessage> {
public:
    static constexpr std::string_view path = "ServiceMessage";

    // Shows `message` on top of the service canvas, creating the agent on first use; cancels a
    // pending timed hide; with `duration` > 0 hides after that many seconds of game time.
    static ServiceMessage& Show(std::string message, float duration);
    // Hides the live message after `delay` seconds of game time, or at once for 0 or less.
    // Nothing without a live agent or for a bare one.
    static void Hide(float delay);

    // Hides after `delay` seconds of game time (at once for 0 or less), replacing any pending
    // timed hide.
    ServiceMessage& HideDelay(float delay);
    // Deactivates the message's object now and cancels a pending timed hide.
    ServiceMessage& HideMessage();
    // Puts pivot and both anchors of the message's rectangle at one of the nine anchors, row by
    // row from the upper left: x = (anchor mod 3) * 0.5, y = 1 - (anchor div 3) * 0.5.
    ServiceMessage& SetPosition(engine::TextAnchor anchor);
    // The text's alignment.
    ServiceMessage& SetAlligment(engine::TextAnchor anchor);
    ServiceMessage& SetMessage(std::string text);

    // Whether the message is on screen (its object active); always false for a bare agent.
    [[nodiscard]] bool isShown() const;

    engine::Ref<engine::Text> message;
    bool is_empty_prefab = false;

protected:
    void OnAgentAwake() override;

private:
    static engine::Routine HideAfter(engine::Ref<ServiceMessage> self, float delay);
    void CancelTimedHide();
    engine::Coroutine hide_job_;
};

}  // namespace Brumo
