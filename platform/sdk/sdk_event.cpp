#include "sdk/sdk_event.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/core/log.h"

namespace sdk {

namespace {
// Registered once per process and never removed: a fence of an idle thread returns at once.
std::array<std::atomic<void (*)()>, 8> g_fences{};
std::atomic<std::size_t> g_fence_count{0};
}  // namespace

void RegisterDeliveryFence(void (*wait)()) {
    if (wait == nullptr) return;
    const std::size_t count = g_fence_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i)
        if (g_fences[i].load(std::memory_order_acquire) == wait) return;
    const std::size_t slot = g_fence_count.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= g_fences.size()) {
        g_fence_count.fetch_sub(1, std::memory_order_acq_rel);
        engine::Log::Error("SDK: too many delivery fences; an SDK event may run after removal");
        return;
    }
    g_fences[slot].store(wait, std::memory_order_release);
}

namespace detail {
void WaitForEventDelivery() {
    const std::size_t count =
        std::min(g_fence_count.load(std::memory_order_acquire), g_fences.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A slot counted but not yet stored reads null: its SDK has raised nothing yet.
        if (auto* wait = g_fences[i].load(std::memory_order_acquire)) wait();
    }
}
}  // namespace detail

}  // namespace sdk
