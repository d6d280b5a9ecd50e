/*
 * Runs routines on one of two hosts, the shared agent or a component on a scene object, and stops
 * them by handle or by routine. The Start() overloads lead to the one taking a RoutinePtr, which
 * picks the host and records the routine with its handle; Stop(routine) searches those records.
 * Wait is the routine behind delayed and repeated callbacks: it yields an instruction, calls the
 * callback when it is stepped again, and then ends or starts over. The scene host and the records
 * are shared state, emptied by the static reset.
 */
#include "core/coroutine_handler.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/brumo_debug.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace Brumo {

namespace {

// The entries hold weak pointers, so the list keeps neither a routine nor its state alive.
struct CoroutineHandlerState {
    engine::Ref<CoroutineHandler::ForThisScene> on_scene;
    // Routines started here, so Stop(routine) can find the handle that runs them.
    std::vector<std::pair<std::weak_ptr<engine::IRoutine>, std::weak_ptr<engine::RoutineState>>>
        started;
};

CoroutineHandlerState& TheCoroutineHandlerState() {
    static CoroutineHandlerState s;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore,
                                      [] { TheCoroutineHandlerState() = CoroutineHandlerState{}; });
    (void)registered;
    return s;
}

void Remember(const engine::RoutinePtr& routine, const engine::Coroutine& handle) {
    auto& started = TheCoroutineHandlerState().started;
    // Finished entries are swept out on each start, so the list does not grow with the number of
    // routines ever started.
    std::erase_if(started, [](const auto& entry) {
        auto state = entry.second.lock();
        return !state || !state->running();
    });
    started.emplace_back(routine, handle);
}

}  // namespace

// ---- hosts ----------------------------------------------------------------------------------

void CoroutineHandler::ForThisScene::OnDestroy() {
    // A new host may already have taken the slot before the old one is destroyed; clearing it then
    // would make the next Start() create yet another host.
    if (TheCoroutineHandlerState().on_scene.get() == this)
        TheCoroutineHandlerState().on_scene.reset();
}

CoroutineHandler::ForThisScene* CoroutineHandler::coroutinesOnScene() {
    ForThisScene* host = TheCoroutineHandlerState().on_scene.get();
    return engine::IsAlive(host) ? host : nullptr;
}

engine::Coroutine CoroutineHandler::Start(engine::RoutinePtr routine, bool bindOnScene) {
    if (!routine) return nullptr;
    engine::Component* host = nullptr;
    if (bindOnScene) {
        host = coroutinesOnScene();
        if (host == nullptr) {
            auto& created =
                engine::GameObject::Create("CoroutineOnScene").AddComponent<ForThisScene>();
            TheCoroutineHandlerState().on_scene = &created;
            host = &created;
        }
    } else {
        CheckAgent();
        host = Instance();
    }
    if (host == nullptr) {
        engine::Log::Error("CoroutineHandler: no host to start the routine on");
        return nullptr;
    }
    engine::Coroutine handle = host->StartCoroutine(routine);
    if (handle) Remember(routine, handle);
    return handle;
}

engine::Coroutine CoroutineHandler::Start(engine::Routine routine, bool bindOnScene) {
    return Start(engine::MakeRoutine(std::move(routine)), bindOnScene);
}

engine::Coroutine CoroutineHandler::Start(engine::YieldInstruction instruction,
                                          engine::Action callback, bool bindOnScene,
                                          bool repeating) {
    return Start(InstructionCallback(std::move(instruction), std::move(callback), repeating),
                 bindOnScene);
}

void CoroutineHandler::Stop(const engine::Coroutine& handle) {
    if (!handle) return;
    // Both hosts are asked, since Start() does not record which one a handle runs on.
    if (CoroutineHandler* agent = Instance()) agent->StopCoroutine(handle);
    if (ForThisScene* scene = coroutinesOnScene()) scene->StopCoroutine(handle);
}

void CoroutineHandler::Stop(const engine::RoutinePtr& routine) {
    if (!routine) return;
    // One routine can have several entries. The handles are copied out first because a Start()
    // triggered while stopping would change the list under the loop.
    std::vector<engine::Coroutine> handles;
    for (const auto& [r, h] : TheCoroutineHandlerState().started) {
        // An expired entry locks to null and cannot match, as a null routine was turned away
        // above.
        if (r.lock() == routine) {
            if (auto handle = h.lock()) handles.push_back(std::move(handle));
        }
    }
    for (const auto& handle : handles) Stop(handle);
}

void CoroutineHandler::StopAllOnScene() {
    if (ForThisScene* scene = coroutinesOnScene()) scene->StopAllCoroutines();
}

