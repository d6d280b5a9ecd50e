/*
 * Turns weights into cumulative shares, then finds the share that covers a random value by binary
 * search. RandomW rebuilds the table on each call, while PrecalculatedRandomW reuses one the
 * caller kept. Rejected weights travel between them as an empty table, which becomes -1.
 */
#include "core/weighted_random.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace Brumo {

std::vector<float> WeightedRandom::CalcLookups(std::span<const float> weights) {
    double total = 0;
    for (float w : weights) {
        if (!std::isfinite(w) || w < 0) {
            engine::Log::Error("WeightedRandom: weights must be finite and not negative");
            return {};
        }
        total += w;
    }
    // Tested before the sum, so an empty list returns quietly instead of logging an error.
    if (weights.empty()) return {};
    if (!(total > 0) || !std::isfinite(total)) {
        engine::Log::Error("WeightedRandom: the weights add up to nothing");
        return {};
    }
    std::vector<float> lookups;
    lookups.reserve(weights.size());
    double running = 0;
    for (float w : weights) {
        // Weights {1, 3} give running sums 1 and 4, hence entries 0.25 and 1.
        running += w;
        lookups.push_back(static_cast<float>(running / total));
    }
    // Rounding must not leave the top of [0, 1] uncovered.
    lookups.back() = 1.0f;
    return lookups;
}

int WeightedRandom::BinarySearch(float needle, std::span<const float> lookups) {
    if (lookups.size() < 2) return 0;
    int lo = 0;
    int hi = static_cast<int>(lookups.size()) - 1;
    int mid = 0;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (lookups[static_cast<std::size_t>(mid)] < needle) {
            lo = mid + 1;
        } else if (needle < lookups[static_cast<std::size_t>(mid)]) {
            hi = mid - 1;
        } else {
            return mid;
        }
    }
    // The last step left may have skipped past the answer, so the remaining entry is compared once
    // more.
    if (lo == hi) return needle > lookups[static_cast<std::size_t>(lo)] ? lo + 1 : lo;
    // Reached when hi drops below lo: mid is then the first entry above the needle.
    return mid;
}

int WeightedRandom::RandomW(std::span<const float> weights) {
    const std::vector<float> lookups = CalcLookups(weights);
    return PrecalculatedRandomW(lookups);
}

int WeightedRandom::PrecalculatedRandomW(std::span<const float> lookups) {
    if (lookups.empty()) return -1;
    const int index = BinarySearch(engine::Random::value(), lookups);
    const int last = static_cast<int>(lookups.size()) - 1;
    // Guards against tables whose last entry is below the drawn value.
    return index > last ? last : index;
}

}  // namespace Brumo
