#include "engine/core/static_reset.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace engine::StaticReset {

namespace {
struct Hook {
    Layer layer;
    std::function<void()> reset;
};
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}
}  // namespace

bool Register(Layer layer, std::function<void()> hook) {
    std::lock_guard lock(Mutex());
    Hooks().push_back(Hook{layer, std::move(hook)});
    return true;
}

void ResetAll() {
    // A copy: a hook may touch state that registers its own hook on first use.
    std::vector<Hook> hooks;
    {
        std::lock_guard lock(Mutex());
        hooks = Hooks();
    }
    // Reverse registration order, then a stable sort by layer, highest first.
    std::reverse(hooks.begin(), hooks.end());
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) {
        return static_cast<int>(a.layer) > static_cast<int>(b.layer);
    });
    for (const Hook& hook : hooks) hook.reset();
}

}  // namespace engine::StaticReset
