#include "engine/core/random.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "engine/core/static_reset.h"

namespace engine::Random {

namespace {

struct RandomState {
    std::mutex mutex;
    std::mt19937 generator{kDefaultSeed};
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
    return static_cast<std::uint32_t>(state.generator());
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
}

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
