#include "engine/core/main_thread.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/guard.h"

namespace engine::MainThread {

namespace {
struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> calls;
    // Set with `calls` under the lock; read without it, so an empty queue costs the frame no lock.
    std::atomic<bool> has_work{false};
    // The drained list's storage, kept for the next drain (main thread only).
    std::vector<std::function<void()>> spare;
    std::atomic<std::thread::id> main_id{std::this_thread::get_id()};
};
Queue& TheQueue() {
    static Queue queue;
    return queue;
}
}  // namespace

void Post(std::function<void()> call) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.calls.push_back(std::move(call));
    q.has_work.store(true, std::memory_order_release);
}

void Drain() {
    Queue& q = TheQueue();
    // A post racing with this check runs at the next drain, as one just after it would.
    if (!q.has_work.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> calls = std::move(q.spare);
    {
        std::lock_guard lock(q.mutex);
        calls.swap(q.calls);
        q.has_work.store(false, std::memory_order_relaxed);
    }
    // One failing call must not drop the others posted with it.
    for (auto& call : calls) Guarded("a main-thread call", call);
    calls.clear();
    q.spare = std::move(calls);
}

bool IsMainThread() { return TheQueue().main_id.load() == std::this_thread::get_id(); }

void BindToCurrentThread() { TheQueue().main_id.store(std::this_thread::get_id()); }

void Clear() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.calls.clear();
    q.has_work.store(false, std::memory_order_relaxed);
}

}  // namespace engine::MainThread