std::shared_ptr<CoroutineHandler::Wait> CoroutineHandler::InstructionCallback(
    engine::YieldInstruction instruction, engine::Action callback, bool repeating) {
    return std::make_shared<Wait>(std::move(instruction), std::move(callback), repeating);
}

// ---- WaitRealtime ---------------------------------------------------------------------------

// The engine's rule of timed waits, on the unscaled clock.
CoroutineHandler::WaitRealtime::WaitRealtime(float time)
    : waitTime(engine::Time::unscaledTimeAsDouble() + engine::Time::Seconds(time)), delay(time) {}

bool CoroutineHandler::WaitRealtime::keepWaiting() {
    const auto& t = engine::Time::state();
    return !engine::Time::Reached(t.unscaled_time, waitTime, t.unscaled_delta);
}

void CoroutineHandler::WaitRealtime::Reset() {
    // Counted from now, not from the old deadline: a 1 s wait noticed at 10.02 s next ends at
    // 11.02 s, so lateness adds up.
    waitTime = engine::Time::unscaledTimeAsDouble() + engine::Time::Seconds(delay);
}

// ---- Wait -----------------------------------------------------------------------------------

namespace {
engine::YieldInstruction DelayInstruction(float delay, bool realtime) {
    if (realtime) {
        return std::shared_ptr<engine::CustomYieldInstruction>(
            std::make_shared<CoroutineHandler::WaitRealtime>(delay));
    }
    return engine::WaitForSeconds{delay};
}
}  // namespace

CoroutineHandler::Wait::Wait(engine::YieldInstruction instruction_, engine::Action callback_,
                             bool repeating_)
    : instruction(std::move(instruction_)), callback(std::move(callback_)), repeating(repeating_) {}

CoroutineHandler::Wait::Wait(float delay, engine::Action callback_, bool repeating_, bool realtime)
    : Wait(DelayInstruction(delay, realtime), std::move(callback_), repeating_) {}

void CoroutineHandler::Wait::ResetInstruction() {
    if (auto* nested = std::get_if<engine::RoutinePtr>(&instruction)) {
        // A routine that cannot rewind simply runs on from where it is.
        if (*nested)
            engine::Guarded([&] { (*nested)->Reset(); }, [](const engine::CaughtError&) {});
    } else if (auto* custom =
                   std::get_if<std::shared_ptr<engine::CustomYieldInstruction>>(&instruction)) {
        // WaitRealtime holds a fixed deadline that would already be over in the next round; other
        // custom instructions are yielded again as they are.
        if (auto* realtime = dynamic_cast<WaitRealtime*>(custom->get())) realtime->Reset();
    }
}

// The first call just yields the instruction; the call after it runs the callback. A one-shot wait
// then ends, while a repeating one falls through and yields again, so the callback runs once per
// round.
bool CoroutineHandler::Wait::MoveNext() {
    const std::int64_t frame = engine::Time::frameCount();
    if (spacer_) {
        spacer_ = false;
    } else if (callAction) {
        // An error from the callback is logged and goes no further, so a repeating wait carries on
        // with its next round.
        if (callback) {
            engine::Guarded(callback, [](const engine::CaughtError& error) {
                CatchedException::Log("CoroutineHandler", error.AsException());
            });
        }
        if (!repeating) return false;
        ResetInstruction();
        // A nested routine that ended in the frame it was yielded would spin a repeating wait
        // forever within one frame: let a frame pass first.
        if (frame == yielded_frame_ && std::holds_alternative<engine::RoutinePtr>(instruction)) {
            // The empty yield lets the frame pass; the next call sees spacer_, skips the callback
            // and yields the instruction.
            spacer_ = true;
            current_ = std::monostate{};
            return true;
        }
    }
    callAction = true;
    current_ = instruction;
    // A finished coroutine cannot be stepped again (it does not rewind): wait a frame instead.
    if (auto* nested = std::get_if<engine::RoutinePtr>(&instruction)) {
        auto* coroutine = dynamic_cast<engine::Routine*>(nested->get());
        // The callback is armed above, so a repeating wait on a finished coroutine calls back once
        // per frame.
        if (coroutine != nullptr && coroutine->done()) current_ = std::monostate{};
    }
    // Compared in the next step to tell whether a nested routine ended without a frame passing.
    yielded_frame_ = frame;
    return true;
}

// yielded_frame_ may stay stale: with callAction false the next MoveNext() yields first and sets
// it before it is compared.
void CoroutineHandler::Wait::Reset() {
    ResetInstruction();
    callAction = false;
    spacer_ = false;
}

}  // namespace Brumo
