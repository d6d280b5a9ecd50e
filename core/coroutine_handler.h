#pragma once

#include <cstdint>
#include <memory>

#include "core/agent_object.h"
#include "engine/core/delegate.h"
#include "engine/core/routine.h"

namespace Brumo {

// Hosts for stepped routines: the agent itself is the persistent host (its routines survive
// scene changes); a ForThisScene component on "CoroutineOnScene" in the active scene is the
// scene-bound host (its routines end with the scene). Routines are resumed only by the frame
// loop. Main thread only.
class CoroutineHandler final : public AgentObject<CoroutineHandler> {
public:
    // The scene-bound host.
    class ForThisScene final : public engine::Component {
    protected:
        void OnDestroy() override;
    };

    // Waits in unscaled time: keeps waiting while the unscaled clock is below waitTime.
    class WaitRealtime final : public engine::CustomYieldInstruction {
    public:
        explicit WaitRealtime(float time);
        [[nodiscard]] bool keepWaiting() override;
        // Starts the wait over from now.
        void Reset();

        double waitTime = 0;  // on the unscaled clock
        float delay = 0;
    };

    // Waits for one instruction, then calls back; a repeating Wait alternates wait and callback
    // until stopped. A failing callback is logged with the context "CoroutineHandler".
    class Wait final : public engine::IRoutine {
    public:
        Wait(engine::YieldInstruction instruction, engine::Action callback, bool repeating);
        // Waits `delay` seconds: unscaled (WaitRealtime) when `realtime`, else game time.
        Wait(float delay, engine::Action callback, bool repeating, bool realtime);

        bool MoveNext() override;
        engine::YieldInstruction& Current() override { return current_; }
        // Rewinds the instruction and forgets a pending callback.
        void Reset() override;

        engine::YieldInstruction instruction;
        engine::Action callback;
        bool repeating = false;
        bool callAction = false;

    private:
        void ResetInstruction();
        engine::YieldInstruction current_;
        std::int64_t yielded_frame_ = -1;
        bool spacer_ = false;
    };

    // The component's own Start stays visible beside the static ones.
    using engine::Component::Start;

    // Starts the routine on the scene-bound host (created if missing) or on the persistent one.
    // Null when the routine is null or could not be started (logged).
    static engine::Coroutine Start(engine::RoutinePtr routine, bool bindOnScene = false);
    static engine::Coroutine Start(engine::Routine routine, bool bindOnScene = false);
    // Waits for the instruction, then calls back (repeatedly when `repeating`).
    static engine::Coroutine Start(engine::YieldInstruction instruction, engine::Action callback,
                                   bool bindOnScene = false, bool repeating = false);
    static engine::Coroutine StartOnScene(engine::RoutinePtr routine) {
        return Start(std::move(routine), true);
    }
    static engine::Coroutine StartOnScene(engine::Routine routine) {
        return Start(std::move(routine), true);
    }

    // Stops a routine on whichever host runs it. Null does nothing.
    static void Stop(const engine::Coroutine& handle);
    static void Stop(const engine::RoutinePtr& routine);
    // Stops every routine of the scene-bound host.
    static void StopAllOnScene();

    // A Wait that is not started.
    [[nodiscard]] static std::shared_ptr<Wait> InstructionCallback(
        engine::YieldInstruction instruction, engine::Action callback, bool repeating = false);

    // The scene-bound host, or null when there is none.
    [[nodiscard]] static ForThisScene* coroutinesOnScene();
};

}  // namespace Brumo
