#pragma once

#include <atomic>

#include "core/agent_object.h"
#include "engine/core/delegate.h"

namespace Brumo {

// Callbacks run once on the next frame, on the main thread. Add, AddOneTimeCall, Contains and
// MainThreadDispatcher::Enqueue may be called from any thread; this is how work from SDK and
// plug-in threads reaches the game. The queue's lock is held only while a callback is appended
// or while the frame moves the whole queue out, never while callbacks run, so a callback may add
// more (they run on the following frame). A frame with nothing queued costs one atomic load.
// A failing callback is logged with the context "NextFrameCall"; the others still run.
class NextFrameCall final : public AgentObject<NextFrameCall> {
public:
    // Queues the callback for the next frame (duplicates allowed). Null: logged error.
    static void Add(engine::Action callback);
    // Queues it unless an equal callback (same object and method, or copy) is already queued.
    static void AddOneTimeCall(engine::Action callback);
    [[nodiscard]] static bool Contains(const engine::Action& callback);
    // One save of the preference store on the next frame, however many changes this frame.
    static void SavePrefs();

    // Runs every callback queued before this call, in the order they were added. The agent
    // calls it once per frame; main thread only.
    static void RunQueued() {
        if (!pending_.load(std::memory_order_acquire)) return;
        RunQueuedSlow();
    }

    // Editor-only tracing of added callbacks; always off in the running program.
    [[nodiscard]] static bool debugMode() { return debug_mode_.load(std::memory_order_relaxed); }

protected:
    void OnAgentAwake() override;
    void OnAgentDestroy() override;
    void OnEnable() override;
    void Update() override;

private:
    friend struct NextFrameCallAccess;
    static void RunQueuedSlow();
    static void EnsureAgent();

    // True while the queue holds callbacks. Set under the queue's lock; read without it. Each
    // flag has its own cache line, so the frame's write of one does not evict the other, which
    // every Add reads.
    alignas(64) static inline std::atomic<bool> pending_{false};
    alignas(64) static inline std::atomic<bool> debug_mode_{false};
};

// The same queue under the name that thread hand-off code expects.
class MainThreadDispatcher {
public:
    MainThreadDispatcher() = delete;
    static void Enqueue(engine::Action callback) { NextFrameCall::Add(std::move(callback)); }
};

}  // namespace Brumo
