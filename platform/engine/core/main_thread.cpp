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
    std::uint8_t origin = 0;
};

thread_local std::uint8_t t_origin = 0;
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

void Enqueue(std::function<void()> call, bool foreign, std::uint8_t origin) {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        q.calls.push_back({std::move(call), foreign, origin});
        q.has_work.store(true, std::memory_order_release);
    }
    if (foreign) q.arrived.notify_all();
}

// A replay's drain: the main thread's own calls, with the other threads' calls at the places the
// recording saw them run. Calls of other threads beyond the plan wait for a later drain.
std::vector<Call> TakePlanned(Queue& q, const std::vector<JournalForeignCall>& plan,
                              RunJournal& journal) {
    std::unique_lock lock(q.mutex);
    // The first waiting call of each planned origin, in plan order; null where none waits yet.
    std::vector<Call*> chosen(plan.size(), nullptr);
    const auto choose = [&] {
        std::fill(chosen.begin(), chosen.end(), nullptr);
        std::size_t found = 0;
        for (Call& c : q.calls) {
            if (!c.foreign) continue;
            for (std::size_t i = 0; i < plan.size(); ++i) {
                if (chosen[i] == nullptr && plan[i].origin == c.origin) {
                    chosen[i] = &c;
                    ++found;
                    break;
                }
            }
        }
        return found == plan.size();
    };
    const int wait = journal.ForeignWaitMilliseconds();
    if (!q.arrived.wait_for(lock, std::chrono::milliseconds(wait), choose)) {
        if (wait > 0) {
            Log::Error(
                "Replay: a call from another thread that the recording ran here did not "
                "arrive within " +
                std::to_string(wait) + " ms");
        }
        journal.ForeignMissing();
    }
    // The main thread's own calls in order, the chosen ones at their places; the rest wait.
    std::vector<Call> mine, theirs(plan.size()), later;
    std::vector<bool> have(plan.size(), false);
    for (Call& c : q.calls) {
        const auto it = std::find(chosen.begin(), chosen.end(), &c);
        if (!c.foreign) {
            mine.push_back(std::move(c));
        } else if (it != chosen.end()) {
            const auto i = static_cast<std::size_t>(it - chosen.begin());
            theirs[i] = std::move(c);
            have[i] = true;
        } else {
            later.push_back(std::move(c));
        }
    }
    q.calls = std::move(later);
    q.has_work.store(!q.calls.empty(), std::memory_order_relaxed);
    lock.unlock();
    std::vector<Call> taken;
    std::size_t m = 0, t = 0;
    const auto next_planned = [&] {
        while (t < plan.size() && !have[t]) ++t;  // never came: its place closes up
        return t < plan.size();
    };
    for (std::uint32_t pos = 0; m < mine.size() || next_planned(); ++pos) {
        const bool theirs_here = next_planned() && (m == mine.size() || plan[t].place == pos);
        taken.push_back(std::move(theirs_here ? theirs[t++] : mine[m++]));
    }
    return taken;
}
}  // namespace

void Post(std::function<void()> call) {
    const bool foreign = !IsMainThread();
    Enqueue(std::move(call), foreign, foreign ? t_origin : 0);
}

void PostAsOtherThread(std::function<void()> call, std::uint8_t origin) {
    Enqueue(std::move(call), true, origin);
}

void SetThreadOrigin(std::uint8_t origin) { t_origin = origin; }

void Drain() {
    Queue& q = TheQueue();
    RunJournal* journal = RunJournal::installed();
    std::vector<Call> calls;
    if (journal != nullptr && journal->replaying()) {
        const std::vector<JournalForeignCall> plan = journal->PlannedForeign();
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
        std::vector<JournalForeignCall> foreign;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].foreign)
                foreign.push_back({static_cast<std::uint32_t>(i), calls[i].origin});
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
