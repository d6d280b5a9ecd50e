#include "engine/core/random.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

#include "engine/core/static_reset.h"

namespace engine::Random {

namespace {

struct RandomState {
    std::mutex mutex;
    std::mt19937 generator{kDefaultSeed};
    // Written under the mutex; read without it.
    std::atomic<std::uint64_t> fingerprint{0};
};

RandomState& State() {
    static RandomState state;
    static const bool kRegistered =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { InitState(kDefaultSeed); });
    (void)kRegistered;
    return state;
}

std::uint32_t Next() {
    RandomState& state = State();
    std::lock_guard lock(state.mutex);
    const auto x = static_cast<std::uint32_t>(state.generator());
    const std::uint64_t f = state.fingerprint.load(std::memory_order_relaxed);
    state.fingerprint.store((f ^ x) * 0x9e3779b97f4a7c15ull + 1, std::memory_order_relaxed);
    return x;
}

// A uniform integer in [0, bound) by rejection, so no value is favoured by the modulo.
std::uint32_t Below(std::uint64_t bound) {
    if (bound > 0xFFFFFFFFull) return Next();  // the whole 32-bit range
    const auto b = static_cast<std::uint32_t>(bound);
    const std::uint32_t limit = static_cast<std::uint32_t>(0x100000000ull - 0x100000000ull % b);
    for (;;) {
        const std::uint32_t x = Next();
        // limit == 0 means 2^32 is a multiple of b: every draw is fair.
        if (limit == 0 || x < limit) return x % b;
    }
}

}  // namespace

void InitState(std::uint32_t seed) {
    RandomState& state = State();
    std::lock_guard lock(state.mutex);
    state.generator.seed(seed);
    state.fingerprint.store(0, std::memory_order_relaxed);
}

std::uint64_t Fingerprint() { return State().fingerprint.load(std::memory_order_relaxed); }

int Range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max_exclusive) -
                                                 static_cast<std::int64_t>(min));
    return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
}

float value() { return static_cast<float>(static_cast<double>(Next()) / 4294967295.0); }

float Range(float min, float max) {
    const float t = value();
    const float result = min + (max - min) * t;
    // Rounding may step just past an end; the range is promised inclusive.
    return std::clamp(result, std::min(min, max), std::max(min, max));
}

}  // namespace engine::Random
