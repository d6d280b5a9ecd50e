#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace Brumo {

// A stepped routine that moves a number or a 3-component vector towards a target at constant
// speed, one step per frame, calling back with each new value. Start it on a CoroutineHandler
// host. A scalar uses the first component. Main thread only.
class DoSmoothInstruction final : public engine::IRoutine {
public:
    using ChangeFloat = std::function<void(float)>;
    using ChangeVector = std::function<void(engine::Vector3)>;

    DoSmoothInstruction(float current, float target, float duration, ChangeFloat change);
    DoSmoothInstruction(engine::Vector3 current, engine::Vector3 target, float duration,
                        ChangeVector change);

    static std::shared_ptr<DoSmoothInstruction> Create(float current, float target, float duration,
                                                       ChangeFloat change) {
        return std::make_shared<DoSmoothInstruction>(current, target, duration, std::move(change));
    }
    static std::shared_ptr<DoSmoothInstruction> Create(engine::Vector3 current,
                                                       engine::Vector3 target, float duration,
                                                       ChangeVector change) {
        return std::make_shared<DoSmoothInstruction>(current, target, duration, std::move(change));
    }

    // Chaining setters. Completion callbacks accumulate.
    DoSmoothInstruction& OnComplete(std::function<void()> callback);
    DoSmoothInstruction& SetUnscaleTime(bool unscaled);
    // `loopCount` runs in all (negative: endless); yoyo runs every other one backwards.
    DoSmoothInstruction& SetLoop(int loopCount, bool likeYoyo);
    // Runs the change backwards: from the target to the start value.
    DoSmoothInstruction& From();

    bool MoveNext() override;
    engine::YieldInstruction& Current() override { return current_instruction_; }
    void Reset() override {}

    engine::Vector3 startValue;
    engine::Vector3 current;
    engine::Vector3 target;
    float multiplier = 0;
    bool likeVector = false;
    bool unscaledTime = false;
    int loopCount = 0;
    bool likeYoyo = false;
    std::vector<std::function<void()>> complete;
    ChangeFloat changeFloat;
    ChangeVector changeVector;

private:
    void Init(float duration);
    engine::YieldInstruction current_instruction_;
};

}  // namespace Brumo
