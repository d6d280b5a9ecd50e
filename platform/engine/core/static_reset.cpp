#include "engine/core/static_reset.h"

#include <mutex>
#include <vector>

namespace engine::StaticReset {

namespace {
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::function<void()>>& Hooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
}  // namespace

bool Register(std::function<void()> hook) {
    std::lock_guard lock(Mutex());
    Hooks().push_back(std::move(hook));
    return true;
}

void ResetAll() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(Mutex());
        hooks = Hooks();
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

}  // namespace engine::StaticReset
