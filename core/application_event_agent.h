#pragma once

#include "core/agent_object.h"
#include "core/safe_event.h"

namespace Brumo {

// Hands the engine's application pause, focus and quit notifications to the framework as
// SafeEvents. The agent is created by the first subscription; unsubscribing never creates it.
// Quitting raises OnQuit and then saves the preference store. Main thread only.
class ApplicationEventAgent final : public AgentObject<ApplicationEventAgent> {
private:
    static void AddPause(engine::Delegate<void(bool)> call);
    static void RemovePause(const engine::Delegate<void(bool)>& call);
    static void AddFocus(engine::Delegate<void(bool)> call);
    static void RemoveFocus(const engine::Delegate<void(bool)>& call);
    static void AddQuit(engine::Action call);
    static void RemoveQuit(const engine::Action& call);

public:
    // (paused) when the operating system pauses or resumes the application.
    static constexpr EventAccessor<void(bool)> OnPause{&AddPause, &RemovePause};
    // (focused) when the application gains or loses focus.
    static constexpr EventAccessor<void(bool)> OnFocus{&AddFocus, &RemoveFocus};
    // Before the application quits.
    static constexpr EventAccessor<void()> OnQuit{&AddQuit, &RemoveQuit};

protected:
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
};

}  // namespace Brumo
