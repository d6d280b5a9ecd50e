#include "core/next_frame_call.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/brumo_debug.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"

namespace Brumo {

namespace {

// What writers touch (lock and queue) shares one cache line; the buffer, which only the main
// thread touches, sits apart.
constexpr std::size_t kInitialCapacity = 8;

struct alignas(64) Shared {
    Shared() { queue.reserve(kInitialCapacity); }
    std::mutex mutex;
    std::vector<engine::Action> queue;
};

struct alignas(64) MainSide {
    MainSide() { buffer.reserve(kInitialCapacity); }
    std::vector<engine::Action> buffer;
    bool running = false;
};

// Plain globals rather than function statics: no initialisation guard on the hot paths.
Shared g_shared;
MainSide g_main_side;

// The agent's presence for other threads (they must not touch the scene to find out) and whether
// a creation request is already on its way to the main thread.
alignas(64) std::atomic<bool> g_agent_alive{false};
alignas(64) std::atomic<bool> g_creation_posted{false};

Shared& TheShared() { return g_shared; }
MainSide& TheMainSide() { return g_main_side; }

void SavePrefsNow() { engine::Prefs::Save(); }

void Trace(const engine::Action& callback) {
    engine::Log::Info("NextFrameCall added a callback of " +
                      std::string(callback.target() != nullptr ? "an object" : "a function"));
}

void CreateAgent();

// Asks the main thread for an agent at the start of the next frame (one request at a time).
void RequestAgent() {
    if (g_creation_posted.exchange(true, std::memory_order_acq_rel)) return;
    engine::MainThread::Post([] {
        g_creation_posted.store(false, std::memory_order_release);
        CreateAgent();
    });
}

void LogCallbackFailure(const engine::CaughtError& error) {
    CatchedException::Log("NextFrameCall", error.AsException());
}

void CreateAgent() {
    engine::Guarded([] { NextFrameCall::CheckAgent(); }, LogCallbackFailure);
}

}  // namespace

struct NextFrameCallAccess {
    static void Reset() {
        Shared& s = TheShared();
        {
            std::lock_guard lock(s.mutex);
            s.queue.clear();
            NextFrameCall::pending_.store(false, std::memory_order_relaxed);
        }
        TheMainSide().buffer.clear();
        TheMainSide().running = false;
        NextFrameCall::debug_mode_.store(false, std::memory_order_relaxed);
        g_agent_alive.store(false);
        g_creation_posted.store(false);
    }
};

namespace {
const bool kNextFrameCallReset = engine::StaticReset::Register(
    engine::StaticReset::Layer::FrameworkCore, [] { NextFrameCallAccess::Reset(); });
}  // namespace

namespace {
// While a run is recorded or replayed, another thread's callback goes through the engine's
// main-thread queue, whose journal notes (or replays) the frame it reached the game on.
bool HandedToJournal(engine::Action& callback, bool one_time) {
    if (engine::RunJournal::installed() == nullptr || engine::MainThread::IsMainThread()) {
        return false;
    }
    engine::MainThread::Post([callback = std::move(callback), one_time]() mutable {
        if (one_time) {
            NextFrameCall::AddOneTimeCall(std::move(callback));
        } else {
            NextFrameCall::Add(std::move(callback));
        }
    });
    return true;
}
}  // namespace

void NextFrameCall::Add(engine::Action callback) {
    if (!callback) {
        engine::Log::Error("NextFrameCall Please remove call to empty Action");
        return;
    }
    if (HandedToJournal(callback, false)) return;
    if (debugMode()) Trace(callback);
    Shared& s = TheShared();
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back(std::move(callback));
        // Release is enough: the frame takes this same lock before it reads the queue.
        if (!pending_.load(std::memory_order_relaxed))
            pending_.store(true, std::memory_order_release);
    }
    EnsureAgent();
}

void NextFrameCall::AddOneTimeCall(engine::Action callback) {
    if (!callback) {
        engine::Log::Error("NextFrameCall Please remove call to empty Action");
        return;
    }
    if (HandedToJournal(callback, true)) return;
    Shared& s = TheShared();
    {
        std::lock_guard lock(s.mutex);
        if (std::find(s.queue.begin(), s.queue.end(), callback) != s.queue.end()) return;
        if (debugMode()) Trace(callback);
        s.queue.push_back(std::move(callback));
        if (!pending_.load(std::memory_order_relaxed))
            pending_.store(true, std::memory_order_release);
    }
    EnsureAgent();
}

bool NextFrameCall::Contains(const engine::Action& callback) {
    Shared& s = TheShared();
    std::lock_guard lock(s.mutex);
    return std::find(s.queue.begin(), s.queue.end(), callback) != s.queue.end();
}

void NextFrameCall::SavePrefs() { AddOneTimeCall(engine::Action(&SavePrefsNow)); }

void NextFrameCall::EnsureAgent() {
    if (g_agent_alive.load(std::memory_order_acquire)) return;
    if (engine::MainThread::IsMainThread()) {
        CreateAgent();
        return;
    }
    // Other threads must not touch the scene: the main thread creates it at the next frame.
    RequestAgent();
}

void NextFrameCall::RunQueuedSlow() {
    MainSide& m = TheMainSide();
    // A callback that drives a frame by hand must not run the outer frame's callbacks again.
    if (m.running) return;
    Shared& s = TheShared();
    {
        std::lock_guard lock(s.mutex);
        // Swapping keeps both capacities: a steady frame allocates nothing.
        m.buffer.swap(s.queue);
        pending_.store(false, std::memory_order_relaxed);
    }
    m.running = true;
    for (const engine::Action& callback : m.buffer) engine::Guarded(callback, LogCallbackFailure);
    m.buffer.clear();
    m.running = false;
}

void NextFrameCall::OnAgentAwake() { g_agent_alive.store(true, std::memory_order_release); }

void NextFrameCall::OnAgentDestroy() {
    g_agent_alive.store(false, std::memory_order_release);
    // Callbacks still queued must not wait for some later Add: a successor comes next frame.
    if (pending_.load(std::memory_order_acquire)) RequestAgent();
}

void NextFrameCall::OnEnable() {
    bool on = false;
    if (engine::Application::isEditor())
        on = engine::Prefs::GetInt("Editor.Nextframe.debugmode", 0) == 1;
    debug_mode_.store(on, std::memory_order_relaxed);
}

void NextFrameCall::Update() { RunQueued(); }

}  // namespace Brumo
