#pragma once

#include <cstdint>

namespace engine {

// The one random source of the program. A Mersenne Twister behind a mutex, so any thread may
// draw (simulated SDK threads do), although game code draws on the main thread. Sequences are
// fully determined by the seed and do not depend on the standard library's distributions, so a
// seeded test or replay gives the same numbers on every platform. StaticReset re-seeds with
// kDefaultSeed.
namespace Random {

inline constexpr std::uint32_t kDefaultSeed = 5489u;

void InitState(std::uint32_t seed);

// An integer in [min, max_exclusive); min when max_exclusive <= min (no number is drawn then).
[[nodiscard]] int Range(int min, int max_exclusive);

// A float in [min, max], both ends included; the bounds may be given in either order.
[[nodiscard]] float Range(float min, float max);

// A float in [0, 1], both ends included.
[[nodiscard]] float value();

// A running hash of every number drawn since the last InitState: two runs that drew different
// numbers (or a different count) differ here. A recorded run folds it into each frame's digest.
[[nodiscard]] std::uint64_t Fingerprint();

}  // namespace Random

}  // namespace engine
