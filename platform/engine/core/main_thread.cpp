#include "engine/core/main_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/run_journal.h"

namespace engine::MainThread {

namespace {
struct Call {
    std::function<void()> run;
    bool foreign = false;  // posted by another thread (or standing in for one in a replay)
};
struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;  // a replay waits here for a call another thread owes it
    std::vector<Call> calls;
    // Set with `calls` under the lock; read without it, so an empty queue costs the frame no lock.
    std::atomic<bool> has_work{false};
    // The drained list's storage, kept for the next drain (main thread only).
    std::vector<Call> spare;
    std::atomic<std::thread::id> main_id{std::this_thread::get_id()};
};
Queue& TheQueue() {
    static Queue queue;
    return queue;
}

void Enqueue(std::function<void()> call, bool foreign) {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        q.calls.push_back({std::move(call), foreign});
        q.has_work.store(true, std::memory_order_release);
    }
    if (foreign) q.arrived.notify_all();
}

// A replay's drain: the main thread's own calls, with the other threads' calls at the places the
// recording saw them run. Calls of other threads beyond the plan wait for a later drain.
std::vector<Call> TakePlanned(Queue& q, const std::vector<std::uint32_t>& plan,
                              RunJournal& journal) {
    std::vector<Call> taken;
    std::unique_lock lock(q.mutex);
    const auto foreign_count = [&q] {
        return static_cast<std::size_t>(
            std::count_if(q.calls.begin(), q.calls.end(), [](const Call& c) { return c.foreign; }));
    };
    const int wait = journal.ForeignWaitMilliseconds();
    if (!q.arrived.wait_for(lock, std::chrono::milliseconds(wait),
                            [&] { return foreign_count() >= plan.size(); })) {
        if (wait > 0) {
            Log::Error(
                "Replay: a call from another thread that the recording ran here did not "
                "arrive within " +
                std::to_string(wait) + " ms");
        }
        journal.ForeignMissing();
    }
    std::vector<Call> mine, theirs, later;
    for (Call& c : q.calls) {
        if (!c.foreign) {
            mine.push_back(std::move(c));
        } else if (theirs.size() < plan.size()) {
            theirs.push_back(std::move(c));
        } else {
            later.push_back(std::move(c));
        }
    }
    q.calls = std::move(later);
    q.has_work.store(!q.calls.empty(), std::memory_order_relaxed);
    lock.unlock();
    std::size_t m = 0, t = 0;
    for (std::uint32_t pos = 0; m < mine.size() || t < theirs.size(); ++pos) {
        const bool foreign_here =
            t < theirs.size() &&
            (m == mine.size() || std::find(plan.begin(), plan.end(), pos) != plan.end());
        taken.push_back(std::move(foreign_here ? theirs[t++] : mine[m++]));
    }
    return taken;
}
}  // namespace

void Post(std::function<void()> call) { Enqueue(std::move(call), !IsMainThread()); }

void PostAsOtherThread(std::function<void()> call) { Enqueue(std::move(call), true); }

void Drain() {
    Queue& q = TheQueue();
    RunJournal* journal = RunJournal::installed();
    std::vector<Call> calls;
    if (journal != nullptr && journal->replaying()) {
        const std::vector<std::uint32_t> plan = journal->PlannedForeign();
        if (plan.empty() && !q.has_work.load(std::memory_order_acquire)) return;
        if (plan.empty()) {
            // Only the main thread's own calls run; the others wait for the drain planned for them.
            std::lock_guard lock(q.mutex);
            std::vector<Call> later;
            for (Call& c : q.calls) (c.foreign ? later : calls).push_back(std::move(c));
            q.calls = std::move(later);
            q.has_work.store(!q.calls.empty(), std::memory_order_relaxed);
        } else {
            calls = TakePlanned(q, plan, *journal);
        }
    } else {
        // A post racing with this check runs at the next drain, as one just after it would.
        if (!q.has_work.load(std::memory_order_acquire)) return;
        calls = std::move(q.spare);
        std::lock_guard lock(q.mutex);
        calls.swap(q.calls);
        q.has_work.store(false, std::memory_order_relaxed);
    }
    if (journal != nullptr && !journal->replaying()) {
        std::vector<std::uint32_t> foreign;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].foreign) foreign.push_back(static_cast<std::uint32_t>(i));
        }
        if (!foreign.empty()) journal->Drained(foreign);
    }
    // One failing call must not drop the others posted with it.
    for (auto& call : calls) Guarded("a main-thread call", call.run);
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
