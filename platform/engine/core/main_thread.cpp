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
    // Set with every post, so a frame with nothing posted takes no lock.
    std::atomic<bool> pending{false};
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
    q.pending.store(true, std::memory_order_release);
}

void Drain() {
    Queue& q = TheQueue();
    if (!q.pending.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(q.mutex);
        calls.swap(q.calls);
        q.pending.store(false, std::memory_order_relaxed);
    }
    // One failing call must not drop the others posted with it.
    for (auto& call : calls) Guarded("a main-thread call", call);
}

bool IsMainThread() { return TheQueue().main_id.load() == std::this_thread::get_id(); }

void BindToCurrentThread() { TheQueue().main_id.store(std::this_thread::get_id()); }

void Clear() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.calls.clear();
    q.pending.store(false, std::memory_order_relaxed);
}

}  // namespace engine::MainThread
